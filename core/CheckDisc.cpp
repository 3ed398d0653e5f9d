/*
 * Collects the findings about one disc in a fixed order: header rules, boot file, table of
 * contents, header copies. The steps share a local copy of the track list, because the boot file
 * lookup may supply the boot track's start, which the table comparison then uses. A problem in one
 * step becomes a finding or a note and the next step still runs, unless the boot track is absent
 * or cannot be opened.
 */
#include "CheckDisc.h"

#include <memory>

#include "BootHeader.h"
#include "BootSectorFile.h"

namespace {

std::string BootFileName(const std::array<unsigned char, 256>& header) {
    CBootHeader h;
    h.SetHeaderBytes(header);
    return h.GetFirstReadFilename();
}

// The track whose sectors hold [lba, lba + sectors), or -1 when no track known to the view
// holds them all.
int TrackHolding(const std::vector<DiscViewTrack>& tracks, std::int64_t lba, std::int64_t sectors) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const DiscViewTrack& t = tracks[i];
        // A track with an unknown start or length cannot be tested, so -1 may also mean that the
        // holder is unknown. AllPlaced tells the two cases apart.
        if (t.startLba < 0 || t.sectors < 0) continue;
        // Ends are exclusive. A track at 45,000 with 100 sectors holds one sector at 45,099, but
        // not two. The result is an index into tracks, not a track number.
        if (lba >= t.startLba && lba + sectors <= t.startLba + t.sectors) return int(i);
    }
    return -1;
}

bool AllPlaced(const std::vector<DiscViewTrack>& tracks) {
    for (const DiscViewTrack& t : tracks)
        if (t.startLba < 0 || t.sectors < 0) return false;
    return true;
}

// Fills c.bootFile and c.bootFileTrack, appends findings, and may change the boot track's entry in
// tracks, which the caller goes on using.
void CheckBootFile(DiscCheck& c, std::vector<DiscViewTrack>& tracks, std::size_t bootTrack,
                   CImageFile& file, const std::string& name) {
    const TrackSectors sectors = TrackSectorsOf(file, tracks[bootTrack]);
    c.bootFile = FindBootFile(file, sectors, name);
    // A start reported by the lookup replaces the view's value before TrackHolding and
    // CheckBootToc read it; a negative one leaves the entry alone.
    if (c.bootFile.trackStartLba >= 0) tracks[bootTrack].startLba = c.bootFile.trackStartLba;
    // Trailing spaces are trimmed for the messages only; the lookup above received the name with
    // its padding.
    std::string shown = name;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // Only Ok goes past the switch, since the steps after it need the file's position and size.
    switch (c.bootFile.status) {
        case IsoStatus::Ok:
            break;
        case IsoStatus::NotFound:
            // The boot ROM loads the named file from the root directory and stops without it.
            c.findings.push_back({rule::kBootFileMissing, Severity::Error, "first_read_filename",
                                  shown, "a file of that name in the root directory"});
            return;
        case IsoStatus::ReadError:
        case IsoStatus::NoVolume:
        case IsoStatus::Malformed:
            // Without a readable ISO 9660 volume on the boot track no boot file can be found.
            c.findings.push_back({rule::kFilesystem, Severity::Error, "boot_track",
                                  c.bootFile.message, "an ISO 9660 volume on the boot track"});
            return;
    }
    if (c.bootFile.caseDiffers)
        c.findings.push_back({rule::kBootFileCase, Severity::Warning, "first_read_filename",
                              shown + " (on the disc: " + c.bootFile.name + ")",
                              "the name as the root directory spells it"});
    // Rounds up to whole 2,048-byte sectors: 2,048 bytes take 1 sector and 2,049 take 2.
    const std::int64_t count = (std::int64_t(c.bootFile.size) + 2047) / 2048;
    const int holder = TrackHolding(tracks, c.bootFile.lba, count);
    if (holder >= 0) c.bootFileTrack = tracks[std::size_t(holder)].number;
    const std::string extent = "sectors " + std::to_string(c.bootFile.lba) + "-" +
                               std::to_string(c.bootFile.lba + count - 1);
    // The drive cannot read a file that lies where no track is.
    if (holder < 0 && AllPlaced(tracks)) {
        c.findings.push_back({rule::kBootFileOutside, Severity::Error, "first_read_filename",
                              extent, "inside a data track of the image"});
        return;
    }
    // GD-ROM mastering puts the program at the outer edge, in the last data track; one
    // elsewhere is unusual (a track cut or moved by a rebuild).
    if (holder >= 0 && tracks[bootTrack].highDensity) {
        // Ends as the index of the last data track in list order, comparable with holder, which is
        // an index too. With data tracks at indexes 2 and 4, a file held by index 2 gets the
        // warning.
        int last = -1;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].data) last = int(i);
        if (holder != last)
            c.findings.push_back({rule::kBootFileTrack, Severity::Warning, "first_read_filename",
                                  extent + " in track " + std::to_string(c.bootFileTrack),
                                  "in the last data track (" +
                                      std::to_string(tracks[std::size_t(last)].number) + ")"});
    }
}

}  // namespace

DiscCheck CheckDisc(const DiscView& view, std::int64_t headerOffset,
                    const std::array<unsigned char, 256>& header, AreaTextState area,
                    const std::atomic<bool>* cancel, std::int64_t maxBytesPerTrack) {
    DiscCheck c;
    c.findings = CheckHeaderRules(header, area);
    // Without a valid boot track or a way to open it, only the header findings are returned and
    // the other members keep their defaults.
    if (view.bootTrack >= view.tracks.size() || !view.open) return c;
    std::vector<DiscViewTrack> tracks = view.tracks;
    const std::unique_ptr<CImageFile> file = view.open(view.bootTrack, true);
    if (!file) {
        c.bootFile.message = "cannot open the boot track";
        c.findings.push_back({rule::kFilesystem, Severity::Error, "boot_track", c.bootFile.message,
                              "a readable boot track"});
        return c;
    }
    // Must run before the table comparison, which relies on any start it puts into tracks.
    CheckBootFile(c, tracks, view.bootTrack, *file, BootFileName(header));

    std::vector<unsigned char> bootFile;
    if (ExportBootSectorFile(*file, headerOffset, bootFile).Ok()) {
        c.toc = CheckBootToc(bootFile.data(), bootFile.size(), tracks);
        // The table's findings are kept in c.toc as well as in the combined list.
        c.findings.insert(c.findings.end(), c.toc.findings.begin(), c.toc.findings.end());
    } else {
        // An export failure leaves only this note: toc.present stays false and no finding is
        // added.
        c.toc.note = "the boot sector file could not be read";
    }

    // The search receives the caller's view, not the adjusted tracks. It is the one step given
    // cancel, so cancelling does not cut the earlier steps short.
    c.copies = FindHeaderCopies(view, headerOffset, cancel, maxBytesPerTrack);
    const Findings copies = CopyFindings(c.copies);
    c.findings.insert(c.findings.end(), copies.begin(), copies.end());
    return c;
}
