/*
 * Reads the metadata chain of a CHD and turns its track records into a disc layout. ReadChdDisc
 * follows the chain through the read callback, collects entries, hashes and parsed track records,
 * and then walks the records in track order to assign frames in the CHD and addresses on the disc.
 * ParseTrackRecord handles the text of a single record. Two positions advance side by side in that
 * walk: the frame in the CHD, which includes padding, and the disc address, which follows the gap
 * rules. The output is filled along the way, so a failed call can leave it partly filled.
 */
#include "ChdTracks.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "ChdHeader.h"
#include "codecs/Sha1.h"

namespace {

// Packs four characters with the first one highest, as a big-endian read does, so tags compare
// directly with what ReadBe returns. The casts to uint8_t stop a negative char from spreading its
// sign bits.
constexpr std::uint32_t Tag(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}
constexpr std::uint32_t kTrackTag = Tag("CHTR"), kTrack2Tag = Tag("CHT2"),
                        kGdTrackTag = Tag("CHGD"), kOldCdTag = Tag("CHCD");
constexpr std::size_t kMaxEntries = 4096;
constexpr std::uint32_t kMaxTrackRecord = 1024;
constexpr int kMaxTracks = 99;

struct TrackType {
    const char* name;
    std::uint32_t sectorSize;
};
constexpr TrackType kTrackTypes[] = {
    {"MODE1", 2048},       {"MODE1_RAW", 2352},      {"MODE2", 2336},
    {"MODE2_FORM1", 2048}, {"MODE2_FORM2", 2324},    {"MODE2_FORM_MIX", 2336},
    {"MODE2_RAW", 2352},   {"AUDIO", 2352},
};

// Names must match exactly; 0 means an unknown type, which the caller reports as unsupported.
std::uint32_t SectorSizeOf(const std::string& type) {
    for (const auto& t : kTrackTypes)
        if (type == t.name) return t.sectorSize;
    return 0;
}

ChdDiscResult Damaged(std::string what) {
    return {ContainerStatus::Damaged, "the CHD metadata is damaged: " + std::move(what)};
}

}  // namespace

// Reads text such as "TRACK:1 TYPE:MODE1_RAW FRAMES:300 PAD:0". TRACK, TYPE and FRAMES are
// required. Unknown keys are passed over, and a repeated key keeps its last value.
bool ParseTrackRecord(const std::string& text, ChdTrackRecord& out) {
    out = ChdTrackRecord{};
    bool haveTrack = false, haveType = false, haveFrames = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without another space find returns npos, which min turns into the end of the text; the
        // next start then lies past it and ends the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string field = text.substr(at, end - at);
        at = end + 1;
        // Skips doubled spaces and a terminating zero that follows a trailing space.
        if (field.empty() || field == std::string(1, '\0')) continue;
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos) return false;
        const std::string key = field.substr(0, colon);
        std::string value = field.substr(colon + 1);
        while (!value.empty() && value.back() == '\0') value.pop_back();
        auto number = [&](std::int64_t& n) {
            // Nine digits stay below a billion, so neither the sum here nor the later frame sums
            // can overflow. Signs are refused as non-digits.
            if (value.empty() || value.size() > 9) return false;
            n = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return false;
                n = n * 10 + (c - '0');
            }
            return true;
        };
        std::int64_t n = 0;
        if (key == "TRACK") {
            if (!number(n) || n < 1 || n > kMaxTracks) return false;
            out.track = int(n), haveTrack = true;
        } else if (key == "TYPE") {
            out.type = value, haveType = true;
        } else if (key == "SUBTYPE") {
            out.subtype = value;
        } else if (key == "PGTYPE") {
            out.pgtype = value;
        } else if (key == "FRAMES") {
            if (!number(out.frames)) return false;
            haveFrames = true;
        } else if (key == "PAD") {
            if (!number(out.pad)) return false;
        } else if (key == "PREGAP") {
            if (!number(out.pregap)) return false;
        } else if (key == "POSTGAP") {
            if (!number(out.postgap)) return false;
        }
    }
    // Padding above the frame count would make the difference taken in ReadChdDisc negative before
    // its cast to unsigned.
    return haveTrack && haveType && haveFrames && out.pad <= out.frames;
}

ChdDiscResult ReadChdDisc(const ChdReadFn& read, std::uint64_t fileSize, std::uint64_t metaOffset,
                          std::uint64_t totalFrames, ChdDisc& out) {
    out = ChdDisc{};
    std::set<std::uint64_t> seen;
    std::vector<ChdTrackRecord> records;
    std::vector<std::array<std::uint8_t, 24>> hashes;
    // Offset 0 ends the chain. A metaOffset of 0 therefore yields no records and is reported as
    // holding no tracks.
    for (std::uint64_t at = metaOffset; at != 0;) {
        // An offset seen twice means a cycle; the entry limit also stops a chain that is merely
        // endless in practice.
        if (out.entries.size() >= kMaxEntries || !seen.insert(at).second)
            return Damaged("its chain loops");
        std::uint8_t h[ChdDisc::kMetaHeaderSize];
        if (at + sizeof h > fileSize || !read(at, h, sizeof h))
            return Damaged("an entry lies past the end of the file");
        ChdMetaEntry e;
        e.tag = std::uint32_t(ReadBe(h, 4));
        e.flags = h[4];
        e.length = std::uint32_t(ReadBe(h + 5, 3));
        e.offset = at;
        const std::uint64_t next = ReadBe(h + 8, 8);
        const std::uint64_t data = at + sizeof h;
        if (data + e.length > fileSize) return Damaged("an entry lies past the end of the file");
        const bool track = e.tag == kTrackTag || e.tag == kTrack2Tag || e.tag == kGdTrackTag;
        if (e.tag == kOldCdTag)
            return {ContainerStatus::Unsupported,
                    "this CHD keeps its tracks in an old binary form: convert it with 'chdman "
                    "copy -i in.chd -o out.chd'"};
        // Other entries are listed without reading their data.
        if (track || (e.flags & ChdDisc::kMetaChecksummed)) {
            // The length has 24 bits, so an entry may approach 16 MiB; it is hashed in pieces of
            // at most 1 MiB.
            std::vector<std::uint8_t> bytes(std::min<std::uint32_t>(e.length, 1u << 20));
            CSha1 sha;
            for (std::uint64_t done = 0; done < e.length;) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes.size(), e.length - done));
                if (!read(data + done, bytes.data(), n)) return Damaged("an entry cannot be read");
                sha.Update(bytes.data(), n);
                // The length limit is far below the piece size, so an accepted track record is
                // complete in the first piece.
                if (track && done == 0) {
                    if (e.length > kMaxTrackRecord) return Damaged("a track record is too long");
                    ChdTrackRecord r;
                    if (!ParseTrackRecord(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)), r))
                        return Damaged("a track record does not read");
                    if (e.tag == kGdTrackTag) out.gdrom = true;
                    records.push_back(r);
                }
                done += n;
            }
            if (e.flags & ChdDisc::kMetaChecksummed) {
                // The tag takes 4 bytes and the SHA-1 the other 20.
                std::array<std::uint8_t, 24> item{};
                WriteBe(item.data(), e.tag, 4);
                const auto digest = sha.Final();
                std::copy(digest.begin(), digest.end(), item.begin() + 4);
                hashes.push_back(item);
            }
        }
        out.entries.push_back(e);
        at = next;
    }
    // Sorting by bytes makes the joined hashes independent of the order of the chain.
    std::sort(hashes.begin(), hashes.end());
    for (const auto& item : hashes) out.metaHashes.insert(out.metaHashes.end(), item.begin(), item.end());

    if (records.empty())
        return {ContainerStatus::Unsupported, "this CHD holds no CD or GD-ROM tracks"};
    std::sort(records.begin(), records.end(),
              [](const ChdTrackRecord& a, const ChdTrackRecord& b) { return a.track < b.track; });
    std::uint64_t chdFrame = 0;
    std::int64_t lba = 0;
    bool bootFound = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ChdTrackRecord& r = records[i];
        // After the sort this catches gaps and duplicates alike: with tracks 1, 2, 2 the third
        // record should be 3.
        if (r.track != int(i) + 1) return Damaged("the track numbers are not 1, 2, 3...");
        ChdTrackLayout t;
        t.info.number = r.track;
        t.info.sectorSize = SectorSizeOf(r.type);
        if (t.info.sectorSize == 0)
            return {ContainerStatus::Unsupported, "track " + std::to_string(r.track) +
                                                      " has a type this program does not know: " +
                                                      r.type};
        t.audio = r.type == "AUDIO";
        t.info.data = !t.audio;
        t.firstFrame = chdFrame;
        // Padding frames are left out here, but still count in both running positions below.
        t.frames = std::uint64_t(r.frames - r.pad);
        // Pregap sectors are in the file when their type starts with 'V'.
        const bool pregapInFile = r.pregap > 0 && !r.pgtype.empty() && r.pgtype[0] == 'V';
        // On a GD-ROM the tracks follow each other by frame count, with the pregap and postgap
        // fields not added.
        if (out.gdrom) {
            t.info.startLba = lba;
            lba += r.frames;
        } else {
            if (!pregapInFile) lba += r.pregap;
            // Take 300 frames before and a pregap of 150. If it is not in the file, lba has just
            // moved to 450; if it is, lba stays 300 and the start is 300 + 150. Both give 450, and
            // frames already includes a pregap held in the file.
            t.info.startLba = lba + (pregapInFile ? r.pregap : 0);
            lba += r.postgap + r.frames;
        }
        // The min keeps the count from going negative when the pregap is longer than the track.
        // firstFrame and frames still include the pregap.
        t.info.sectors = std::int64_t(t.frames) - (pregapInFile ? std::min(r.pregap, std::int64_t(t.frames)) : 0);
        t.info.highDensity = out.gdrom && t.info.startLba >= ChdDisc::kHighDensityStart;
        // Each track begins at a multiple of kTrackPadding, so its full frame count is rounded up.
        const std::uint64_t padded = (std::uint64_t(r.frames) + ChdDisc::kTrackPadding - 1) /
                                     ChdDisc::kTrackPadding * ChdDisc::kTrackPadding;
        chdFrame += padded;
        if (chdFrame > totalFrames)
            return Damaged("the tracks hold more frames than the CHD does");
        // The first data track wins, but on a GD-ROM it must lie in the high-density area.
        // bootTrack is an index, one less than the track number.
        if (!bootFound && t.info.data && (!out.gdrom || t.info.highDensity)) {
            out.bootTrack = i;
            bootFound = true;
        }
        out.tracks.push_back(t);
    }
    // The tracks have been filled in by now, so the layout is there even with this status.
    if (!bootFound) return {ContainerStatus::NoDataTrack, "the disc has no data track that can hold a boot header"};
    return {};
}
