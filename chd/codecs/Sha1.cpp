/*
 * Computes SHA-1 over data that arrives in pieces of any size. Update hashes whole 64-byte blocks
 * through Block and keeps the remainder in m_buffer for the next call. Final sends the padding and
 * the length through the same Update, writes out the state and resets, so one object can hash
 * several messages in turn.
 */
#include "Sha1.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

CSha1::CSha1() { Reset(); }

void CSha1::Reset() {
    m_state = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    m_buffered = 0;
    m_totalBytes = 0;
}

void CSha1::Block(const std::uint8_t* block) {
    std::uint32_t w[80];
    // Assembled by shifts, so the words are big-endian on any host.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void CSha1::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_totalBytes += size;
    // A partial block is filled up first: with 60 bytes buffered and 10 given, 4 complete the
    // block and 6 are left for the code below.
    if (m_buffered != 0) {
        const std::size_t take = std::min(size, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, p, take);
        m_buffered += take;
        p += take;
        size -= take;
        // Still short of a block means all input was taken. Going on would reset m_buffered to 0
        // and lose those bytes.
        if (m_buffered < m_buffer.size()) return;
        Block(m_buffer.data());
        m_buffered = 0;
    }
    // The buffer is empty here, so full blocks are hashed straight from the caller's memory.
    for (; size >= 64; p += 64, size -= 64) Block(p);
    std::memcpy(m_buffer.data(), p, size);
    m_buffered = size;
}

std::array<std::uint8_t, 20> CSha1::Final() {
    // Taken before the padding, which Update also adds to m_totalBytes.
    const std::uint64_t bits = m_totalBytes * 8;
    static const std::uint8_t kPad[64] = {0x80};
    // Pad to 56 bytes into a block, then the message length in bits, big-endian.
    const std::size_t padLen = (m_buffered < 56) ? 56 - m_buffered : 120 - m_buffered;
    // With 3 bytes buffered padLen is 53; with 60 it is 60, which fills this block and 56 bytes of
    // the next. It stays within 1 to 64, so kPad suffices and its 0x80 byte is always written.
    Update(kPad, padLen);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(bits >> (56 - 8 * i));
    // Fills the last block from 56 to 64 bytes, so nothing stays buffered when the state is read.
    Update(length, 8);

    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = std::uint8_t(m_state[i] >> (24 - 8 * j));
    Reset();
    return digest;
}
