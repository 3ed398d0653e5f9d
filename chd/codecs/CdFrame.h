// The frame a CD hunk is made of: one raw 2352-byte sector followed by its 96 subcode bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdframe {
constexpr std::size_t kSectorBytes = 2352;
constexpr std::size_t kSubcodeBytes = 96;
constexpr std::size_t kFrameBytes = kSectorBytes + kSubcodeBytes;
static_assert(kFrameBytes == 2448, "a CHD CD frame is 2448 bytes");

// The 12-byte sync pattern a data sector starts with.
constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kSyncBytes = sizeof(kSync);
}  // namespace cdframe
