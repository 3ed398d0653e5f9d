/*
 * Finds the boot headers in a disc's data tracks, compares them with the boot copy and writes
 * field changes into them. A search scans a track in chunks for the signature, then reads the
 * bytes at each hit and, for raw layouts, tests the seals of its sectors. The resulting list feeds
 * both the findings and the writer. The writer treats that list as a snapshot: before changing a
 * header it reads it again, and it leaves the copy alone if the bytes are no longer those found.
 * Tracks are reached through the view's open function, so this code needs no paths.
 */
#include "HeaderCopies.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Locator.h"
#include "TrackSectors.h"

namespace {

// A signature cut by a chunk border has at most this many bytes before the border. Carrying one
// byte more could bring a whole signature along and report it twice.
constexpr std::size_t kCarry = SearchPlan::kSignatureSize - 1;

// Whether a raw sector's stored EDC and P/Q are what its bytes call for.
bool SectorSealed(SectorLayout layout, const unsigned char* sector) {
    // The EDC test comes first because it needs no re-encoding; a sector that fails it is settled
    // here.
    if (!EdcMatches(layout, sector)) return false;
    std::array<unsigned char, 2352> again{};
    const std::size_t size = GeometryOf(layout).sectorSize;
    std::memcpy(again.data(), sector, size);
    // Encoding works on the scratch copy, so the caller's sector stays as read. Any stored EDC or
    // parity byte that differs from the computed one then shows up in the comparison.
    EncodeSector(layout, again.data());
    return std::memcmp(again.data(), sector, size) == 0;
}

// Reads the copy's bytes and, for raw sectors, checks the seal of its 16 sectors.
bool Describe(CImageFile& file, HeaderCopy& copy) {
    std::size_t got = 0;
    // A read cut short by the end of the file is still Ok: got is then below the header size, and
    // the rest of copy.bytes keeps its zeros.
    if (file.ReadAt(copy.offset, copy.bytes.data(), copy.bytes.size(), got) != ReadStatus::Ok)
        return false;
    copy.bytesInFile = got;
    copy.layout = LayoutOfRun(file, copy.offset, headercopies::kBootSectors);
    // Other layouts store no EDC/ECC, so badSectors stays empty for them.
    if (!IsRaw(copy.layout)) return true;
    const SectorGeometry g = GeometryOf(copy.layout);
    std::array<unsigned char, 2352> sector{};
    // copy.offset points at user data, so dataOffset is taken off to reach the sector's start.
    // With dataOffset 16 and sectorSize 2352, a header at 16 gives sector starts 0, 2352, 4704 and
    // so on.
    for (std::size_t i = 0; i < headercopies::kBootSectors; ++i) {
        const std::int64_t at =
            copy.offset - std::int64_t(g.dataOffset) + std::int64_t(i * g.sectorSize);
        if (file.ReadAt(at, sector.data(), g.sectorSize, got) != ReadStatus::Ok) return false;
        if (got < g.sectorSize) break;  // the image ends: nothing there to be sealed
        if (!SectorSealed(copy.layout, sector.data())) copy.badSectors.push_back(int(i));
    }
    return true;
}

// Offsets of every signature that starts in [from, from + maxBytes) of the file (to its end
// when maxBytes is 0), at most limit of them.
CopiesStatus Scan(CImageFile& file, std::int64_t from, std::int64_t maxBytes, std::size_t limit,
                  std::vector<std::int64_t>& found, bool& truncated,
                  const std::atomic<bool>* cancel) {
    // A bounded search moves this end. With from 0, maxBytes 100 and a signature of n bytes it
    // becomes 99 + n, so a signature starting at 99 is found and one starting at 100 is not.
    std::int64_t size = file.Size();
    if (size < 0) return CopiesStatus::ReadError;
    // A signature that starts inside the bound is read whole.
    if (maxBytes > 0)
        size = std::min(size, from + maxBytes + std::int64_t(SearchPlan::kSignatureSize) - 1);
    // Room for the carried tail in front of a full chunk.
    std::vector<unsigned char> buffer(kCarry + headercopies::kChunk);
    std::size_t carried = 0;
    for (std::int64_t pos = from; pos < size;) {
        // Polled once per chunk, so a cancel takes effect after the current read and search at the
        // latest.
        if (cancel && cancel->load(std::memory_order_relaxed)) return CopiesStatus::Cancelled;
        const std::size_t want =
            std::size_t(std::min<std::int64_t>(std::int64_t(headercopies::kChunk), size - pos));
        std::size_t got = 0;
        if (file.ReadAt(pos, buffer.data() + carried, want, got) != ReadStatus::Ok)
            return CopiesStatus::ReadError;
        // Nothing arrived before the expected end, as when the file has shrunk; what was found so
        // far stands.
        if (got == 0) break;
        const std::size_t filled = carried + got;
        // The file offset of buffer[0]. With pos 1048576 and 9 bytes carried it is 1048567, so a
        // signature at index 4 lies at 1048571.
        const std::int64_t base = pos - std::int64_t(carried);
        for (std::size_t at = 0; at + SearchPlan::kSignatureSize <= filled;) {
            const std::int64_t hit = FindSignature(buffer.data() + at, filled - at);
            if (hit < 0) break;
            // Tested on a further hit, so exactly limit signatures do not count as truncated. With
            // a limit of 0 the first hit sets the flag.
            if (found.size() == limit) {
                truncated = true;
                return CopiesStatus::Ok;
            }
            found.push_back(base + std::int64_t(at) + hit);
            // Stepping one byte past the hit's start, not past its end, also finds a signature
            // that overlaps this one.
            at += std::size_t(hit) + 1;
        }
        // After a very short read the whole content may be shorter than kCarry and is kept
        // entirely. The two ranges can overlap, hence memmove.
        carried = std::min(kCarry, filled);
        std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
        // Advances by what arrived, not by what was asked for, so a short read leaves no gap.
        pos += std::int64_t(got);
    }
    return CopiesStatus::Ok;
}

std::string Where(const HeaderCopy& c) {
    return "track " + std::to_string(c.trackNumber) + " offset " + std::to_string(c.offset);
}

// The keys of the fields in which two headers differ, or "bytes outside the fields".
std::string DifferingFields(const HeaderCopy& a, const HeaderCopy& b) {
    // Compares field by field at the same offsets in both headers; a difference that no listed
    // field covers falls through to the general text.
    std::string keys;
    for (const HeaderFieldInfo& info : kHeaderFields)
        if (!std::equal(a.bytes.begin() + info.offset, a.bytes.begin() + info.offset + info.length,
                        b.bytes.begin() + info.offset))
            keys += (keys.empty() ? "" : ", ") + std::string(info.key);
    return keys.empty() ? "bytes outside the fields" : keys;
}

}  // namespace

CopiesResult FindHeaderCopies(const DiscView& view, std::int64_t bootOffset,
                              const std::atomic<bool>* cancel, std::int64_t maxBytesPerTrack) {
    CopiesResult result;
    for (std::size_t t = 0; t < view.tracks.size(); ++t) {
        if (!view.tracks[t].data) continue;
        const std::unique_ptr<CImageFile> file = view.open ? view.open(t, true) : nullptr;
        // Ends the whole search; copies from earlier tracks stay in the result, not yet compared
        // with the boot copy.
        if (!file) {
            result.status = CopiesStatus::OpenFailed;
            result.message = "cannot open track " + std::to_string(view.tracks[t].number);
            return result;
        }
        std::vector<std::int64_t> offsets;
        // The cap is for the disc as a whole. When earlier tracks used it up, room is 0 and the
        // next track is still scanned to learn whether there is one more.
        const std::size_t room = headercopies::kMaxCopies - result.copies.size();
        // A bounded search counts from the track's first sector; a full one reads every byte.
        const std::int64_t from =
            maxBytesPerTrack > 0 ? std::max<std::int64_t>(0, view.tracks[t].fileOffset) : 0;
        result.status =
            Scan(*file, from, maxBytesPerTrack, room, offsets, result.truncated, cancel);
        // Runs even if the scan failed or was cancelled, so offsets found before that are still
        // listed. Their bytes are then not read, as Ok() is tested before Describe.
        for (std::int64_t offset : offsets) {
            HeaderCopy c;
            c.track = t;
            c.trackNumber = view.tracks[t].number;
            c.offset = offset;
            // Both parts must match: another track may hold a header at the same offset.
            c.boot = t == view.bootTrack && offset == bootOffset;
            if (result.Ok() && !Describe(*file, c)) result.status = CopiesStatus::ReadError;
            result.copies.push_back(c);
        }
        if (!result.Ok()) {
            result.message = "cannot read track " + std::to_string(view.tracks[t].number);
            return result;
        }
        // The list is full, so later tracks are not opened.
        if (result.truncated) break;
    }
    auto boot = std::find_if(result.copies.begin(), result.copies.end(),
                             [](const HeaderCopy& c) { return c.boot; });
    // Without a boot copy there is nothing to compare with, and agrees keeps its default of true.
    if (boot == result.copies.end()) return result;
    // The length is compared too: a copy cut short has zeros for its missing bytes and could
    // otherwise equal a boot copy that really ends in zeros.
    for (HeaderCopy& c : result.copies)
        c.agrees = c.bytesInFile == boot->bytesInFile && c.bytes == boot->bytes;
    return result;
}

Findings CopyFindings(const CopiesResult& result) {
    Findings out;
    const HeaderCopy* boot = nullptr;
    // A pass of its own, because copies in earlier tracks come before the boot copy in the list
    // and need it for their comparison.
    for (const HeaderCopy& c : result.copies)
        if (c.boot) boot = &c;
    for (const HeaderCopy& c : result.copies) {
        // Burners and emulators read the copy in the boot track; a copy that says otherwise
        // shows an edit that reached only some of them.
        if (boot && !c.agrees)
            out.push_back({rule::kCopiesDiffer, Severity::Warning, "copies",
                           Where(c) + " differs in " + DifferingFields(c, *boot),
                           "the same 256 bytes as the boot copy at " + Where(*boot)});
        // A drive rejects a raw sector whose EDC/ECC fail, and the boot ROM then reads no
        // boot sector file at all.
        if (!c.badSectors.empty()) {
            // Sectors 0 and 3 give "0, 3".
            std::string list;
            for (int s : c.badSectors) list += (list.empty() ? "" : ", ") + std::to_string(s);
            out.push_back({rule::kBootSectorEdc, Severity::Error, "boot_sectors",
                           Where(c) + ": sectors " + list + " of 16 fail their EDC/ECC",
                           "every raw sector's EDC and ECC to hold"});
        }
    }
    return out;
}

std::vector<CopyWrite> WriteFieldsToCopies(const DiscView& view,
                                           const std::vector<HeaderCopy>& copies,
                                           const FieldChanges& changes, int lockTimeoutMs) {
    // Every entry starts as Unchanged, and out[i] belongs to copies[i].
    std::vector<CopyWrite> out(copies.size());
    for (std::size_t t = 0; t < view.tracks.size(); ++t) {
        std::vector<std::size_t> mine;
        // Grouping by track lets one open, one lock and one commit serve all copies in it. From
        // here on, edited[k] belongs to copies[mine[k]].
        for (std::size_t i = 0; i < copies.size(); ++i)
            if (copies[i].track == t) mine.push_back(i);
        if (mine.empty()) continue;

        // Each copy's own bytes with the changes made; only those that change get written.
        std::vector<std::array<unsigned char, CBootHeader::kHeaderSize>> edited;
        bool anyChange = false;
        for (std::size_t i : mine) {
            CBootHeader scratch;
            // Starts from this copy's own bytes, not the boot copy's, so differences in fields
            // that are not being changed survive.
            scratch.SetHeaderBytes(copies[i].bytes);
            for (const auto& change : changes) scratch.SetField(change.first, change.second);
            edited.push_back(scratch.HeaderBytes());
            anyChange = anyChange || edited.back() != copies[i].bytes;
        }
        // A track with nothing to write is neither opened nor locked.
        if (!anyChange) continue;

        const std::unique_ptr<CImageFile> file = view.open ? view.open(t, false) : nullptr;
        // Copies the changes would leave as they are stay Unchanged, even when the file cannot be
        // opened or locked.
        auto failAll = [&](CopyWriteOutcome outcome, int osError) {
            for (std::size_t k = 0; k < mine.size(); ++k)
                if (edited[k] != copies[mine[k]].bytes) out[mine[k]] = {outcome, false, osError};
        };
        if (!file) {
            failAll(CopyWriteOutcome::Failed, 0);
            continue;
        }
        const LockStatus lock = file->LockForWrite(lockTimeoutMs);
        // Unsupported passes on purpose: the write then goes ahead without a lock.
        if (lock == LockStatus::Busy || lock == LockStatus::Failed) {
            failAll(lock == LockStatus::Busy ? CopyWriteOutcome::Busy : CopyWriteOutcome::Failed,
                    file->LastOsError());
            continue;
        }
        bool wrote = false;
        for (std::size_t k = 0; k < mine.size(); ++k) {
            const HeaderCopy& c = copies[mine[k]];
            CopyWrite& w = out[mine[k]];
            if (edited[k] == c.bytes) continue;
            std::array<unsigned char, CBootHeader::kHeaderSize> now{};
            std::size_t got = 0;
            // Compares the file as it is now with what the search read, after taking the lock, so
            // that an edit built on old bytes does not overwrite someone else's newer ones.
            if (file->ReadAt(c.offset, now.data(), c.bytesInFile, got) != ReadStatus::Ok ||
                got != c.bytesInFile ||
                !std::equal(now.begin(), now.begin() + std::ptrdiff_t(got), c.bytes.begin())) {
                w.outcome = CopyWriteOutcome::Stale;
                continue;
            }
            const SectorGeometry g = GeometryOf(c.layout);
            std::array<unsigned char, 2352> sector{};
            const std::int64_t start = c.offset - std::int64_t(g.dataOffset);
            // Judged before the edit, since the edit itself breaks the EDC. Re-encoding a sector
            // that already failed would give damaged data a matching EDC and hide the damage.
            const bool sealed =
                IsRaw(c.layout) &&
                file->ReadAt(start, sector.data(), g.sectorSize, got) == ReadStatus::Ok &&
                got == g.sectorSize && EdcMatches(c.layout, sector.data());
            bool ok = false;
            if (sealed) {
                // The header is patched in first, as EDC/ECC are computed over it. The sector then
                // goes out in one WriteAt, data and seal together.
                std::memcpy(sector.data() + g.dataOffset, edited[k].data(), c.bytesInFile);
                EncodeSector(c.layout, sector.data());
                ok = file->WriteAt(start, sector.data(), g.sectorSize);
                w.resealed = ok;
            } else {
                // Limited to the bytes the file had, because WriteAt refuses to grow it.
                ok = file->WriteAt(c.offset, edited[k].data(), c.bytesInFile);
            }
            w.outcome = ok ? CopyWriteOutcome::Written : CopyWriteOutcome::Failed;
            if (!ok) w.osError = file->LastOsError();
            wrote = wrote || ok;
        }
        // Without a commit the writes may not last, so copies already marked Written are turned
        // into Failed; Stale and Unchanged ones keep their outcome.
        if (wrote && !file->Commit())
            for (std::size_t k = 0; k < mine.size(); ++k)
                if (out[mine[k]].outcome == CopyWriteOutcome::Written)
                    out[mine[k]] = {CopyWriteOutcome::Failed, false, file->LastOsError()};
        // Released after the commit, so that others honouring the lock do not get in before it.
        if (lock == LockStatus::Locked) file->Unlock();
    }
    return out;
}
