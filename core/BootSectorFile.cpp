/*
 * Moves the 32 KiB of boot user data between an image and a flat buffer. Both directions go
 * through ReadSectors, which loads the whole sectors, settles their layout and refuses an
 * irregular run before anything is changed. Export then gathers the user data out of that buffer;
 * import lays new user data into it, re-encodes raw sectors and writes them back. Import holds the
 * image lock from before the read until it returns. Failures come back as a status with a message.
 */
#include "BootSectorFile.h"

#include <array>
#include <cstring>

#include "TrackSectors.h"

namespace {

using Sectors = std::vector<unsigned char>;

BootSectorResult Result(BootSectorStatus status, std::string message, int osError = 0) {
    BootSectorResult r;
    r.status = status;
    r.message = std::move(message);
    r.osError = osError;
    return r;
}

// Reads the 16 whole sectors around the header into sectors, and checks that each has the
// header sector's shape (for raw layouts) and that the header is still there.
BootSectorResult ReadSectors(CImageFile& file, std::int64_t headerOffset, Sectors& sectors,
                             std::int64_t& start) {
    const SectorLayout layout = LayoutOfRun(file, headerOffset, bootsector::kSectors);
    const SectorGeometry g = GeometryOf(layout);
    // The header sits at the start of the first sector's user data, so stepping back by dataOffset
    // gives the sector's own first byte. With a dataOffset of 16, a headerOffset of 16 gives start
    // 0.
    start = headerOffset - std::int64_t(g.dataOffset);
    sectors.assign(bootsector::kSectors * g.sectorSize, 0);
    std::size_t got = 0;
    // A negative start is caught before ReadAt is called. A read that succeeds but returns fewer
    // bytes is a separate case, told apart by got below.
    if (start < 0 || file.ReadAt(start, sectors.data(), sectors.size(), got) != ReadStatus::Ok)
        return Result(BootSectorStatus::ReadError, "cannot read the boot sectors: read error",
                      file.LastOsError());
    if (got != sectors.size())
        return Result(BootSectorStatus::ImageShort, "the image ends inside the 16 boot sectors (" +
                                                        std::to_string(got) + " of " +
                                                        std::to_string(sectors.size()) + " bytes)");
    if (std::memcmp(sectors.data() + g.dataOffset, SearchPlan::kSignature,
                    SearchPlan::kSignatureSize) != 0)
        return Result(
            BootSectorStatus::NoHeader,
            "the image no longer holds the boot header at offset " + std::to_string(headerOffset));
    // Sector 0 is not compared, and plain layouts skip the loop because they have no raw shape to
    // test. Callers use one geometry for all the sectors, so a differing one would have its user
    // data taken from, or put at, the wrong place.
    for (std::size_t i = 1; IsRaw(layout) && i < bootsector::kSectors; ++i)
        if (LayoutOfSector(sectors.data() + i * g.sectorSize, g.sectorSize) != layout)
            return Result(BootSectorStatus::Mixed,
                          "boot sector " + std::to_string(i) +
                              " does not have the raw shape of the header's sector");
    BootSectorResult r;
    r.layout = layout;
    return r;
}

}  // namespace

// When ReadSectors refuses, out keeps its former contents; on success its size becomes 32,768 and
// all of it is overwritten.
BootSectorResult ExportBootSectorFile(CImageFile& file, std::int64_t headerOffset,
                                      std::vector<unsigned char>& out) {
    Sectors sectors;
    std::int64_t start = 0;
    BootSectorResult r = ReadSectors(file, headerOffset, sectors, start);
    if (!r.Ok()) return r;
    const SectorGeometry g = GeometryOf(r.layout);
    out.resize(bootsector::kSize);
    // Packs the user data without gaps. With 2,352-byte sectors and data at 16, sector 1 is copied
    // from buffer offset 2,368 to output offset 2,048.
    for (std::size_t i = 0; i < bootsector::kSectors; ++i)
        std::memcpy(out.data() + i * rawsector::kUserDataSize,
                    sectors.data() + i * g.sectorSize + g.dataOffset, rawsector::kUserDataSize);
    return r;
}

BootSectorResult ImportBootSectorFile(CImageFile& file, std::int64_t headerOffset,
                                      const std::vector<unsigned char>& data, int lockTimeoutMs) {
    // The checks on data come before the lock because they need nothing from the image. Size goes
    // first, so that the signature comparison has bytes to read.
    if (data.size() != bootsector::kSize)
        return Result(
            BootSectorStatus::WrongSize,
            "a boot sector file holds 32768 bytes, this one " + std::to_string(data.size()));
    if (std::memcmp(data.data(), SearchPlan::kSignature, SearchPlan::kSignatureSize) != 0)
        return Result(
            BootSectorStatus::NoSignature,
            "the file does not start with \"" + std::string(SearchPlan::kSignature) + "\"");

    const LockStatus lock = file.LockForWrite(lockTimeoutMs);
    if (lock == LockStatus::Busy)
        return Result(BootSectorStatus::LockBusy, "another program is writing the image");
    if (lock == LockStatus::Failed)
        return Result(BootSectorStatus::LockFailed, "cannot lock the image for writing",
                      file.LastOsError());
    // Releases the lock on every return path below, after Commit on the successful one. Statuses
    // other than Busy and Failed go on to the write, but Unlock is called only when the status is
    // Locked.
    struct Unlocker {
        CImageFile& f;
        bool locked;
        ~Unlocker() {
            if (locked) f.Unlock();
        }
    } unlocker{file, lock == LockStatus::Locked};

    // Read under the lock: what is checked is what gets overwritten.
    Sectors sectors;
    std::int64_t start = 0;
    BootSectorResult r = ReadSectors(file, headerOffset, sectors, start);
    if (!r.Ok()) return r;
    const SectorGeometry g = GeometryOf(r.layout);
    for (std::size_t i = 0; i < bootsector::kSectors; ++i) {
        unsigned char* sector = sectors.data() + i * g.sectorSize;
        std::memcpy(sector + g.dataOffset, data.data() + i * rawsector::kUserDataSize,
                    rawsector::kUserDataSize);
        // Encoding must follow the copy, since EDC and ECC are computed over the new user data.
        // For a raw layout resealed ends at 16, for a plain one at 0.
        if (IsRaw(r.layout)) {
            EncodeSector(r.layout, sector);
            ++r.resealed;
        }
    }
    // Writing starts only once every sector is ready in memory. A failure at sector 5 returns at
    // once without Commit, after sectors 0 to 4 have already been passed to WriteAt.
    for (std::size_t i = 0; i < bootsector::kSectors; ++i)
        if (!file.WriteAt(start + std::int64_t(i * g.sectorSize), sectors.data() + i * g.sectorSize,
                          g.sectorSize))
            return Result(BootSectorStatus::WriteFailed,
                          "writing boot sector " + std::to_string(i) + " failed",
                          file.LastOsError());
    if (!file.Commit())
        return Result(BootSectorStatus::CommitFailed, "the image did not confirm the write",
                      file.LastOsError());
    return r;
}
