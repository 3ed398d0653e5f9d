// One open CHD: its header, map and tracks, hunks decoded on demand (a few kept), edits held
// by hunk until Commit writes them as a new state beside the current one.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChdFormat.h"
#include "ChdHeader.h"
#include "ChdIo.h"
#include "ChdMap.h"
#include "ChdTracks.h"
#include "codecs/Codec.h"

class CChdFile {
public:
    struct OpenResult {
        ContainerStatus status = ContainerStatus::Unopenable;
        std::string message;
        int osError = 0;
        std::shared_ptr<CChdFile> file;
    };
    static OpenResult Open(const std::string& path, bool readOnly);

    const ChdHeader& Header() const { return m_header; }
    const std::vector<ChdHunk>& Hunks() const { return m_hunks; }
    const ChdDisc& Disc() const { return m_disc; }
    bool ReadOnly() const { return m_io.ReadOnly(); }

    // Bytes of the decoded stream with the edits so far.
    bool ReadLogical(std::uint64_t offset, std::uint8_t* buffer, std::size_t size);
    bool WriteLogical(std::uint64_t offset, const std::uint8_t* buffer, std::size_t size);
    bool Commit(ChdCommitProgress* progress);
    bool HasEdits() const { return !m_edits.empty(); }

    LockStatus Lock(int timeoutMs) { return m_io.Lock(timeoutMs); }
    void Unlock() { m_io.Unlock(); }
    int LastOsError() const { return m_osError; }
    const std::string& LastMessage() const { return m_message; }
    void SetWriteBudget(long writes) { m_io.SetWriteBudget(writes); }
    // Bytes the last Commit added to the file (negative when it shrank).
    std::int64_t LastGrowth() const { return m_growth; }

private:
    using Codecs = std::array<std::unique_ptr<CHunkCodec>, 4>;
    struct Range {
        std::uint64_t begin, end;
    };

    CChdFile() = default;
    Codecs MakeCodecs() const;
    // One hunk's content as the file holds it now (edits not applied). Thread-safe.
    bool DecodeHunk(std::uint32_t hunk, std::uint8_t* dest, Codecs& codecs, std::string& why);
    // The content with the edits, through the cache.
    const std::uint8_t* Content(std::uint32_t hunk);
    bool Fail(std::string message, int osError = 0);

    // Commit's parts (ChdCommit.cpp).
    bool HashContent(ChdCommitProgress* progress, ChdHeader::Sha1& raw);
    std::vector<Range> UsedRanges(const std::vector<ChdHunk>& hunks, std::uint64_t mapOffset,
                                  std::uint64_t mapSize) const;
    bool CommitCompressed(const ChdHeader& next, bool compact);
    bool CommitUncompressed(const ChdHeader& next);
    bool Switch(ChdHeader next, std::vector<ChdHunk> hunks, std::uint64_t mapSize);

    CChdIo m_io;
    ChdHeader m_header;
    std::vector<ChdHunk> m_hunks;
    std::uint64_t m_mapSize = 0;
    ChdDisc m_disc;
    Codecs m_codecs;
    std::map<std::uint32_t, std::vector<std::uint8_t>> m_edits;
    std::list<std::pair<std::uint32_t, std::vector<std::uint8_t>>> m_cache;  // most recent first
    std::string m_message;
    int m_osError = 0;
    std::int64_t m_growth = 0;
};
