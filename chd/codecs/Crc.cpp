#include "Crc.h"

#include <array>

namespace {

// Four tables: entry i of table k is the CRC of byte i followed by k zero bytes, so that four
// bytes are folded in per step (every hunk read is checked, and this was a fifth of show).
using Crc16Tables = std::array<std::array<std::uint16_t, 256>, 4>;

constexpr Crc16Tables MakeCrc16Tables() {
    Crc16Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        t[0][i] = std::uint16_t(crc);
    }
    for (unsigned k = 1; k < 4; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = std::uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    return t;
}

constexpr Crc16Tables kCrc16 = MakeCrc16Tables();

}  // namespace

std::uint16_t Crc16(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint16_t crc = 0xFFFF;
    for (; size >= 4; size -= 4, p += 4)
        crc = std::uint16_t(kCrc16[3][(crc >> 8) ^ p[0]] ^ kCrc16[2][(crc & 0xFF) ^ p[1]] ^
                            kCrc16[1][p[2]] ^ kCrc16[0][p[3]]);
    for (; size > 0; --size, ++p)
        crc = std::uint16_t((crc << 8) ^ kCrc16[0][((crc >> 8) ^ *p) & 0xFF]);
    return crc;
}
