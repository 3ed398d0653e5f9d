// What the user named, opened: a plain image, a .gdi or .cue set, or a container such as a
// .chd. One entry point resolves it to the track that holds the boot header, opens that
// track, and says why when it cannot, so no caller has to probe the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Container.h"
#include "DiscSet.h"
#include "ImageFile.h"

enum class TargetKind : std::uint8_t { Plain, Gdi, Cue, Container };

enum class TargetStatus : std::uint8_t {
    Ok,
    Unopenable,       // missing, a folder, not a regular file, or not openable in the mode
                      // asked (osError); for a set, its index
    Malformed,        // the index has a line its format does not allow (line)
    NoDataTrack,      // no track can hold a boot header
    TrackMissing,     // the boot track's file does not exist
    TrackUnreadable,  // it exists but is not a readable regular file
    TrackShort,       // it holds fewer bytes than the index says it must
    TrackIsIndex,     // the boot track's file is the index itself
    TrackOutside,     // it lies outside the index's folder and the options do not allow that
    Damaged,          // a container cut short or failing its checks
    Unsupported,      // a container version or codec this build does not handle
};

// One track of the disc, from the index or the container.
struct TargetTrack {
    int number = 0;
    bool data = false;             // false for audio (and kinds never searched)
    std::int64_t start = 0;        // .gdi and containers: first sector on the disc; .cue:
                                   // INDEX 01 within its file, in sectors
    std::uint32_t sectorSize = 0;  // bytes per sector as the track's bytes present them
    bool highDensity = false;      // GD-ROM high-density area
    std::string path;              // the track's file (a set), else empty
    int containerIndex = -1;       // index into the container's tracks, else -1
    int line = 0;                  // of the track in the index, from 1 (a set), else 0
};

struct OpenTrackResult {
    TargetStatus status = TargetStatus::Unopenable;
    std::string message;  // one line for the user when status is not Ok
    int osError = 0;
    std::unique_ptr<CImageFile> image;
};

// How plain files and track files are opened; tests inject failing files through it.
using ImageOpener =
    std::function<std::unique_ptr<CImageFile>(const std::string& path, bool readOnly)>;

// The disc behind a set or a container: its tracks, and any of them opened on demand in the
// mode the disc was opened in. Images it hands out stay valid after the disc is gone.
class CDisc {
public:
    CDisc(TargetKind kind, std::vector<TargetTrack> tracks, std::size_t bootTrack, bool readOnly,
          ImageOpener opener, std::shared_ptr<CContainer> container);

    TargetKind Kind() const { return m_kind; }
    bool ReadOnly() const { return m_readOnly; }
    const std::vector<TargetTrack>& Tracks() const { return m_tracks; }
    // Index into Tracks() of the track that holds the boot header.
    std::size_t BootTrack() const { return m_bootTrack; }
    OpenTrackResult OpenTrack(std::size_t index) const;

private:
    TargetKind m_kind;
    std::vector<TargetTrack> m_tracks;
    std::size_t m_bootTrack;
    bool m_readOnly;
    ImageOpener m_opener;
    std::shared_ptr<CContainer> m_container;
};

struct OpenTargetOptions {
    bool readOnly = false;
    // Container formats the program links, asked in order whether they claim the name.
    std::vector<const CContainerFormat*> containers;
    // Opens plain images and track files; OpenImageFile when empty.
    ImageOpener opener;
    // How a .gdi or .cue set's tracks are followed (inside the index's folder by default).
    DiscSetOptions discSet;
};

struct OpenedTarget {
    TargetStatus status = TargetStatus::Unopenable;
    TargetKind kind = TargetKind::Plain;
    std::string message;  // one line for the user when status is not Ok
    int osError = 0;      // the OS error behind Unopenable, when one is known
    int line = 0;         // the index's line at fault when Malformed, else 0
    // The file the header is searched in: the name itself, a set's boot track file, or the
    // container. Known once the track is chosen (a failure before that names what was named).
    std::string file;
    // For a set or a container: the boot track, its number, and a short name for the status
    // line ("Track 03.bin", "game.chd track 3"); empty for a plain image.
    bool hasTrack = false;
    TargetTrack track;
    std::string displayName;
    std::string containerFormat;  // "CHD", for a container
    // The disc's tracks (empty for a plain image) and the means to open any other of them.
    std::shared_ptr<CDisc> disc;
    // The boot track opened in the mode asked, when status is Ok.
    std::unique_ptr<CImageFile> image;

    bool Ok() const { return status == TargetStatus::Ok; }
    // The path a store checks its saves against: the file itself, or empty for a container,
    // whose file does not hold the track's bytes where the track has them.
    std::string StorePath() const { return kind == TargetKind::Container ? std::string() : file; }
};

// Opens what the user named: a container format that claims the name, else a .gdi or .cue
// index, else a plain image. Nothing is written.
OpenedTarget OpenTarget(const std::string& named, const OpenTargetOptions& options = {});
