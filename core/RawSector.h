// Raw CD sectors around the boot header: which layout holds it, and the EDC/ECC that
// must follow a change of its user data (CRC-32 EDC and the RSPC P/Q product code).
#pragma once

#include <cstddef>
#include <cstdint>

enum class SectorLayout : std::uint8_t {
    Plain,        // 2048 bytes of user data only: nothing to keep in step
    Mode1_2352,   // sync, address, mode 1, data, EDC, 8 zero bytes, P, Q
    Mode2F1_2352, // sync, address, mode 2, subheader twice, data, EDC, P, Q
    Mode2F1_2336, // the same without sync and address
};

// Whether a sector's stored EDC holds for its data.
enum class SectorSeal : std::uint8_t {
    None,    // plain data: no EDC to hold
    Valid,   // raw, and the stored EDC is that of its data
    Broken,  // raw by its structure, but the stored EDC is not that of its data
};

struct SectorGeometry {
    std::size_t sectorSize;  // bytes per sector in the image
    std::size_t dataOffset;  // where the 2048 user bytes start inside the sector
    std::size_t edcOffset;   // where the 4 EDC bytes are stored (0 for Plain)
    std::size_t eccOffset;   // where the 172 P bytes start, the 104 Q bytes follow (0 for Plain)
};

namespace rawsector {
constexpr std::size_t kUserDataSize = 2048;
constexpr std::size_t kEdcSize = 4;
constexpr std::size_t kPSize = 172;
constexpr std::size_t kQSize = 104;
constexpr std::size_t kEccSize = kPSize + kQSize;
// Bytes before the user data that recognition looks at (sync + address + mode + subheader).
constexpr std::size_t kMaxLeadIn = 24;
}  // namespace rawsector

constexpr SectorGeometry GeometryOf(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352: return {2352, 0x010, 0x810, 0x81C};
        case SectorLayout::Mode2F1_2352: return {2352, 0x018, 0x818, 0x81C};
        case SectorLayout::Mode2F1_2336: return {2336, 0x008, 0x808, 0x80C};
        case SectorLayout::Plain: break;
    }
    return {2048, 0, 0, 0};
}

constexpr bool IsRaw(SectorLayout layout) { return layout != SectorLayout::Plain; }

// Whether the layout starts with the 12-byte sync, which plain data does not hold by chance:
// such a sector is raw by its structure alone. The 2336-byte layout's eight subheader bytes
// are no such mark (eight zero bytes pass for one).
constexpr bool HasSync(SectorLayout layout) {
    return layout == SectorLayout::Mode1_2352 || layout == SectorLayout::Mode2F1_2352;
}

// The layout of a sector whose user data starts right after lead[0..count): lead holds the
// bytes that precede the user data in the file (fewer when the data starts near offset 0).
// Plain when none of the raw layouts fits.
SectorLayout RecogniseLayout(const unsigned char* lead, std::size_t count);

// CRC-32 of the EDC (reflected 0xD8018001, start 0, no final XOR), continuing from crc.
std::uint32_t ComputeEdc(const unsigned char* data, std::size_t size, std::uint32_t crc = 0);

// True when the sector (GeometryOf(layout).sectorSize bytes) stores the EDC of its data.
// Always false for Plain, which has none.
bool EdcMatches(SectorLayout layout, const unsigned char* sector);

// Recomputes and stores the EDC, then P and Q, of a raw sector; nothing else changes.
// Does nothing for Plain.
void EncodeSector(SectorLayout layout, unsigned char* sector);
