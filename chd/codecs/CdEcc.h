// P and Q parity of raw CD data sectors, as CHD's CD codecs strip and regenerate it.
// The parity covers the 2064 bytes after the sync (address through EDC and the 8 spare
// bytes) and, for Q, the P bytes too. When the mode byte says mode 2, the four address
// bytes count as zero, which is how form 1 parity is defined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdecc {
constexpr std::size_t kPOffset = 0x81C;  // 86 P0 bytes, then 86 P1 bytes
constexpr std::size_t kPBytes = 2 * 86;
constexpr std::size_t kQOffset = kPOffset + kPBytes;  // 52 Q0 bytes, then 52 Q1 bytes
constexpr std::size_t kQBytes = 2 * 52;
static_assert(kQOffset + kQBytes == 2352, "Q ends the raw sector");

// True when the sector's stored P and Q are the ones Generate would write.
bool Verify(const std::uint8_t* sector);
// Writes P and Q for the rest of the 2352-byte sector; nothing else changes.
void Generate(std::uint8_t* sector);
// Zeroes P and Q.
void Clear(std::uint8_t* sector);
}  // namespace cdecc
