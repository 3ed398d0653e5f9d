#include <memory>

#include "DiscView.h"
#include "ImageTarget.h"

DiscView DiscViewOfTarget(const std::shared_ptr<CDisc>& disc, const std::string& file,
                          std::int64_t headerOffset) {
    if (!disc) return DiscViewOfFile(file, headerOffset);
    DiscView view;
    const std::vector<TargetTrack>& tracks = disc->Tracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TargetTrack& t = tracks[i];
        DiscViewTrack v;
        v.number = t.number;
        v.data = t.data;
        v.highDensity = t.highDensity;
        v.sectorSize = t.sectorSize;
        if (disc->Kind() != TargetKind::Cue) {
            // A .gdi track and a container's start where the disc says, each in bytes of
            // its own.
            v.startLba = t.start;
        } else if (i > 0 && tracks[i - 1].path == t.path) {
            // A .cue counts INDEX 01 in sectors of the tracks before it in the same file.
            const TargetTrack& prev = tracks[i - 1];
            v.fileOffset = view.tracks[i - 1].fileOffset +
                           (t.start - prev.start) * std::int64_t(prev.sectorSize);
            if (t.start >= prev.start) view.tracks[i - 1].sectors = t.start - prev.start;
        } else {
            v.fileOffset = t.start * std::int64_t(t.sectorSize);
        }
        view.tracks.push_back(v);
    }
    for (std::size_t i = 0; i < view.tracks.size(); ++i) {
        DiscViewTrack& v = view.tracks[i];
        const bool lastInFile = i + 1 == tracks.size() || tracks[i + 1].path != tracks[i].path ||
                                disc->Kind() != TargetKind::Cue;
        if (!lastInFile || v.sectorSize == 0) continue;
        const std::unique_ptr<CImageFile> image = disc->OpenTrack(i).image;
        const std::int64_t bytes = image ? image->Size() : -1;
        if (bytes >= v.fileOffset) v.sectors = (bytes - v.fileOffset) / std::int64_t(v.sectorSize);
    }
    view.bootTrack = disc->BootTrack();
    // The disc was opened for reading or for writing once; its tracks follow that.
    view.open = [disc](std::size_t index, bool) -> std::unique_ptr<CImageFile> {
        if (index >= disc->Tracks().size()) return nullptr;
        return disc->OpenTrack(index).image;
    };
    return view;
}
