// The area-protection block of the boot file: three 32-byte slots (Japan, USA, Europe) whose
// texts the boot ROM checks beside the header's region symbols.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "RawSector.h"

namespace areatext {
constexpr std::size_t kSlotCount = 3;
constexpr std::size_t kSlotSize = 32;
constexpr std::size_t kCodeSize = 4;
constexpr std::size_t kTextSize = 28;
constexpr std::size_t kBlockSize = kSlotCount * kSlotSize;
// From the start of the header's user data: six sectors on, 0x700 into that sector.
constexpr std::size_t kSectorsAfterHeader = 6;
constexpr std::size_t kOffsetInSector = 0x700;
constexpr unsigned char kCode[kCodeSize] = {0x0E, 0xA0, 0x09, 0x00};
// Region symbols at header 0x30-0x32, in slot order.
constexpr char kSymbols[kSlotCount] = {'J', 'U', 'E'};
constexpr std::size_t kSymbolOffset = 0x30;
}  // namespace areatext

enum class AreaTextState : std::uint8_t {
    Absent,   // no recognised block where it belongs
    Agrees,   // every slot's text matches its region symbol
    Differs,  // recognised, but some slot does not
};

// "absent", "agrees" or "differs", as the CLI's JSON shows it.
const char* AreaTextStateName(AreaTextState state);

// On/off per slot: Japan, USA, Europe.
using AreaRegions = std::array<bool, areatext::kSlotCount>;

// The full 28-byte text a slot holds when its region is enabled.
const char* AreaSlotText(std::size_t slot);

// File offset of the block for a header at headerOffset whose sector has this layout
// (Plain: 0x3700 after the header).
std::int64_t AreaBlockOffset(SectorLayout layout, std::int64_t headerOffset);

// Recognised when every slot has the code bytes and holds its region's text or 28 spaces;
// regions then says which slots hold text.
bool RecogniseAreaBlock(const unsigned char* block, std::size_t size, AreaRegions& regions);

// The regions that header bytes 0x30-0x32 enable ("J", "U", "E" at their own place).
AreaRegions RegionsFromHeader(const unsigned char* header, std::size_t size);

AreaTextState CompareAreaBlock(const unsigned char* block, std::size_t size,
                               const AreaRegions& regions);

// Puts each slot's text in step with regions; only a recognised block is touched (the
// code bytes stay as they are). False, with nothing changed, when it is not recognised.
bool RewriteAreaBlock(unsigned char* block, std::size_t size, const AreaRegions& regions);
