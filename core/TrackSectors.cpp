/*
 * Maps disc addresses to places in an image file, reads the 2048 user bytes there, and tells
 * sector layouts from raw bytes. ReadUserData asks SectorOffset for the start of the sector and
 * adds the layout's data offset. LayoutOfRun takes the shape that ShapeBeforeUserData sees and
 * reads whole sectors only for the 2336-byte form, whose lead-in alone proves too little. No state
 * is kept between calls.
 */
#include "TrackSectors.h"

#include <algorithm>
#include <array>

namespace {

// Addresses count from the end of the two-second lead-in pregap.
constexpr std::int64_t kPregapFrames = 150;
// The largest disc address a CD or GD-ROM has (99:59:74).
constexpr std::int64_t kMaxFrames = (99 * 60 + 59) * 75 + 74;

// Returns -1 when either half of the byte is above 9: 0x59 gives 59, 0x5A gives -1.
int FromBcd(unsigned char b) {
    if ((b >> 4) > 9 || (b & 15) > 9) return -1;
    return (b >> 4) * 10 + (b & 15);
}

}  // namespace

std::int64_t TrackSectors::SectorOffset(std::int64_t lba) const {
    const std::int64_t index = lba - startLba;
    // The bound on index holds even when the track length is unknown, and keeps the product below
    // far inside 64 bits.
    if (index < 0 || (sectors >= 0 && index >= sectors) || index > kMaxFrames) return -1;
    return fileOffset + index * std::int64_t(SectorSize());
}

SectorRead ReadUserData(CImageFile& file, const TrackSectors& track, std::int64_t lba,
                        unsigned char* out) {
    const std::int64_t start = track.SectorOffset(lba);
    if (start < 0) return SectorRead::OutsideTrack;
    const std::int64_t at = start + std::int64_t(GeometryOf(track.layout).dataOffset);
    std::size_t got = 0;
    if (file.ReadAt(at, out, rawsector::kUserDataSize, got) != ReadStatus::Ok)
        return SectorRead::Error;
    // A read that succeeds but ends early is Short; out must not be used as a full sector then.
    return got == rawsector::kUserDataSize ? SectorRead::Ok : SectorRead::Short;
}

SectorLayout LayoutOfSector(const unsigned char* sector, std::size_t size) {
    // RecogniseLayout reads the bytes that come before the user data.
    if (size == 2352) {
        if (RecogniseLayout(sector, 24) == SectorLayout::Mode2F1_2352)
            return SectorLayout::Mode2F1_2352;
        if (RecogniseLayout(sector, 16) == SectorLayout::Mode1_2352)
            return SectorLayout::Mode1_2352;
    }
    if (size == 2336 && RecogniseLayout(sector, 8) == SectorLayout::Mode2F1_2336)
        return SectorLayout::Mode2F1_2336;
    return SectorLayout::Plain;
}

std::int64_t AddressOfSector(const unsigned char* sector) {
    const int m = FromBcd(sector[12]), s = FromBcd(sector[13]), f = FromBcd(sector[14]);
    if (m < 0 || s < 0 || f < 0 || s >= 60 || f >= 75) return -1;
    // Example: the bytes 00 02 16 give (0 * 60 + 2) * 75 + 16 = 166 frames, so address 16.
    const std::int64_t frames = (std::int64_t(m) * 60 + s) * 75 + f;
    return frames > kMaxFrames ? -1 : frames - kPregapFrames;
}

SectorLayout ShapeBeforeUserData(CImageFile& file, std::int64_t userDataOffset) {
    std::array<unsigned char, rawsector::kMaxLeadIn> lead{};
    // The lead-in cannot begin before the file does: an offset smaller than the buffer shortens
    // the read, and zero or less leaves nothing to judge.
    const std::size_t n =
        std::size_t(std::clamp<std::int64_t>(userDataOffset, 0, std::int64_t(lead.size())));
    std::size_t got = 0;
    if (n == 0 ||
        file.ReadAt(userDataOffset - std::int64_t(n), lead.data(), n, got) != ReadStatus::Ok ||
        got != n)
        return SectorLayout::Plain;
    return RecogniseLayout(lead.data(), n);
}

SectorLayout LayoutOfRun(CImageFile& file, std::int64_t userDataOffset, std::size_t count) {
    const SectorLayout shape = ShapeBeforeUserData(file, userDataOffset);
    if (shape != SectorLayout::Mode2F1_2336) return shape;
    const SectorGeometry g = GeometryOf(shape);
    std::array<unsigned char, 2336> sector{};
    // Steps through the run by whole sectors; the first one that cannot be read in full ends the
    // search as Plain.
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t got = 0;
        const std::int64_t at =
            userDataOffset - std::int64_t(g.dataOffset) + std::int64_t(i * g.sectorSize);
        if (file.ReadAt(at, sector.data(), sector.size(), got) != ReadStatus::Ok ||
            got != sector.size())
            break;
        // Zeros hold a zero EDC in any layout: only a sealed sector with data tells.
        const unsigned char* edc = sector.data() + g.edcOffset;
        const bool zero = edc[0] == 0 && edc[1] == 0 && edc[2] == 0 && edc[3] == 0;
        if (!zero && EdcMatches(shape, sector.data())) return shape;
    }
    return SectorLayout::Plain;
}
