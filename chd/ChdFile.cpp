/*
 * Opens a CHD and serves its decoded byte stream, keeping edits in memory as whole hunks. Opening
 * checks the header, the codecs, the tracks and then the hunk map, and hands out the file object
 * only when these pass. Reads and writes split their range at hunk boundaries. To find a hunk's
 * bytes they take its edit first, then a recently decoded copy, and decode from the file last.
 * After opening, failed reads and writes leave their message and OS error in the object.
 */
#include "ChdFile.h"

#include <algorithm>
#include <cstring>

#include "codecs/Crc.h"

namespace {
// A miss on a full cache gives up the least recently used hunk.
constexpr std::size_t kCachedHunks = 4;
// DecodeHunk looks at up to nine entries, so eight copies in a row still resolve if the ninth
// entry holds content. A longer chain is reported as a loop.
constexpr int kMaxSelfDepth = 8;
}  // namespace

CChdFile::OpenResult CChdFile::Open(const std::string& path, bool readOnly) {
    OpenResult r;
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<CChdFile> f(new CChdFile);
    // The status needs no setting here: OpenResult starts out as Unopenable.
    if (const int error = f->m_io.Open(path, readOnly)) {
        r.osError = error;
        r.message = "cannot open the CHD file";
        return r;
    }
    // r.file is still empty whenever this runs, so a failed open never exposes the half-filled
    // object, which is destroyed on return.
    auto fail = [&](ContainerStatus status, std::string message) {
        r.status = status;
        r.message = std::move(message);
        return r;
    };
    const std::int64_t size = f->m_io.Size();
    std::uint8_t raw[ChdHeader::kSize] = {};
    // A file shorter than the header is read as far as it goes, which lets ParseChdHeader tell a
    // foreign or older file from a truncated one. A negative size clamps to 0 here and is turned
    // away by the next test.
    const std::size_t got = std::size_t(std::clamp<std::int64_t>(size, 0, ChdHeader::kSize));
    if (size < 0 || !f->m_io.ReadExact(0, raw, got)) {
        r.osError = f->m_io.LastError();
        return fail(ContainerStatus::Unopenable, "cannot read the CHD file");
    }
    const ChdHeaderResult hr = ParseChdHeader(raw, got, size, f->m_header);
    if (hr.status != ContainerStatus::Ok) return fail(hr.status, hr.message);
    const ChdHeader& h = f->m_header;
    if (h.unitBytes != ChdDisc::kFrameBytes || h.hunkBytes % ChdDisc::kFrameBytes != 0)
        return fail(ContainerStatus::Unsupported, "this CHD holds no CD or GD-ROM image");
    // Must come before the hunk count is used to size the map buffer.
    if (h.HunkCount() > ChdMapLimits::kMaxHunks)
        return fail(ContainerStatus::Unsupported, "the CHD holds more hunks than this program reads");
    f->m_codecs = f->MakeCodecs();
    // A tag in the header with no codec object behind it means MakeHunkCodec could not supply one.
    // Refusing it now lets DecodeHunk use the slot without a null test.
    for (std::size_t i = 0; i < 4; ++i)
        if (h.compressors[i] != 0 && !f->m_codecs[i])
            return fail(ContainerStatus::Unsupported,
                        "the CHD is compressed with '" + TagName(h.compressors[i]) +
                            "', which this build cannot read: recompress it with 'chdman copy "
                            "-i in.chd -o out.chd -c cdlz,cdzl,cdfl'");

    // The tracks first: they bound the hunks the map may describe.
    auto read = [&](std::uint64_t at, void* buf, std::size_t n) {
        return f->m_io.ReadExact(std::int64_t(at), buf, n);
    };
    const ChdDiscResult dr =
        ReadChdDisc(read, std::uint64_t(size), h.metaOffset, h.logicalBytes / h.unitBytes, f->m_disc);
    if (dr.status != ContainerStatus::Ok) return fail(dr.status, dr.message);

    std::vector<std::uint8_t> map;
    if (h.Compressed()) {
        std::uint8_t head[ChdMapLimits::kCompressedHeaderSize];
        // ParseChdHeader has put mapOffset below the file size, so adding the small head size
        // cannot wrap.
        if (h.mapOffset + sizeof head > std::uint64_t(size) || !read(h.mapOffset, head, sizeof head))
            return fail(ContainerStatus::Damaged, "the CHD file is cut short: its hunk map is missing");
        // The head gives the size of the map. The map is then read again from mapOffset, so the
        // decoder gets the head as well.
        f->m_mapSize = CompressedMapSize(head);
        if (h.mapOffset + f->m_mapSize > std::uint64_t(size))
            return fail(ContainerStatus::Damaged, "the CHD file is cut short: its hunk map does not fit");
        map.resize(std::size_t(f->m_mapSize));
        if (!read(h.mapOffset, map.data(), map.size()))
            return fail(ContainerStatus::Damaged, "the CHD hunk map cannot be read");
        const ChdMapResult mr = DecodeCompressedMap(map.data(), map.size(), h.HunkCount(),
                                                    h.hunkBytes, h.unitBytes, f->m_hunks);
        if (mr.status != ContainerStatus::Ok) return fail(mr.status, mr.message);
    } else {
        // Widened before multiplying, so the product is not cut to 32 bits.
        f->m_mapSize = std::uint64_t(h.HunkCount()) * ChdMapLimits::kRawEntrySize;
        map.resize(std::size_t(f->m_mapSize));
        if (!read(h.mapOffset, map.data(), map.size()))
            return fail(ContainerStatus::Damaged, "the CHD hunk map cannot be read");
        const ChdMapResult mr = DecodeRawMap(map.data(), map.size(), h.HunkCount(), h.hunkBytes,
                                             std::uint64_t(size), f->m_hunks);
        if (mr.status != ContainerStatus::Ok) return fail(mr.status, mr.message);
    }
    // DecodeHunk uses entries without checking them again, so an entry that breaks one of these
    // rules has to be refused here.
    for (std::uint32_t i = 0; i < f->m_hunks.size(); ++i) {
        const ChdHunk& e = f->m_hunks[i];
        if (e.Stored() && e.offset + e.length > std::uint64_t(size))
            return fail(ContainerStatus::Damaged, "the CHD file is cut short: hunk " +
                                                      std::to_string(i) + " lies past its end");
        // For a copy, offset is a hunk number and not a file position.
        if (e.type == ChdHunk::kSelf && e.offset >= f->m_hunks.size())
            return fail(ContainerStatus::Damaged, "the CHD hunk map refers to a hunk it does not have");
        // DecodeHunk reads a full hunk for this type whatever the length says, so the range test
        // above holds only if both agree.
        if (e.type == ChdHunk::kNone && e.length != h.hunkBytes)
            return fail(ContainerStatus::Damaged, "the CHD hunk map is damaged");
        // The type doubles as the index into compressors. With two codecs listed, an entry of type
        // 2 finds an empty slot and is refused. The length limit also bounds the buffer DecodeHunk
        // allocates.
        if (e.type <= ChdHunk::kCodec3 && (h.compressors[e.type] == 0 || e.length > h.hunkBytes))
            return fail(ContainerStatus::Damaged, "the CHD hunk map is damaged: a hunk names no codec");
        if (e.type == ChdHunk::kParent)
            return fail(ContainerStatus::Unsupported,
                        "this CHD stores only its differences to a parent CHD: make a standalone "
                        "copy with 'chdman copy -i in.chd -ip parent.chd -o out.chd'");
    }
    r.status = ContainerStatus::Ok;
    r.file = std::move(f);
    return r;
}

// Builds a new set on each call. DecodeHunk takes the set as a parameter, so a caller can decode
// with its own instead of sharing m_codecs.
CChdFile::Codecs CChdFile::MakeCodecs() const {
    Codecs codecs;
    for (std::size_t i = 0; i < 4; ++i)
        if (m_header.compressors[i] != 0)
            codecs[i] = MakeHunkCodec(m_header.compressors[i], m_header.hunkBytes);
    return codecs;
}

// dest must hold hunkBytes, and hunk must be below the map's size. The reason for a failure goes
// to why, leaving the caller to record it; dest may then be partly written.
bool CChdFile::DecodeHunk(std::uint32_t hunk, std::uint8_t* dest, Codecs& codecs, std::string& why) {
    const std::uint32_t hb = m_header.hunkBytes;
    for (int depth = 0; depth <= kMaxSelfDepth; ++depth) {
        const ChdHunk& e = m_hunks[hunk];
        switch (e.type) {
            case ChdHunk::kZero:
                std::memset(dest, 0, hb);
                return true;
            case ChdHunk::kSelf:
                // The loop goes on with the hunk copied from: if hunk 9 is a copy of 3, then entry
                // 3 supplies the data, the CRC and the number in messages.
                hunk = std::uint32_t(e.offset);
                continue;
            case ChdHunk::kNone:
                if (!m_io.ReadExact(std::int64_t(e.offset), dest, hb)) {
                    why = "hunk " + std::to_string(hunk) + " cannot be read";
                    return false;
                }
                // Leaves only the switch, so a hunk stored as it is still reaches the CRC check
                // below.
                break;
            case ChdHunk::kParent:
                why = "hunk " + std::to_string(hunk) + " is in the parent CHD";
                return false;
            default: {
                std::vector<std::uint8_t> packed(e.length);
                if (!m_io.ReadExact(std::int64_t(e.offset), packed.data(), packed.size())) {
                    why = "hunk " + std::to_string(hunk) + " cannot be read";
                    return false;
                }
                const CodecStatus s = codecs[e.type]->Decompress(packed.data(), packed.size(), dest, hb);
                if (s != CodecStatus::Ok) {
                    why = "the CHD is damaged: hunk " + std::to_string(hunk) + " does not decompress";
                    return false;
                }
            }
        }
        // Uncompressed maps carry no CRCs.
        if (m_header.Compressed() && Crc16(dest, hb) != e.crc) {
            why = "the CHD is damaged: hunk " + std::to_string(hunk) + " fails its CRC";
            return false;
        }
        return true;
    }
    why = "the CHD hunk map is damaged: its copies refer to each other in a loop";
    return false;
}

bool CChdFile::Fail(std::string message, int osError) {
    m_message = std::move(message);
    m_osError = osError;
    return false;
}

// The pointer is good until the hunk is evicted or dropped from the cache, so use it before asking
// for another hunk.
const std::uint8_t* CChdFile::Content(std::uint32_t hunk) {
    if (auto edit = m_edits.find(hunk); edit != m_edits.end()) return edit->second.data();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first != hunk) continue;
        // Splicing relinks the node without copying the hunk.
        m_cache.splice(m_cache.begin(), m_cache, it);
        return m_cache.front().second.data();
    }
    std::vector<std::uint8_t> buffer;
    // Reuses the evicted hunk's memory. If decoding then fails, the cache is simply one entry
    // shorter, and the bad content is not kept.
    if (m_cache.size() >= kCachedHunks) {
        buffer = std::move(m_cache.back().second);
        m_cache.pop_back();
    }
    buffer.resize(m_header.hunkBytes);
    std::string why;
    if (!DecodeHunk(hunk, buffer.data(), m_codecs, why)) {
        Fail(why, m_io.LastError());
        return nullptr;
    }
    m_cache.emplace_front(hunk, std::move(buffer));
    return m_cache.front().second.data();
}

// The caller keeps the range inside the stream. With hunks of 100 bytes, reading 30 bytes at 290
// takes 10 from hunk 2 at 90, then 20 from hunk 3 at 0. On failure the earlier pieces are already
// in buffer.
bool CChdFile::ReadLogical(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    const std::uint32_t hb = m_header.hunkBytes;
    while (size > 0) {
        const std::uint32_t hunk = std::uint32_t(offset / hb);
        const std::size_t at = std::size_t(offset % hb);
        const std::size_t n = std::min<std::size_t>(size, hb - at);
        const std::uint8_t* content = Content(hunk);
        if (!content) return false;
        std::memcpy(buffer, content + at, n);
        buffer += n, offset += n, size -= n;
    }
    return true;
}

// If a later hunk fails to decode, the edits made to earlier hunks stay.
bool CChdFile::WriteLogical(std::uint64_t offset, const std::uint8_t* buffer, std::size_t size) {
    if (ReadOnly()) return Fail("the CHD was opened read-only");
    const std::uint32_t hb = m_header.hunkBytes;
    while (size > 0) {
        const std::uint32_t hunk = std::uint32_t(offset / hb);
        const std::size_t at = std::size_t(offset % hb);
        const std::size_t n = std::min<std::size_t>(size, hb - at);
        auto edit = m_edits.find(hunk);
        if (edit == m_edits.end()) {
            const std::uint8_t* content = Content(hunk);
            if (!content) return false;
            // Bytes written as they are change no hunk.
            if (std::memcmp(content + at, buffer, n) == 0) {
                buffer += n, offset += n, size -= n;
                continue;
            }
            // Copy before the removal below: content may point into the cache entry that is about
            // to go.
            edit = m_edits.emplace(hunk, std::vector<std::uint8_t>(content, content + hb)).first;
            m_cache.remove_if([&](const auto& c) { return c.first == hunk; });
        }
        std::memcpy(edit->second.data() + at, buffer, n);
        buffer += n, offset += n, size -= n;
    }
    return true;
}
