// The sectors of one data track inside a file: where sector 0 lies, how each sector is laid
// out, and which disc address it carries, so that addresses read from the disc (the file
// system's) can be turned into file offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageFile.h"
#include "RawSector.h"

struct TrackSectors {
    std::int64_t fileOffset = 0;  // first byte of the track's sector 0 in its file
    SectorLayout layout = SectorLayout::Plain;
    std::int64_t startLba = 0;  // the disc address of sector 0
    std::int64_t sectors = -1;  // sectors in the track, -1 when unknown

    std::size_t SectorSize() const { return GeometryOf(layout).sectorSize; }
    // File offset of the sector at disc address lba, -1 when it lies before the track or
    // past its known end.
    std::int64_t SectorOffset(std::int64_t lba) const;
};

enum class SectorRead : std::uint8_t {
    Ok,
    OutsideTrack,  // the address lies before the track or past its end
    Short,         // the file ends inside the sector
    Error,         // the read itself failed
};

// The 2048 user bytes of the sector at disc address lba.
SectorRead ReadUserData(CImageFile& file, const TrackSectors& track, std::int64_t lba,
                        unsigned char* out);

// The layout of a sector that starts at sector in memory and holds size bytes (2048, 2336 or
// 2352), told from its sync, mode and subheader alone.
SectorLayout LayoutOfSector(const unsigned char* sector, std::size_t size);

// The disc address a 2352-byte sector carries in its header (minutes, seconds, frames in BCD,
// counted from 150 frames before address 0), or -1 when its fields are not BCD.
std::int64_t AddressOfSector(const unsigned char* sector);

// The layout of the sector whose user data starts at userDataOffset in the file, told from the
// bytes before it alone (its EDC may be broken). Plain when none fits or they cannot be read.
SectorLayout ShapeBeforeUserData(CImageFile& file, std::int64_t userDataOffset);

// The layout of the run of sectors whose first one's user data starts at userDataOffset: the
// shape before it, where a 2352-byte sync and mode are evidence enough, but eight bytes that
// pass for a 2336-byte subheader (zeros do) count only when one of the next count sectors
// holds a non-zero EDC that matches its data.
SectorLayout LayoutOfRun(CImageFile& file, std::int64_t userDataOffset, std::size_t count);
