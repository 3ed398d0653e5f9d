// Writing edits back. A compressed map implies each stored hunk's offset from the ones
// before it, so a changed hunk moves every stored hunk into a new run; an uncompressed map
// gives each hunk a slot of its own, so only changed hunks move. Either way the new bytes
// and map go where the current header references nothing, are made durable, and only then
// does one header write switch to them.
#include <algorithm>
#include <cstring>
#include <future>

#include "ChdFile.h"
#include "codecs/Crc.h"
#include "codecs/Sha1.h"

namespace {

constexpr std::uint32_t kHashBatch = 16;       // hunks decoded per round, half on each thread
constexpr std::size_t kCopyChunk = 1u << 20;  // bytes per read and write when moving hunks

std::uint64_t AlignUp(std::uint64_t v, std::uint64_t align) { return (v + align - 1) / align * align; }

struct Span {
    std::uint64_t begin, end;
};

void Merge(std::vector<Span>& spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
        if (s.end <= s.begin) continue;
        if (!merged.empty() && s.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, s.end);
        else
            merged.push_back(s);
    }
    spans = std::move(merged);
}

// First place of size bytes at a multiple of align that no span covers.
std::uint64_t Allocate(const std::vector<Span>& used, std::uint64_t size, std::uint64_t align) {
    std::uint64_t cursor = 0;
    for (const Span& s : used) {
        const std::uint64_t start = AlignUp(cursor, align);
        if (start + size <= s.begin) return start;
        cursor = std::max(cursor, s.end);
    }
    return AlignUp(cursor, align);
}

std::uint64_t EndOf(const std::vector<Span>& used) { return used.empty() ? 0 : used.back().end; }

}  // namespace

std::vector<CChdFile::Range> CChdFile::UsedRanges(const std::vector<ChdHunk>& hunks,
                                                  std::uint64_t mapOffset,
                                                  std::uint64_t mapSize) const {
    std::vector<Span> spans{{0, ChdHeader::kSize}, {mapOffset, mapOffset + mapSize}};
    for (const ChdMetaEntry& e : m_disc.entries)
        spans.push_back({e.offset, e.offset + ChdDisc::kMetaHeaderSize + e.length});
    for (const ChdHunk& h : hunks)
        if (h.Stored()) spans.push_back({h.offset, h.offset + h.length});
    Merge(spans);
    std::vector<Range> out;
    for (const Span& s : spans) out.push_back({s.begin, s.end});
    return out;
}

bool CChdFile::HashContent(ChdCommitProgress* progress, ChdHeader::Sha1& raw) {
    const std::uint32_t hb = m_header.hunkBytes, count = m_header.HunkCount();
    if (progress) progress->total = std::int64_t(m_header.logicalBytes), progress->done = 0;
    std::vector<std::vector<std::uint8_t>> buffers(kHashBatch, std::vector<std::uint8_t>(hb));
    Codecs second = MakeCodecs();
    CSha1 sha;
    std::string whyA, whyB;
    for (std::uint32_t first = 0; first < count; first += kHashBatch) {
        const std::uint32_t n = std::min(kHashBatch, count - first);
        auto decode = [&, first, n](std::uint32_t parity, Codecs& codecs, std::string& why) {
            for (std::uint32_t k = parity; k < n; k += 2) {
                if (auto e = m_edits.find(first + k); e != m_edits.end()) {
                    std::memcpy(buffers[k].data(), e->second.data(), hb);
                } else if (!DecodeHunk(first + k, buffers[k].data(), codecs, why)) {
                    return false;
                }
            }
            return true;
        };
        auto odd = std::async(std::launch::async, [&] { return decode(1, second, whyB); });
        const bool evenOk = decode(0, m_codecs, whyA);
        const bool oddOk = odd.get();
        if (!evenOk || !oddOk) return Fail(evenOk ? whyB : whyA, m_io.LastError());
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint64_t at = std::uint64_t(first + k) * hb;
            sha.Update(buffers[k].data(), std::size_t(std::min<std::uint64_t>(hb, m_header.logicalBytes - at)));
        }
        if (progress)
            progress->done = std::int64_t(std::min<std::uint64_t>(m_header.logicalBytes,
                                                                  std::uint64_t(first + n) * hb));
    }
    raw = sha.Final();
    return true;
}

bool CChdFile::Commit(ChdCommitProgress* progress) {
    if (m_edits.empty()) return true;
    if (ReadOnly()) return Fail("the CHD was opened read-only");
    const std::int64_t before = m_io.Size();
    ChdHeader next = m_header;
    // chdman leaves both hashes empty in uncompressed files; those stay so.
    const bool hashed = m_header.Compressed() ||
                        std::any_of(m_header.rawSha1.begin(), m_header.rawSha1.end(),
                                    [](std::uint8_t b) { return b != 0; });
    if (hashed) {
        if (!HashContent(progress, next.rawSha1)) return false;
        CSha1 overall;
        overall.Update(next.rawSha1.data(), next.rawSha1.size());
        overall.Update(m_disc.metaHashes.data(), m_disc.metaHashes.size());
        next.sha1 = overall.Final();
    }
    const bool ok = m_header.Compressed() ? CommitCompressed(next, false) : CommitUncompressed(next);
    if (!ok) return false;
    m_edits.clear();
    m_cache.clear();
    // The new run went where there was room; when the old one's place now holds it, it moves
    // back so that the file does not keep two runs' worth of space.
    if (m_header.Compressed()) CommitCompressed(m_header, true);
    m_growth = m_io.Size() - before;
    return true;
}

bool CChdFile::CommitCompressed(const ChdHeader& nextHeader, bool compact) {
    const std::vector<ChdHunk>& old = m_hunks;
    const std::uint32_t hb = m_header.hunkBytes;
    std::vector<ChdHunk> hunks = old;
    std::vector<const std::vector<std::uint8_t>*> fromMemory(old.size(), nullptr);
    std::vector<std::uint64_t> fromFile(old.size(), 0);
    for (std::size_t h = 0; h < old.size(); ++h) fromFile[h] = old[h].offset;
    std::map<std::uint32_t, std::vector<std::uint8_t>> packed;

    if (!compact) {
        // A copy whose chain passes through a changed hunk becomes a stored hunk with the
        // bytes the chain ends on.
        for (std::uint32_t h = 0; h < old.size(); ++h) {
            if (old[h].type != ChdHunk::kSelf || m_edits.count(h)) continue;
            std::uint32_t t = h;
            bool touched = false;
            for (int depth = 0; depth < 16 && old[t].type == ChdHunk::kSelf; ++depth) {
                t = std::uint32_t(old[t].offset);
                touched = touched || m_edits.count(t) != 0;
            }
            if (!old[t].Stored()) return Fail("the CHD hunk map is damaged: its copies loop");
            if (touched) hunks[h] = old[t], fromFile[h] = old[t].offset;
        }
        for (const auto& [h, content] : m_edits) {
            std::vector<std::uint8_t> best(content);
            std::uint8_t type = ChdHunk::kNone;
            for (std::uint8_t i = 0; i < 4; ++i) {
                std::vector<std::uint8_t> out;
                if (m_codecs[i] && m_codecs[i]->Compress(content.data(), hb, out) == CodecStatus::Ok &&
                    out.size() < best.size())
                    best = std::move(out), type = i;
            }
            hunks[h].type = type;
            hunks[h].length = std::uint32_t(best.size());
            hunks[h].crc = Crc16(content.data(), hb);
            packed[h] = std::move(best);
            fromMemory[h] = &packed[h];
        }
    }

    std::uint64_t runSize = 0, firstStored = ~std::uint64_t(0);
    for (std::size_t h = 0; h < old.size(); ++h) {
        if (hunks[h].Stored()) runSize += hunks[h].length;
        if (old[h].Stored()) firstStored = std::min(firstStored, old[h].offset);
    }
    std::vector<Range> usedRanges = UsedRanges(old, m_header.mapOffset, m_mapSize);
    std::vector<Span> used;
    for (const Range& r : usedRanges) used.push_back({r.begin, r.end});
    // Run and map go in one block: a map left behind at the end would keep the file long.
    // The map's size does not depend on where the run lies.
    auto place = [&](std::uint64_t at) {
        for (ChdHunk& e : hunks)
            if (e.Stored()) e.offset = at, at += e.length;
        return EncodeCompressedMap(hunks, hb, m_header.unitBytes);
    };
    const std::uint64_t mapSize = place(ChdHeader::kSize).size();
    // Once the header has switched, the next step moves the run back into the place the old
    // run and map leave. A run that grew (an edited hunk that packs worse, a longer map) would
    // not fit there by a few bytes and the file would stay twice its size: so much room is
    // left free before the new run, next to that place.
    std::uint64_t oldRunSize = 0;
    for (const ChdHunk& h : old)
        if (h.Stored()) oldRunSize += h.length;
    const std::uint64_t grew =
        compact ? 0 : std::max<std::uint64_t>(runSize + mapSize, oldRunSize + m_mapSize) -
                          (oldRunSize + m_mapSize);
    const std::uint64_t runAt = Allocate(used, grew + runSize + mapSize, 1) + grew;
    if (compact && runAt >= firstStored) return true;
    const std::vector<std::uint8_t> map = place(runAt);
    if (map.empty() || map.size() != mapSize) return Fail("the new hunk map could not be built");
    const std::uint64_t mapAt = runAt + runSize;
    if (compact) {
        // Worth it only when the file ends up shorter.
        std::vector<Span> after{{runAt, mapAt + map.size()}, {0, ChdHeader::kSize}};
        for (const ChdMetaEntry& e : m_disc.entries)
            after.push_back({e.offset, e.offset + ChdDisc::kMetaHeaderSize + e.length});
        Merge(after);
        if (EndOf(after) >= std::uint64_t(m_io.Size())) return true;
    }

    // The run, in large writes.
    std::vector<std::uint8_t> out;
    std::uint64_t outAt = runAt;
    auto flush = [&]() {
        if (out.empty()) return true;
        if (!m_io.Write(std::int64_t(outAt), out.data(), out.size())) return false;
        outAt += out.size();
        out.clear();
        return true;
    };
    for (std::size_t h = 0; h < hunks.size(); ++h) {
        if (!hunks[h].Stored()) continue;
        if (fromMemory[h]) {
            out.insert(out.end(), fromMemory[h]->begin(), fromMemory[h]->end());
        } else {
            for (std::uint64_t done = 0; done < hunks[h].length;) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(kCopyChunk, hunks[h].length - done));
                const std::size_t base = out.size();
                out.resize(base + n);
                if (!m_io.ReadExact(std::int64_t(fromFile[h] + done), out.data() + base, n))
                    return Fail("hunk " + std::to_string(h) + " cannot be read", m_io.LastError());
                done += n;
                if (out.size() >= kCopyChunk && !flush())
                    return Fail("cannot write the CHD file", m_io.LastError());
            }
        }
        if (out.size() >= kCopyChunk && !flush()) return Fail("cannot write the CHD file", m_io.LastError());
    }
    if (!flush() || !m_io.Sync() || !m_io.Write(std::int64_t(mapAt), map.data(), map.size()) ||
        !m_io.Sync())
        return Fail("cannot write the CHD file", m_io.LastError());
    ChdHeader next = nextHeader;
    next.mapOffset = mapAt;
    return Switch(next, std::move(hunks), map.size());
}

bool CChdFile::CommitUncompressed(const ChdHeader& nextHeader) {
    const std::uint32_t hb = m_header.hunkBytes;
    std::vector<ChdHunk> hunks = m_hunks;
    std::vector<Span> used;
    for (const Range& r : UsedRanges(m_hunks, m_header.mapOffset, m_mapSize)) used.push_back({r.begin, r.end});
    // The map first: its size never changes, so the place the last map left fits it again.
    const std::uint64_t mapAt = Allocate(used, m_mapSize, 1);
    used.push_back({mapAt, mapAt + m_mapSize});
    Merge(used);
    for (const auto& [h, content] : m_edits) {
        const std::uint64_t slot = Allocate(used, hb, hb);
        if (slot / hb > 0xFFFFFFFFull) return Fail("the CHD file has grown past what its map can address");
        if (!m_io.Write(std::int64_t(slot), content.data(), hb))
            return Fail("cannot write the CHD file", m_io.LastError());
        hunks[h] = ChdHunk{ChdHunk::kNone, hb, slot, 0};
        used.push_back({slot, slot + hb});
        Merge(used);
    }
    const std::vector<std::uint8_t> map = EncodeRawMap(hunks, hb);
    if (map.size() != m_mapSize) return Fail("the new hunk map could not be built");
    if (!m_io.Sync() || !m_io.Write(std::int64_t(mapAt), map.data(), map.size()) || !m_io.Sync())
        return Fail("cannot write the CHD file", m_io.LastError());
    ChdHeader next = nextHeader;
    next.mapOffset = mapAt;
    return Switch(next, std::move(hunks), map.size());
}

bool CChdFile::Switch(ChdHeader next, std::vector<ChdHunk> hunks, std::uint64_t mapSize) {
    const auto bytes = next.Bytes();
    if (!m_io.Write(0, bytes.data(), bytes.size()) || !m_io.Sync())
        return Fail("cannot write the CHD header", m_io.LastError());
    m_header = next;
    m_hunks = std::move(hunks);
    m_mapSize = mapSize;
    // What lies past the new state's last byte is no longer referenced.
    const std::vector<Range> used = UsedRanges(m_hunks, m_header.mapOffset, m_mapSize);
    const std::uint64_t end = used.empty() ? 0 : used.back().end;
    if (std::int64_t(end) < m_io.Size()) m_io.Truncate(std::int64_t(end));
    return true;
}
