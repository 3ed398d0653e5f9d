// The Media ID a boot header should carry: a CRC-16 of its product ID and version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mediaid {
constexpr std::size_t kCoveredOffset = 0x40;  // product ID (10 bytes) then version (6 bytes)
constexpr std::size_t kCoveredSize = 16;
}  // namespace mediaid

// CRC-16 with polynomial 0x1021, start 0xFFFF, not reflected, no final XOR.
std::uint16_t MediaIdCrc(const unsigned char* data, std::size_t size);

// Four capital hex digits of the CRC over header bytes 0x40-0x4F; empty when the header
// given is too short to hold them.
std::string ExpectedMediaId(const unsigned char* header, std::size_t size);
