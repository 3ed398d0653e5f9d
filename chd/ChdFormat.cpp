/*
 * Presents a CHD through the container interfaces: a path is claimed by its extension, opened into
 * a container that lists the tracks, and each track is handed out as a flat image. The container
 * and its images share one CChdFile, so an image can outlive the container, and edits made through
 * one image are seen by the others. An image works sector by sector, because neighbouring sectors
 * of a track start a whole frame apart in the decoded stream.
 */
#include "ChdFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ChdFile.h"

namespace {

// One track as a flat image: each sector's bytes as the track's .bin holds them, taken from
// the start of its frame; audio comes back little-endian.
class CTrackImage final : public CChdTrackImage {
public:
    CTrackImage(std::shared_ptr<CChdFile> file, const ChdTrackLayout& track)
        : m_file(std::move(file)), m_track(track) {}

    // Counts only the sector bytes of each frame: 10 frames with 2352-byte sectors give 23520.
    std::int64_t Size() override {
        return std::int64_t(m_track.frames) * std::int64_t(m_track.info.sectorSize);
    }

    // A read that runs past the end is cut short and still returns Ok, so callers must look at
    // got. At or beyond the end got is 0. After an error it counts the bytes delivered before the
    // failing piece.
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        if (offset < 0) return Fail("a read before the start of the track"), ReadStatus::Error;
        const std::int64_t end = std::min<std::int64_t>(Size(), offset + std::int64_t(size));
        while (offset < end) {
            const std::size_t n = Piece(offset, end);
            if (!Transfer(offset, buffer + got, n, false)) return ReadStatus::Error;
            offset += std::int64_t(n), got += n;
        }
        return ReadStatus::Ok;
    }

    // Unlike a read, a write that would pass the end is refused before a byte is changed. If a
    // later piece fails, the earlier ones remain as edits.
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        if (offset < 0 || offset + std::int64_t(size) > Size())
            return Fail("a write outside the track");
        const std::int64_t end = offset + std::int64_t(size);
        std::size_t done = 0;
        while (offset < end) {
            const std::size_t n = Piece(offset, end);
            // The cast is only for the shared signature: when writing, Transfer reads from data
            // and does not change it.
            if (!Transfer(offset, const_cast<unsigned char*>(buffer) + done, n, true)) return false;
            offset += std::int64_t(n), done += n;
        }
        return true;
    }

    // Commits the shared file, so edits made through other track images go with it.
    bool Commit() override {
        m_message.clear();
        if (m_file->Commit(m_progress)) return true;
        return Fail(m_file->LastMessage(), m_file->LastOsError());
    }
    LockStatus LockForWrite(int timeoutMs) override { return m_file->Lock(timeoutMs); }
    void Unlock() override { m_file->Unlock(); }
    int LastOsError() const override { return m_osError; }

    // The pointer is kept and passed on at each Commit, so it must stay valid until replaced. Null
    // is the initial value.
    void SetCommitProgress(ChdCommitProgress* progress) override { m_progress = progress; }
    std::string LastMessage() const override { return m_message; }
    std::int64_t LastGrowth() const override { return m_file->LastGrowth(); }
    void SetWriteBudget(long writes) override { m_file->SetWriteBudget(writes); }

private:
    // Bytes from offset to the end of its sector or to end, whichever comes first.
    std::size_t Piece(std::int64_t offset, std::int64_t end) const {
        const std::int64_t sector = m_track.info.sectorSize;
        // With 2352-byte sectors, offset 2000 and end 5000, successive calls give 352, 2352 and
        // 296 bytes.
        return std::size_t(std::min(end, (offset / sector + 1) * sector) - offset);
    }

    // With firstFrame 100 and 2352-byte sectors, offset 5000 is byte 296 of sector 2, so it lies
    // 296 bytes into frame 102. The result holds only up to the end of that sector.
    std::uint64_t LogicalOf(std::int64_t offset) const {
        const std::uint64_t sector = std::uint64_t(offset) / m_track.info.sectorSize;
        return (m_track.firstFrame + sector) * ChdDisc::kFrameBytes +
               std::uint64_t(offset) % m_track.info.sectorSize;
    }

    // n bytes within one sector. Audio is swapped in whole pairs, so odd edges widen by one.
    bool Transfer(std::int64_t offset, unsigned char* data, std::size_t n, bool write) {
        if (!m_track.audio) {
            const bool ok = write ? m_file->WriteLogical(LogicalOf(offset), data, n)
                                  : m_file->ReadLogical(LogicalOf(offset), data, n);
            return ok || Fail(m_file->LastMessage(), m_file->LastOsError());
        }
        // Rounds the start down and the end up to even offsets: 4 bytes at offset 5 become the 6
        // bytes from 4 to 10.
        const std::int64_t first = offset & ~std::int64_t(1);
        const std::int64_t last = (offset + std::int64_t(n) + 1) & ~std::int64_t(1);
        std::vector<unsigned char> pairs(std::size_t(last - first));
        // Needed for writes too: at an odd edge, the neighbour byte in the pair must go back with
        // its present value.
        if (!m_file->ReadLogical(LogicalOf(first), pairs.data(), pairs.size()))
            return Fail(m_file->LastMessage(), m_file->LastOsError());
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) std::swap(pairs[i], pairs[i + 1]);
        // Skips the extra leading byte, if there is one.
        unsigned char* mine = pairs.data() + (offset - first);
        if (!write) {
            std::memcpy(data, mine, n);
            return true;
        }
        std::memcpy(mine, data, n);
        // Back to the byte order of the stream, which also restores the neighbour bytes.
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) std::swap(pairs[i], pairs[i + 1]);
        return m_file->WriteLogical(LogicalOf(first), pairs.data(), pairs.size()) ||
               Fail(m_file->LastMessage(), m_file->LastOsError());
    }

    // Each image keeps its own message and error, so a later failure through another image does
    // not replace them.
    bool Fail(std::string message, int osError = 0) {
        m_message = std::move(message);
        m_osError = osError;
        return false;
    }

    std::shared_ptr<CChdFile> m_file;
    ChdTrackLayout m_track;
    ChdCommitProgress* m_progress = nullptr;
    std::string m_message;
    int m_osError = 0;
};

class CChdContainer final : public CContainer {
public:
    explicit CChdContainer(std::shared_ptr<CChdFile> file) : m_file(std::move(file)) {
        // Keeps the order of Disc().tracks, so OpenTrack can check an index against one list and
        // use it in the other.
        for (const ChdTrackLayout& t : m_file->Disc().tracks) m_tracks.push_back(t.info);
    }
    const std::vector<ContainerTrack>& Tracks() const override { return m_tracks; }
    std::size_t BootTrack() const override { return m_file->Disc().bootTrack; }
    std::unique_ptr<CImageFile> OpenTrack(std::size_t index) override {
        if (index >= m_tracks.size()) return nullptr;
        return std::make_unique<CTrackImage>(m_file, m_file->Disc().tracks[index]);
    }

private:
    std::shared_ptr<CChdFile> m_file;
    std::vector<ContainerTrack> m_tracks;
};

class CChdFormat final : public CContainerFormat {
public:
    const char* Name() const override { return "CHD"; }
    // Looks at the name alone, in either case, so "GAME.CHD" is claimed. The length test keeps the
    // subtraction below from wrapping.
    bool Claims(const std::string& path) const override {
        if (path.size() < 4) return false;
        std::string ext = path.substr(path.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return ext == ".chd";
    }
    ContainerOpenResult Open(const std::string& path, bool readOnly) const override {
        CChdFile::OpenResult opened = CChdFile::Open(path, readOnly);
        ContainerOpenResult r;
        r.status = opened.status;
        r.message = std::move(opened.message);
        r.osError = opened.osError;
        // The file is set only on success, so a failed open returns no container.
        if (opened.file) r.container = std::make_unique<CChdContainer>(std::move(opened.file));
        return r;
    }
};

}  // namespace

const CContainerFormat& ChdFormat() {
    // Built on the first call and shared from then on; the format object holds no state.
    static const CChdFormat format;
    return format;
}
