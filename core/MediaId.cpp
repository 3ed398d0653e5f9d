/*
 * Computes the CRC bit by bit, highest bit first and without a table, then writes the header's
 * value as fixed-width text.
 */
#include "MediaId.h"

std::uint16_t MediaIdCrc(const unsigned char* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc = std::uint16_t(crc ^ (std::uint16_t(data[i]) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string ExpectedMediaId(const unsigned char* header, std::size_t size) {
    if (size < mediaid::kCoveredOffset + mediaid::kCoveredSize) return {};
    const std::uint16_t crc = MediaIdCrc(header + mediaid::kCoveredOffset, mediaid::kCoveredSize);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    // The shift runs 12, 8, 4, 0, so the highest digit comes first and leading zeros stay: 0x0A3F
    // gives "0A3F".
    for (int i = 0; i < 4; ++i) text[std::size_t(i)] = kDigits[(crc >> (12 - 4 * i)) & 0xF];
    return text;
}
