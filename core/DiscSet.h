// Disc sets: a .gdi or .cue index whose tracks lie in files of their own. The boot header lives
// at the start of one data track, so a set is opened by opening that track's file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DiscIndexKind : std::uint8_t { None, Gdi, Cue };

// By the name's extension, in any case: "game.GDI" is a .gdi index.
DiscIndexKind DiscIndexKindOf(const std::string& path);

enum class DiscSetStatus : std::uint8_t {
    Ok,
    IndexUnopenable,  // missing, not a regular file (folder, FIFO, device) or not readable
    Malformed,        // a line the index format does not allow; the message names it
    NoDataTrack,      // only audio tracks (or none)
    TrackMissing,     // the chosen track's file does not exist
    TrackUnreadable,  // it exists but is not a readable regular file
    TrackShort,       // it holds fewer bytes than the index says it must
    TrackIsIndex,     // the chosen track's file is the index itself, under any name or link
    TrackOutside,     // its name is absolute or leaves the index's folder, and that is not allowed
};

struct DiscSetOptions {
    // Follow a boot track named by an absolute path or one that climbs out of the index's
    // folder with "..". Off, such a set is refused before the name is looked at on disk: an
    // index from elsewhere must not be able to point a write at any file the user can reach.
    bool allowOutside = false;
};

struct DiscTrack {
    int number = 0;
    bool data = false;
    std::int64_t start = 0;  // .gdi: the track's first sector on the disc; .cue: INDEX 01
                             // within its file, in sectors
    std::uint32_t sectorSize = 0;
    bool highDensity = false;  // .gdi: starts at sector 45000 or later; .cue: after the REM
    std::string file;          // as the index names it
    std::string path;          // resolved against the index's folder
    int line = 0;              // of the TRACK (or .gdi) line, from 1
};

struct DiscSetResult {
    DiscSetStatus status = DiscSetStatus::IndexUnopenable;
    std::string message;  // one line, for the user, when status is not Ok
    std::vector<DiscTrack> tracks;
    DiscTrack chosen;  // the track that holds the boot header, when status is Ok

    bool Ok() const { return status == DiscSetStatus::Ok; }
};

// The first sector of a GD-ROM's high-density area, where its boot track starts.
inline constexpr std::int64_t kHighDensityStart = 45000;
// An index bigger than this is not one; it is refused before it is read whole.
inline constexpr std::uintmax_t kMaxIndexSize = 1 << 20;

// Reads the index at path, chooses the track that holds the boot header and checks that its
// file is there, a readable regular file other than the index, inside the index's folder
// (unless options allow otherwise), and as long as the index says. Nothing is written. A file
// name holding a control byte (NUL, line breaks, ...) makes its line malformed.
DiscSetResult ResolveDiscSet(const std::string& path, const DiscSetOptions& options);
// The same with the default options: tracks stay inside the index's folder.
DiscSetResult ResolveDiscSet(const std::string& path);
