// SHA-1, CRC-16 and an empty codec list for builds without the codec library.
#include <cstring>

#include "codecs/Codec.h"
#include "codecs/Crc.h"
#include "codecs/Sha1.h"

// Null for every tag and size, the same answer as for an unknown codec.
std::unique_ptr<CHunkCodec> MakeHunkCodec(std::uint32_t, std::uint32_t) { return nullptr; }

// Works bit by bit with the polynomial and start value of the table-driven version, so both give
// the same result. Empty input gives 0xFFFF.
std::uint16_t Crc16(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        // The byte enters at the top because the CRC shifts out its high bit first.
        crc ^= std::uint16_t(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

namespace {
std::uint32_t Rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
}  // namespace

CSha1::CSha1() : m_h{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}, m_buf{} {}

void CSha1::Block(const std::uint8_t* p) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 |
               std::uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else f = b ^ c ^ d, k = 0xCA62C1D6;
        const std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d, d = c, c = Rol(b, 30), b = a, a = t;
    }
    m_h[0] += a, m_h[1] += b, m_h[2] += c, m_h[3] += d, m_h[4] += e;
}

// All data passes through m_buf. With 60 bytes held and 10 given, the first round copies 4 and
// hashes the block, the second keeps 6.
void CSha1::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_total += size;
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(64 - m_used, size);
        std::memcpy(m_buf + m_used, p, n);
        m_used += n, p += n, size -= n;
        // m_used drops to 0 as soon as a block is full, so it stays below 64 and each round copies
        // at least one byte.
        if (m_used == 64) Block(m_buf), m_used = 0;
    }
}

std::array<std::uint8_t, 20> CSha1::Final() {
    // Read before padding, since Update counts the padding bytes in m_total too.
    const std::uint64_t bits = m_total * 8;
    const std::uint8_t pad = 0x80;
    Update(&pad, 1);
    // Zeros follow until 56 bytes of a block are used, leaving 8 for the length. If the 0x80 byte
    // lands as the 61st, 3 zeros finish that block and 56 more start the next.
    const std::uint8_t zero = 0;
    while (m_used != 56) Update(&zero, 1);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = std::uint8_t(bits >> (56 - 8 * i));
    // Completes the block, so the last Block call runs before m_h is read.
    Update(len, 8);
    std::array<std::uint8_t, 20> out{};
    // High byte of each word first: byte 5 comes from word 1, shifted right by 16.
    for (int i = 0; i < 20; ++i) out[i] = std::uint8_t(m_h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}
