/*
 * Looks up one file in the root directory of an ISO 9660 data track and gives its disc address and
 * size. FindBootFile works in steps that depend on each other: the volume descriptor gives the
 * root directory's address and length, the directory's own first entry confirms or reveals where
 * the track starts on the disc, and then the records are walked. Until that start is settled,
 * sectors are read by their place in the track through ReadRelative; afterwards ReadUserData takes
 * disc addresses.
 */
#include "Iso9660.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using Sector = std::array<unsigned char, rawsector::kUserDataSize>;

// ISO 9660 stores these numbers twice, little-endian first, so callers point at the first copy.
// Assembling bytes works on any host: hex 17 02 00 00 gives 535.
std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The other fields keep their defaults, so a failure carries no half-found address or name.
BootFileLookup Fail(IsoStatus status, std::string message) {
    BootFileLookup r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

// Sector index counted from the track's first sector, whatever its disc address.
SectorRead ReadRelative(CImageFile& file, TrackSectors track, std::int64_t index,
                        unsigned char* out) {
    // track is a copy, so the caller's start address is untouched. With a start of 0, disc address
    // and sector index are the same number.
    track.startLba = 0;
    return ReadUserData(file, track, index, out);
}

// The record starts a directory that names itself: the "." entry at the given address.
bool IsSelfEntry(const unsigned char* rec, std::uint32_t lba) {
    // Byte 32 is the name's length, byte 33 its first character and bit 0x02 of byte 25 the
    // directory flag. The address must match too, because a subdirectory's sector also begins with
    // such an entry, but with its own address.
    return rec[0] >= iso9660::kMinRecord + 1 && rec[32] == 1 && rec[33] == 0 &&
           (rec[25] & 0x02) != 0 && Le32(rec + 2) == lba;
}

// The name a record gives a file, without its ";version" and a point that ends it.
std::string RecordName(const unsigned char* rec) {
    // The caller must have checked that the name fits in the record. "README.;1" becomes
    // "README.", then "README".
    std::string n(reinterpret_cast<const char*>(rec + 33), rec[32]);
    const std::size_t semi = n.find(';');
    if (semi != std::string::npos) n.resize(semi);
    if (!n.empty() && n.back() == '.') n.pop_back();
    return n;
}

}  // namespace

BootFileLookup FindBootFile(CImageFile& file, TrackSectors track, const std::string& name) {
    std::string wanted = name;
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();

    // The primary volume descriptor: type 1, "CD001", version 1; a terminator (255) ends the set.
    Sector s{};
    bool found = false;
    for (int i = 0; i < iso9660::kMaxDescriptors && !found; ++i) {
        const SectorRead read = ReadRelative(file, track, iso9660::kDescriptorStart + i, s.data());
        if (read == SectorRead::Error)
            return Fail(IsoStatus::ReadError, "read error in the volume descriptors");
        // Running out of track ends the search as NoVolume; a failed read was reported above as
        // ReadError.
        if (read != SectorRead::Ok) break;
        if (std::memcmp(s.data() + 1, "CD001", 5) != 0 || s[0] == 255) break;
        // Descriptors of other types, such as a boot record, leave found false and the loop moves
        // on. Stopping at a match keeps that sector in s.
        found = s[0] == 1 && s[6] == 1;
    }
    if (!found)
        return Fail(IsoStatus::NoVolume,
                    "no ISO 9660 primary volume descriptor at sector 16 of the boot track");

    // Points into s, which is why the directory is read into a buffer of its own.
    const unsigned char* root = s.data() + iso9660::kRootRecordAt;
    if (root[0] < iso9660::kMinRecord + 1 || (root[25] & 0x02) == 0)
        return Fail(IsoStatus::Malformed,
                    "the root directory record of the volume descriptor is damaged");
    const std::uint32_t rootLba = Le32(root + 2);
    const std::uint32_t rootBytes = Le32(root + 10);
    // The 4 MiB limit keeps the walk below to 2048 sectors and the rounding up of rootBytes from
    // overflowing.
    if (rootBytes == 0 || rootBytes > iso9660::kMaxRootBytes)
        return Fail(IsoStatus::Malformed,
                    "the root directory claims " + std::to_string(rootBytes) + " bytes");

    // Where the track starts on the disc: as given when the root directory is there, else
    // learnt from where its own entry lies.
    Sector dir{};
    bool placed = false;
    if (track.startLba >= 0) {
        const SectorRead read = ReadUserData(file, track, rootLba, dir.data());
        if (read == SectorRead::Error)
            return Fail(IsoStatus::ReadError, "read error in the root directory");
        // A given start counts only if the root's own entry is found through it. Otherwise, even
        // past the track's end, the search below takes over.
        placed = read == SectorRead::Ok && IsSelfEntry(dir.data(), rootLba);
    }
    for (std::int64_t i = iso9660::kDescriptorStart + 1;
         !placed && i < iso9660::kDescriptorStart + 1 + iso9660::kStartSearchSectors &&
         i <= rootLba;
         ++i) {
        const SectorRead read = ReadRelative(file, track, i, dir.data());
        if (read == SectorRead::Error)
            return Fail(IsoStatus::ReadError, "read error after the volume descriptors");
        if (read != SectorRead::Ok) break;
        if (IsSelfEntry(dir.data(), rootLba)) {
            // With the root at disc address 45020 and its entry found in track sector 20, the
            // track starts at 45000. The loop's i <= rootLba keeps the result from going negative.
            track.startLba = std::int64_t(rootLba) - i;
            placed = true;
        }
    }
    if (!placed)
        return Fail(IsoStatus::Malformed, "the root directory is not at sector " +
                                              std::to_string(rootLba) + " of the disc");

    BootFileLookup r;
    // Set before the walk so that a NotFound result also carries the track's address.
    r.trackStartLba = track.startLba;
    // Rounded up: 2048 bytes take one sector, 2049 take two.
    const std::uint32_t sectors = (rootBytes + 2047) / 2048;
    for (std::uint32_t k = 0; k < sectors; ++k) {
        // dir already holds the first sector, left there by whichever step placed the directory.
        if (k > 0) {
            const SectorRead read =
                ReadUserData(file, track, std::int64_t(rootLba) + k, dir.data());
            if (read == SectorRead::Error)
                return Fail(IsoStatus::ReadError, "read error in the root directory");
            if (read != SectorRead::Ok)
                return Fail(IsoStatus::Malformed,
                            "the root directory runs past the end of the track");
        }
        // Records never cross a sector; a zero length byte pads to the next one.
        std::size_t at = 0;
        // Limits where a record may start: for 3000 bytes it is 2048 in the first sector and 952
        // in the second.
        const std::size_t end = std::min<std::size_t>(2048, rootBytes - std::size_t(k) * 2048);
        while (at < end && dir[at] != 0) {
            const unsigned char* rec = dir.data() + at;
            const std::size_t len = rec[0];
            // The order matters: rec[32] is read after the first two tests have shown that it lies
            // inside the sector. The last test keeps the name within its record.
            if (len < iso9660::kMinRecord + 1 || at + len > 2048 ||
                iso9660::kMinRecord + rec[32] > len)
                return Fail(IsoStatus::Malformed, "a damaged record in the root directory");
            // Advanced before the continue statements below, or a skipped record would be met
            // again forever.
            at += len;
            // One-byte names 0 and 1 are the directory itself and its parent.
            const bool special = rec[32] == 1 && (rec[33] == 0 || rec[33] == 1);
            if (special || (rec[25] & 0x02) != 0) continue;
            const std::string onDisc = RecordName(rec);
            const bool exact = onDisc == wanted;
            // caseDiffers doubles as the mark that a candidate is held: the first match that
            // ignores case is kept, and from then on just an exact name can replace it.
            if (!exact && (r.caseDiffers || !EqualNoCase(onDisc, wanted))) continue;
            r.name = onDisc;
            r.lba = Le32(rec + 2);
            r.size = Le32(rec + 10);
            r.caseDiffers = !exact;
            if (exact) {
                r.status = IsoStatus::Ok;
                return r;
            }
        }
    }
    if (r.caseDiffers) {
        r.status = IsoStatus::Ok;
        return r;
    }
    // Fail is not used here, as it would drop trackStartLba.
    r.status = IsoStatus::NotFound;
    r.message = "no file named " + wanted + " in the root directory";
    return r;
}
