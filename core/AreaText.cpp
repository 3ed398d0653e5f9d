#include "AreaText.h"

#include <cstring>

namespace {

// Each text padded with spaces to 28 bytes; Japan's fills the slot exactly.
constexpr const char* kTexts[areatext::kSlotCount] = {
    "For JAPAN,TAIWAN,PHILIPINES.",
    "For USA and CANADA.         ",
    "For EUROPE.                 ",
};
static_assert(sizeof("For JAPAN,TAIWAN,PHILIPINES.") - 1 == areatext::kTextSize);
static_assert(sizeof("For USA and CANADA.         ") - 1 == areatext::kTextSize);
static_assert(sizeof("For EUROPE.                 ") - 1 == areatext::kTextSize);

bool IsBlank(const unsigned char* text) {
    for (std::size_t i = 0; i < areatext::kTextSize; ++i)
        if (text[i] != ' ') return false;
    return true;
}

}  // namespace

const char* AreaTextStateName(AreaTextState state) {
    switch (state) {
        case AreaTextState::Agrees: return "agrees";
        case AreaTextState::Differs: return "differs";
        case AreaTextState::Absent: break;
    }
    return "absent";
}

const char* AreaSlotText(std::size_t slot) {
    return slot < areatext::kSlotCount ? kTexts[slot] : "";
}

std::int64_t AreaBlockOffset(SectorLayout layout, std::int64_t headerOffset) {
    return headerOffset +
           std::int64_t(areatext::kSectorsAfterHeader * GeometryOf(layout).sectorSize +
                        areatext::kOffsetInSector);
}

bool RecogniseAreaBlock(const unsigned char* block, std::size_t size, AreaRegions& regions) {
    if (size < areatext::kBlockSize) return false;
    AreaRegions found{};
    for (std::size_t s = 0; s < areatext::kSlotCount; ++s) {
        const unsigned char* slot = block + s * areatext::kSlotSize;
        if (std::memcmp(slot, areatext::kCode, areatext::kCodeSize) != 0) return false;
        const unsigned char* text = slot + areatext::kCodeSize;
        if (std::memcmp(text, kTexts[s], areatext::kTextSize) == 0)
            found[s] = true;
        else if (!IsBlank(text))
            return false;
    }
    regions = found;
    return true;
}

AreaRegions RegionsFromHeader(const unsigned char* header, std::size_t size) {
    AreaRegions regions{};
    for (std::size_t s = 0; s < areatext::kSlotCount; ++s) {
        const std::size_t at = areatext::kSymbolOffset + s;
        regions[s] = at < size && header[at] == static_cast<unsigned char>(areatext::kSymbols[s]);
    }
    return regions;
}

AreaTextState CompareAreaBlock(const unsigned char* block, std::size_t size,
                               const AreaRegions& regions) {
    AreaRegions stored{};
    if (!RecogniseAreaBlock(block, size, stored)) return AreaTextState::Absent;
    return stored == regions ? AreaTextState::Agrees : AreaTextState::Differs;
}

bool RewriteAreaBlock(unsigned char* block, std::size_t size, const AreaRegions& regions) {
    AreaRegions stored{};
    if (!RecogniseAreaBlock(block, size, stored)) return false;
    for (std::size_t s = 0; s < areatext::kSlotCount; ++s) {
        unsigned char* text = block + s * areatext::kSlotSize + areatext::kCodeSize;
        if (regions[s])
            std::memcpy(text, kTexts[s], areatext::kTextSize);
        else
            std::memset(text, ' ', areatext::kTextSize);
    }
    return true;
}
