// The CRC-16 of CHD maps and hunks.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/CCITT: polynomial 0x1021, initial value 0xFFFF, not reflected, no final XOR.
std::uint16_t Crc16(const void* data, std::size_t size);
