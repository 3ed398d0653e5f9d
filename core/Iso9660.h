// Just enough ISO 9660 to find the boot file: the primary volume descriptor of a data track,
// its root directory, and one name in it. Every length and address read from the disc is
// checked before use, and every loop is bounded, so a hostile file system can only fail.
#pragma once

#include <cstdint>
#include <string>

#include "ImageFile.h"
#include "TrackSectors.h"

namespace iso9660 {
constexpr std::int64_t kDescriptorStart = 16;      // the volume descriptor set's first sector
constexpr int kMaxDescriptors = 64;                // read before giving up on a PVD
constexpr std::size_t kRootRecordAt = 156;         // in the primary volume descriptor
constexpr std::size_t kMinRecord = 33;             // a directory record's fixed part
constexpr std::uint32_t kMaxRootBytes = 4u << 20;  // a root directory larger is not believed
// A flat image does not say where its track starts on the disc: the root directory's own
// entry ("." naming its own address) is looked for this many sectors after the descriptors.
constexpr std::int64_t kStartSearchSectors = 512;
}  // namespace iso9660

enum class IsoStatus : std::uint8_t {
    Ok,
    ReadError,  // a sector could not be read
    NoVolume,   // no primary volume descriptor where the track's file system starts
    Malformed,  // a record or address that cannot be right; the message says which
    NotFound,   // the file system is sound but holds no such name in its root
};

struct BootFileLookup {
    IsoStatus status = IsoStatus::NoVolume;
    std::string message;              // one line for the user when status is not Ok
    std::int64_t trackStartLba = -1;  // the disc address of the track's sector 0, given or learnt
    std::string name;                 // as the root directory spells it, without ";1"
    std::int64_t lba = -1;            // the file's first sector on the disc
    std::uint32_t size = 0;           // in bytes
    bool caseDiffers = false;         // found only when letters' case is ignored
};

// Reads the track's file system and looks name up in its root directory (trailing spaces of
// name do not count; ";1" versions and a lone trailing point on the disc do not either). When
// track.startLba is -1, or the root directory is not where it says, the track's address is
// learnt from the root directory's own entry.
BootFileLookup FindBootFile(CImageFile& file, TrackSectors track, const std::string& name);
