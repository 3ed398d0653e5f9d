#include "DiscSet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "IndexText.h"
#include "Utf8Path.h"

namespace fs = std::filesystem;

namespace {

// On a .gdi, up to 150 sectors of gap between two tracks may be held by neither track's file.
constexpr std::int64_t kTrackGap = 150;
constexpr int kMaxTrackNumber = 99;

using namespace index_text;

// The first control byte in a file name (NUL, a line break, escape...), if any: no real track
// is named so, and a NUL would cut the name short on its way to the system.
std::optional<unsigned char> ControlByte(const std::string& name) {
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return b;
    }
    return std::nullopt;
}

std::string Hex(unsigned char b) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

// Whether a name, taken against the index's folder, ends up outside it: absolute (or on a
// drive), or with more ".." than folders before them. Decided on the name alone, before the
// file system is asked anything about it.
bool LeavesFolder(const std::string& name) {
#ifdef _WIN32
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (name.size() >= 2 && name[1] == ':') return true;  // "C:x" is on a drive's own folder
#else
    const auto separator = [](char c) { return c == '/'; };
#endif
    if (!name.empty() && separator(name[0])) return true;
    int depth = 0;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !separator(name[end])) ++end;
        const Text part(name.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

DiscSetResult Failed(DiscSetStatus status, std::string message) {
    DiscSetResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

DiscSetResult Malformed(const std::string& index, int line, const std::string& what) {
    return Failed(DiscSetStatus::Malformed,
                  index + " line " + std::to_string(line) + ": " + what + "; not a valid index");
}

std::string ResolveName(const fs::path& folder, const std::string& name) {
    const fs::path p = Utf8Path(name);
    if (p.is_absolute() || folder.empty()) return p.u8string();
    return (folder / p).u8string();
}

// Reads the whole index, or says why it cannot.
std::optional<DiscSetResult> ReadIndex(const std::string& path, std::string& text) {
    std::error_code ec;
    const fs::file_status st = fs::status(Utf8Path(path), ec);
    if (!fs::exists(st))
        return Failed(DiscSetStatus::IndexUnopenable, "cannot open " + path + ": no such file");
    if (fs::is_directory(st))
        return Failed(DiscSetStatus::IndexUnopenable,
                      "cannot open " + path + ": it is a directory");
    // Never opened otherwise: a FIFO or device would block or never end.
    if (!fs::is_regular_file(st))
        return Failed(DiscSetStatus::IndexUnopenable,
                      "cannot open " + path + ": not a regular file");
    const std::uintmax_t size = fs::file_size(Utf8Path(path), ec);
    if (!ec && size > kMaxIndexSize)
        return Failed(DiscSetStatus::Malformed, path + " is too large for a track index (" +
                                                    std::to_string(size) +
                                                    " bytes); not a valid index");
    if (!ec) text.reserve(std::size_t(size));
    errno = 0;
    std::FILE* f = OpenUtf8File(path, "rb");
    if (!f) {
        const int e = errno;
        return Failed(DiscSetStatus::IndexUnopenable,
                      "cannot open " + path + ": " +
                          (e == EACCES || e == EPERM ? "permission denied (it must be readable)"
                           : e                       ? std::strerror(e)
                                                     : "it could not be opened"));
    }
    char buf[4096];
    std::size_t n = 0;
    bool tooLarge = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxIndexSize) {
            tooLarge = true;
            break;
        }
    }
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return Failed(DiscSetStatus::IndexUnopenable, "cannot read " + path + ": read error");
    if (tooLarge)
        return Failed(DiscSetStatus::Malformed,
                      path + " is too large for a track index; not a valid index");
    return std::nullopt;
}

// A name with a control byte makes its line malformed.
std::optional<DiscSetResult> CheckName(const std::string& index, int line,
                                       const std::string& name) {
    if (const auto b = ControlByte(name))
        return Malformed(index, line, "the file name holds control byte " + Hex(*b));
    return std::nullopt;
}

std::optional<DiscSetResult> ParseGdi(const std::string& index, const std::string& text,
                                      std::vector<DiscTrack>& tracks) {
    const fs::path folder = Utf8Path(index).parent_path();
    CLines lines(text);
    Text line;
    int lineNo = 0;
    std::int64_t count = -1;
    int countLine = 0;
    while (lines.Next(line, lineNo)) {
        Text rest = line;
        if (Trim(rest).empty()) continue;
        if (count < 0) {
            const auto n = Number(NextWord(rest));
            if (!n || *n < 1 || *n > kMaxTrackNumber || !Trim(rest).empty())
                return Malformed(index, lineNo, "expected the number of tracks (1 to 99)");
            count = *n;
            countLine = lineNo;
            continue;
        }
        if (std::int64_t(tracks.size()) == count)
            return Malformed(index, lineNo,
                             "more tracks than the " + std::to_string(count) + " that line " +
                                 std::to_string(countLine) + " announces");
        const auto number = Number(NextWord(rest));
        const auto start = Number(NextWord(rest));
        const auto type = Number(NextWord(rest));
        const auto sectorSize = Number(NextWord(rest));
        const NamedRest named = SplitName(rest);
        if (!number || !start || !type || !sectorSize || !named.ok)
            return Malformed(index, lineNo,
                             "expected track number, start sector, type, sector size, file name "
                             "and offset");
        if (*number != std::int64_t(tracks.size()) + 1)
            return Malformed(index, lineNo,
                             "track number " + std::to_string(*number) + " where " +
                                 std::to_string(tracks.size() + 1) + " belongs");
        if (*type != 0 && *type != 4)
            return Malformed(index, lineNo, "track type must be 4 (data) or 0 (audio)");
        if (*sectorSize != 2352 && *sectorSize != 2048)
            return Malformed(index, lineNo, "sector size must be 2352 or 2048");
        // What follows the name is the offset column: one number, or nothing.
        Text after = named.after;
        const Text offset = NextWord(after);
        if ((!offset.empty() && !Number(offset)) || !Trim(after).empty())
            return Malformed(index, lineNo, "expected one offset number after the file name");
        if (auto bad = CheckName(index, lineNo, named.name)) return bad;
        DiscTrack t;
        t.number = int(*number);
        t.data = *type == 4;
        t.start = *start;
        t.sectorSize = std::uint32_t(*sectorSize);
        t.highDensity = *start >= kHighDensityStart;
        t.file = named.name;
        t.path = ResolveName(folder, named.name);
        t.line = lineNo;
        tracks.push_back(std::move(t));
    }
    if (count < 0) return Malformed(index, 1, "expected the number of tracks (1 to 99)");
    if (std::int64_t(tracks.size()) != count)
        return Malformed(index, countLine,
                         "announces " + std::to_string(count) + " tracks but " +
                             std::to_string(tracks.size()) + " follow");
    return std::nullopt;
}

// "MODE1/2352" and the like: whether the track holds data, and its sector size.
bool CueTrackType(Text word, bool& data, std::uint32_t& sectorSize) {
    const std::string t = Upper(word);
    if (t == "AUDIO") {
        data = false;
        sectorSize = 2352;
        return true;
    }
    struct Mode {
        const char* name;
        std::uint32_t size;
    };
    static const Mode kData[] = {
        {"MODE1/2352", 2352}, {"MODE2/2352", 2352}, {"MODE1/2048", 2048}, {"MODE2/2336", 2336}};
    for (const Mode& m : kData)
        if (t == m.name) {
            data = true;
            sectorSize = m.size;
            return true;
        }
    // Other kinds (CD+G, CD-i) are not searched for a boot header.
    static const Mode kOther[] = {
        {"CDG", 2448}, {"MODE2/2048", 2048}, {"CDI/2336", 2336}, {"CDI/2352", 2352}};
    for (const Mode& m : kOther)
        if (t == m.name) {
            data = false;
            sectorSize = m.size;
            return true;
        }
    return false;
}

// mm:ss:ff at 75 frames a second, as a sector count.
std::optional<std::int64_t> Msf(Text word) {
    const std::size_t a = word.find(':');
    const std::size_t b = a == std::string::npos ? a : word.find(':', a + 1);
    if (b == std::string::npos) return std::nullopt;
    const auto m = Number(word.substr(0, a));
    const auto s = Number(word.substr(a + 1, b - a - 1));
    const auto f = Number(word.substr(b + 1));
    if (!m || !s || !f || *s >= 60 || *f >= 75 || *m > 9999) return std::nullopt;
    return (*m * 60 + *s) * 75 + *f;
}

std::optional<DiscSetResult> ParseCue(const std::string& index, const std::string& text,
                                      std::vector<DiscTrack>& tracks) {
    const fs::path folder = Utf8Path(index).parent_path();
    CLines lines(text);
    Text line;
    int lineNo = 0;
    std::optional<std::string> file;
    int fileCount = 0;       // FILE lines so far
    int lastTrackFile = 0;   // which of them the last TRACK belongs to
    bool highDensity = false;
    bool hasIndex1 = true;
    while (lines.Next(line, lineNo)) {
        Text rest = line;
        const std::string keyword = Upper(NextWord(rest));
        if (keyword.empty()) continue;
        if (keyword == "REM") {
            const std::string first = Upper(NextWord(rest));
            const std::string second = Upper(NextWord(rest));
            if (first == "HIGH-DENSITY" && second == "AREA" && Trim(rest).empty())
                highDensity = true;
            continue;
        }
        if (keyword == "FILE") {
            const NamedRest named = SplitName(rest);
            if (!named.ok) return Malformed(index, lineNo, "FILE without a file name");
            if (auto bad = CheckName(index, lineNo, named.name)) return bad;
            // The same name again keeps the track open (as comparing names once did).
            if (!file || *file != named.name) ++fileCount;
            file = named.name;
            continue;
        }
        if (keyword == "TRACK") {
            if (!file) return Malformed(index, lineNo, "TRACK before any FILE");
            if (!hasIndex1)
                return Malformed(
                    index, tracks.back().line,
                    "track " + std::to_string(tracks.back().number) + " has no INDEX 01");
            const auto number = Number(NextWord(rest));
            const Text type = NextWord(rest);
            DiscTrack t;
            if (!number || *number < 1 || *number > kMaxTrackNumber || type.empty() ||
                !Trim(rest).empty() || !CueTrackType(type, t.data, t.sectorSize))
                return Malformed(index, lineNo,
                                 "expected TRACK, a number from 1 to 99 and a type such as "
                                 "MODE1/2352 or AUDIO");
            if (!tracks.empty() && *number <= tracks.back().number)
                return Malformed(index, lineNo, "track numbers must rise");
            t.number = int(*number);
            t.highDensity = highDensity;
            t.file = *file;
            t.path = ResolveName(folder, *file);
            t.line = lineNo;
            t.start = -1;
            tracks.push_back(std::move(t));
            lastTrackFile = fileCount;
            hasIndex1 = false;
            continue;
        }
        if (keyword == "INDEX") {
            // By count, not by name: comparing a long name on every INDEX line adds up.
            if (tracks.empty() || lastTrackFile != fileCount)
                return Malformed(index, lineNo, "INDEX outside a TRACK");
            const auto number = Number(NextWord(rest));
            const auto at = Msf(NextWord(rest));
            if (!number || *number > 99 || !at || !Trim(rest).empty())
                return Malformed(index, lineNo, "expected INDEX, a number and mm:ss:ff");
            if (*number == 1) {
                tracks.back().start = *at;
                hasIndex1 = true;
            }
            continue;
        }
        // CATALOG, TITLE, PREGAP, FLAGS and the like do not move a track.
    }
    if (!hasIndex1)
        return Malformed(index, tracks.back().line,
                         "track " + std::to_string(tracks.back().number) + " has no INDEX 01");
    return std::nullopt;
}

std::string TrackName(const std::string& index, const DiscTrack& t) {
    return t.path + " (track " + std::to_string(t.number) + ", " + index + " line " +
           std::to_string(t.line) + ")";
}

// The bytes the index says the chosen track's file holds at least: the track's first sector,
// and up to where the next track in the same file starts (on a .gdi, where the next track
// starts on the disc, less the gap that may lie between them).
std::int64_t BytesNeeded(DiscIndexKind kind, const std::vector<DiscTrack>& tracks,
                         std::size_t chosen) {
    const DiscTrack& t = tracks[chosen];
    std::int64_t sectors = t.start + 1;
    if (kind == DiscIndexKind::Gdi) sectors = 1;
    if (chosen + 1 < tracks.size()) {
        const DiscTrack& next = tracks[chosen + 1];
        if (kind == DiscIndexKind::Cue && next.file == t.file && next.start > t.start)
            sectors = next.start;
        if (kind == DiscIndexKind::Gdi && next.start - kTrackGap > t.start)
            sectors = next.start - kTrackGap - t.start;
    }
    return sectors * std::int64_t(t.sectorSize);
}

}  // namespace

DiscIndexKind DiscIndexKindOf(const std::string& path) {
    const std::string ext = Upper(Utf8Path(path).extension().u8string());
    if (ext == ".GDI") return DiscIndexKind::Gdi;
    if (ext == ".CUE") return DiscIndexKind::Cue;
    return DiscIndexKind::None;
}

DiscSetResult ResolveDiscSet(const std::string& path) {
    return ResolveDiscSet(path, DiscSetOptions{});
}

DiscSetResult ResolveDiscSet(const std::string& path, const DiscSetOptions& options) {
    const DiscIndexKind kind = DiscIndexKindOf(path);
    if (kind == DiscIndexKind::None)
        return Failed(DiscSetStatus::Malformed, path + " is neither a .gdi nor a .cue index");
    std::string text;
    if (auto failed = ReadIndex(path, text)) return *failed;

    std::vector<DiscTrack> tracks;
    if (auto failed = kind == DiscIndexKind::Gdi ? ParseGdi(path, text, tracks)
                                                 : ParseCue(path, text, tracks))
        return *failed;

    // The high-density area's first data track holds the header; a set without one (a
    // single-density disc) boots from its first data track.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < tracks.size() && !chosen; ++i)
        if (tracks[i].data && tracks[i].highDensity) chosen = i;
    for (std::size_t i = 0; i < tracks.size() && !chosen; ++i)
        if (tracks[i].data) chosen = i;
    if (!chosen) {
        DiscSetResult r =
            Failed(DiscSetStatus::NoDataTrack, path + " lists no data track, so no boot header");
        r.tracks = std::move(tracks);
        return r;
    }
    const DiscTrack& t = tracks[*chosen];

    if (!options.allowOutside && LeavesFolder(t.file))
        return Failed(DiscSetStatus::TrackOutside,
                      "track file " + TrackName(path, t) +
                          " lies outside the index's folder; refused unless allowed");

    std::error_code ec;
    const fs::file_status st = fs::status(Utf8Path(t.path), ec);
    if (!fs::exists(st))
        return Failed(DiscSetStatus::TrackMissing, "missing track file " + TrackName(path, t));
    if (!fs::is_regular_file(st))
        return Failed(DiscSetStatus::TrackUnreadable,
                      "track file " + TrackName(path, t) + " is not a regular file");
    // By identity, not by name: "./x.cue", a hard link or a symbolic link to the index are
    // all the index, which a write to the "track" would corrupt.
    if (fs::equivalent(Utf8Path(t.path), Utf8Path(path), ec) && !ec)
        return Failed(DiscSetStatus::TrackIsIndex,
                      "track file " + TrackName(path, t) + " is the index itself");
    {
        std::ifstream probe(Utf8Path(t.path), std::ios::binary);
        if (!probe.is_open())
            return Failed(DiscSetStatus::TrackUnreadable,
                          "track file " + TrackName(path, t) + " cannot be read");
    }
    const std::uintmax_t size = fs::file_size(Utf8Path(t.path), ec);
    const std::int64_t needed = BytesNeeded(kind, tracks, *chosen);
    if (ec || std::int64_t(size) < needed)
        return Failed(DiscSetStatus::TrackShort,
                      "track file " + TrackName(path, t) + " holds " + std::to_string(size) +
                          " bytes; the index calls for at least " + std::to_string(needed));

    DiscSetResult r;
    r.status = DiscSetStatus::Ok;
    r.chosen = t;
    r.tracks = std::move(tracks);
    return r;
}
