// One disc as the checks read it, whatever holds it: a flat image file, a .gdi or .cue set of
// track files, or a container. Its tracks in disc order, which one boots, and a way to open
// each track's bytes.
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
#include "TrackSectors.h"

struct DiscViewTrack {
    int number = 0;
    bool data = false;
    bool highDensity = false;  // a GD-ROM's high-density area
    std::uint32_t sectorSize = 2048;
    std::int64_t startLba = -1;   // disc address of sector 0; -1 when the holder does not say
    std::int64_t fileOffset = 0;  // where sector 0 lies in the bytes OpenTrack gives
    std::int64_t sectors = -1;    // -1 when the holder does not say
};

struct DiscView {
    std::vector<DiscViewTrack> tracks;
    std::size_t bootTrack = 0;
    // The track's bytes; null when they cannot be opened in that mode.
    std::function<std::unique_ptr<CImageFile>(std::size_t index, bool readOnly)> open;

    bool IsGdRom() const { return bootTrack < tracks.size() && tracks[bootTrack].highDensity; }
};

// A flat image: one data track, the one whose user data starts with the header located at
// headerOffset (its sector layout is told from the bytes before it).
DiscView DiscViewOfFile(const std::string& path, std::int64_t headerOffset);
// A resolved .gdi or .cue set (ResolveDiscSet gave Ok); kind is its index's.
DiscView DiscViewOfSet(const DiscSetResult& set, DiscIndexKind kind);
// The tracks of an open container; it must outlive the view.
DiscView DiscViewOfContainer(CContainer& container);
// What OpenTarget opened: the tracks of its set or container, or with no disc the plain image
// file with the header at headerOffset. The view opens tracks in the disc's own mode.
class CDisc;
DiscView DiscViewOfTarget(const std::shared_ptr<CDisc>& disc, const std::string& file,
                          std::int64_t headerOffset);

// How one track's sectors lie in its bytes: the layout from the first sector's sync and mode,
// the disc address from the view or, for a raw sector, from the address it carries. startLba
// stays -1 when neither tells (a plain track of a flat image or a .cue).
TrackSectors TrackSectorsOf(CImageFile& file, const DiscViewTrack& track);
