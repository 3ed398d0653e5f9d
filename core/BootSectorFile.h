// The whole boot sector file: the user data of the 16 sectors that start with the boot header,
// taken out of an image or put back into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageFile.h"
#include "Locator.h"
#include "RawSector.h"

namespace bootsector {
constexpr std::size_t kSectors = 16;  // the system area before the volume descriptors
constexpr std::size_t kSize = kSectors * rawsector::kUserDataSize;
static_assert(kSize == 32768, "the boot sector file is 32 KiB");
constexpr int kLockTimeoutMs = 5000;
}  // namespace bootsector

enum class BootSectorStatus : std::uint8_t {
    Ok,
    ReadError,     // a read failed (osError)
    ImageShort,    // the image ends inside the 16 sectors
    NoHeader,      // the image no longer holds the signature where the header was found
    Mixed,         // a sector among the 16 lacks the raw shape of the header's sector
    WrongSize,     // the file to import is not 32,768 bytes
    NoSignature,   // the file to import does not start with the signature
    LockBusy,      // another program holds the image's write lock
    LockFailed,    // the lock call failed (osError)
    WriteFailed,   // a write failed (osError); sectors before it may hold the new bytes
    CommitFailed,  // the writes did not become durable (osError)
};

struct BootSectorResult {
    BootSectorStatus status = BootSectorStatus::Ok;
    std::string message;  // one line for the user when status is not Ok
    int osError = 0;
    SectorLayout layout = SectorLayout::Plain;  // of the 16 sectors, by their shape
    std::size_t resealed = 0;                   // raw sectors whose EDC/ECC were recomputed

    bool Ok() const { return status == BootSectorStatus::Ok; }
};

// The 32,768 bytes of the 16 sectors' user data, header first. headerOffset: where the header
// was located in the file.
BootSectorResult ExportBootSectorFile(CImageFile& file, std::int64_t headerOffset,
                                      std::vector<unsigned char>& out);

// Writes data (32,768 bytes starting with the signature) as the user data of the 16 sectors,
// each a whole-sector write; raw sectors get their EDC/ECC recomputed. Everything is read and
// checked first, under the image's write lock, so a refusal writes nothing; then Commit.
BootSectorResult ImportBootSectorFile(CImageFile& file, std::int64_t headerOffset,
                                      const std::vector<unsigned char>& data,
                                      int lockTimeoutMs = bootsector::kLockTimeoutMs);
