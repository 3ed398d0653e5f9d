// Every copy of the boot header on a disc: the signature can occur more than once in a track,
// and a GD-ROM carries one in its low-density data track too. Whether they agree, whether the
// raw sectors of each boot sector file still hold their EDC/ECC, and one field change written
// into all of them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BootHeader.h"
#include "Check.h"
#include "DiscView.h"

namespace headercopies {
constexpr std::size_t kMaxCopies = 64;  // a disc with more is listed this far
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kBootSectors = 16;
constexpr int kLockTimeoutMs = 5000;
constexpr std::int64_t kTrackStartBytes = 1 << 20;  // the bound of a quick search, per track
}  // namespace headercopies

struct HeaderCopy {
    std::size_t track = 0;                      // index into the view's tracks
    int trackNumber = 0;                        // as the disc numbers that track
    std::int64_t offset = 0;                    // the header's first byte in that track's bytes
    SectorLayout layout = SectorLayout::Plain;  // of its sectors, by their shape
    std::array<unsigned char, CBootHeader::kHeaderSize> bytes{};
    std::size_t bytesInFile = CBootHeader::kHeaderSize;
    bool boot = false;            // the copy the console reads
    bool agrees = true;           // the same 256 bytes as the boot copy
    std::vector<int> badSectors;  // raw sectors (0-15) whose EDC or ECC does not hold
};

enum class CopiesStatus : std::uint8_t { Ok, OpenFailed, ReadError, Cancelled };

struct CopiesResult {
    CopiesStatus status = CopiesStatus::Ok;
    std::string message;
    std::vector<HeaderCopy> copies;  // in track order, then by offset
    bool truncated = false;          // more than kMaxCopies were found

    bool Ok() const { return status == CopiesStatus::Ok; }
};

// Searches every data track of the view. bootOffset is where the header was located in the
// boot track: that copy is the boot one the others are compared with. maxBytesPerTrack > 0
// searches only that many bytes from each track's first sector (where a disc keeps its
// copies), so that a quick look does not read the whole disc; 0 searches every byte.
CopiesResult FindHeaderCopies(const DiscView& view, std::int64_t bootOffset,
                              const std::atomic<bool>* cancel = nullptr,
                              std::int64_t maxBytesPerTrack = 0);

// copies-differ (warning) for each copy unlike the boot one, boot-sector-edc (error) for each
// copy with raw sectors whose EDC/ECC fail.
Findings CopyFindings(const CopiesResult& result);

using FieldChanges = std::vector<std::pair<HeaderField, std::string>>;

enum class CopyWriteOutcome : std::uint8_t {
    Written,
    Unchanged,  // the changes leave this copy as it is
    Stale,      // the file no longer holds the bytes FindHeaderCopies read: left alone
    Busy,       // another program holds the file's write lock
    Failed,     // open, read, write or commit failed (osError)
};

struct CopyWrite {
    CopyWriteOutcome outcome = CopyWriteOutcome::Unchanged;
    bool resealed = false;  // its raw sector got EDC/ECC recomputed
    int osError = 0;
};

// Applies the same field changes (CBootHeader::SetField: space padded, an unchanged text leaves
// its bytes) to each copy's own bytes and writes them where it lies. A raw sector whose EDC
// held before is rewritten whole with EDC/ECC recomputed; one whose EDC did not hold keeps it.
// Each file is locked while written and committed after. One result per copy, in order.
std::vector<CopyWrite> WriteFieldsToCopies(const DiscView& view,
                                           const std::vector<HeaderCopy>& copies,
                                           const FieldChanges& changes,
                                           int lockTimeoutMs = headercopies::kLockTimeoutMs);
