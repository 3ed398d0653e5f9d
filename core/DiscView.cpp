/*
 * Turns a flat image, a resolved .gdi or .cue set, or an open container into the same DiscView: a
 * track list, the index of the boot track and a callback that opens a track's bytes by that same
 * index. The file and set builders open files only to measure or probe them and keep just the
 * paths, while the container's view keeps a reference to it. TrackSectorsOf comes afterwards, on a
 * file the caller has opened, and settles what the track list leaves undecided: sector layout and,
 * where possible, disc address.
 */
#include "DiscView.h"

#include <algorithm>
#include <array>

namespace {

// Whole sectors from fileOffset to the end of the file; a partial last one is dropped, so 23620
// bytes at 2352 from offset 0 give 10. A file that cannot be opened counts as -1 bytes, so for
// offsets from 0 up the result is -1, meaning unknown.
std::int64_t SectorsIn(const std::string& path, std::int64_t fileOffset, std::uint32_t size) {
    const std::unique_ptr<CImageFile> file = OpenImageFile(path, true);
    const std::int64_t bytes = file ? file->Size() : -1;
    if (bytes < fileOffset || size == 0) return -1;
    return (bytes - fileOffset) / std::int64_t(size);
}

}  // namespace

DiscView DiscViewOfFile(const std::string& path, std::int64_t headerOffset) {
    DiscView view;
    DiscViewTrack track;
    track.number = 1;
    track.data = true;
    // The header's sector tells the layout by its shape: its EDC may be broken.
    SectorLayout layout = SectorLayout::Plain;
    if (const std::unique_ptr<CImageFile> file = OpenImageFile(path, true))
        layout = LayoutOfRun(*file, headerOffset, 16);
    const SectorGeometry g = GeometryOf(layout);
    track.sectorSize = std::uint32_t(g.sectorSize);
    // Steps back from the user data to the start of its sector: with a data offset of 16, a header
    // at 16 puts sector 0 at byte 0.
    track.fileOffset = headerOffset - std::int64_t(g.dataOffset);
    track.sectors = SectorsIn(path, track.fileOffset, track.sectorSize);
    view.tracks.push_back(track);
    view.open = [path](std::size_t index, bool readOnly) -> std::unique_ptr<CImageFile> {
        return index == 0 ? OpenImageFile(path, readOnly) : nullptr;
    };
    return view;
}

DiscView DiscViewOfSet(const DiscSetResult& set, DiscIndexKind kind) {
    DiscView view;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < set.tracks.size(); ++i) {
        const DiscTrack& t = set.tracks[i];
        DiscViewTrack v;
        v.number = t.number;
        v.data = t.data;
        v.highDensity = t.highDensity;
        v.sectorSize = t.sectorSize;
        if (kind == DiscIndexKind::Gdi) {
            // Each track has a file of its own and says where it lies on the disc.
            v.startLba = t.start;
        } else if (i > 0 && set.tracks[i - 1].path == t.path) {
            // A .cue counts INDEX 01 in sectors of the tracks before it in the same file.
            const DiscTrack& prev = set.tracks[i - 1];
            const DiscViewTrack& pv = view.tracks[i - 1];
            // The sectors between the two starts belong to the previous track, so its size
            // applies: starts 0 and 1000 at 2352 put this track at byte 2352000.
            v.fileOffset = pv.fileOffset + (t.start - prev.start) * std::int64_t(prev.sectorSize);
            if (t.start >= prev.start) view.tracks[i - 1].sectors = t.start - prev.start;
        } else {
            v.fileOffset = t.start * std::int64_t(t.sectorSize);
        }
        // Matching by number is enough, since both parsers refuse repeated track numbers.
        if (t.number == set.chosen.number) view.bootTrack = i;
        paths.push_back(t.path);
        view.tracks.push_back(v);
    }
    for (std::size_t i = 0; i < view.tracks.size(); ++i) {
        DiscViewTrack& v = view.tracks[i];
        // Other .cue tracks got their length from the next track's start above; the last in a file
        // runs to its end.
        const bool lastInFile = i + 1 == view.tracks.size() || paths[i + 1] != paths[i];
        if (lastInFile || kind == DiscIndexKind::Gdi)
            v.sectors = SectorsIn(paths[i], v.fileOffset, v.sectorSize);
    }
    view.open = [paths](std::size_t index, bool readOnly) -> std::unique_ptr<CImageFile> {
        if (index >= paths.size()) return nullptr;
        return OpenImageFile(paths[index], readOnly);
    };
    return view;
}

DiscView DiscViewOfContainer(CContainer& container) {
    DiscView view;
    for (const ContainerTrack& t : container.Tracks()) {
        DiscViewTrack v;
        v.number = t.number;
        v.data = t.data;
        v.highDensity = t.highDensity;
        v.sectorSize = t.sectorSize;
        v.startLba = t.startLba;
        v.sectors = t.sectors;
        view.tracks.push_back(v);
    }
    view.bootTrack = container.BootTrack();
    // The container was opened for reading or writing once; its tracks follow that.
    view.open = [&container](std::size_t index, bool) { return container.OpenTrack(index); };
    return view;
}

TrackSectors TrackSectorsOf(CImageFile& file, const DiscViewTrack& track) {
    TrackSectors t;
    t.fileOffset = track.fileOffset;
    t.startLba = track.startLba;
    t.sectors = track.sectors;
    std::array<unsigned char, 2352> first{};
    std::size_t got = 0;
    // Capped at the buffer: a 2448-byte sector is judged by its first 2352 bytes.
    const std::size_t size = std::min<std::size_t>(track.sectorSize, first.size());
    if (file.ReadAt(track.fileOffset, first.data(), size, got) == ReadStatus::Ok && got == size) {
        t.layout = LayoutOfSector(first.data(), size);
        // An address the view already gave wins over the one in the sector.
        if (t.startLba < 0 && size == 2352 && IsRaw(t.layout))
            t.startLba = AddressOfSector(first.data());
    }
    // A raw track whose first sector lost its shape still keeps its sector size.
    if (!IsRaw(t.layout) && track.sectorSize == 2352) t.layout = SectorLayout::Mode1_2352;
    if (!IsRaw(t.layout) && track.sectorSize == 2336) t.layout = SectorLayout::Mode2F1_2336;
    return t;
}
