// CRC-16/CCITT as the CHD format uses it (stand-in until the codec library is merged).
#pragma once

#include <cstddef>
#include <cstdint>

std::uint16_t Crc16(const void* data, std::size_t size);
