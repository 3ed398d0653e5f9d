/*
 * Resolves an image argument to one file or track, opens it and searches it for the boot header.
 * The resolved target first fills the caller's OpenedImage, then its image is handed to the
 * header, which keeps it. Messages go to err here, and an exit status comes back only on failure.
 * Reopen gives a later step its own handle on the same bytes.
 */
#include "ImageOpen.h"

#include <filesystem>
#include <system_error>

#include "Batch.h"
#include "Cli.h"
#include "Diagnostics.h"
#include "Options.h"
#include "Utf8Path.h"

std::unique_ptr<CImageFile> OpenedImage::Reopen() const {
    if (disc) return disc->OpenTrack(disc->BootTrack()).image;
    return OpenImageFile(file, true);
}

std::optional<int> OpenImage(CBootHeader& header, const std::string& argument,
                             const ImageOpening& how, std::ostream& err, OpenedImage& opened) {
    OpenTargetOptions options;
    options.readOnly = how.readOnly;
    if (how.containers) options.containers = *how.containers;
    if (how.opener) options.opener = *how.opener;
    options.discSet.allowOutside = how.allowOutside;
    OpenedTarget target = OpenTarget(argument, options);
    // Filled before the status is checked, so that a caller can still name the file and track of
    // an opening that failed. The assignment also drops any turn held from before.
    opened = OpenedImage{target.file, std::nullopt, target.disc, nullptr};
    opened.container = target.kind == TargetKind::Container;
    if (target.hasTrack) opened.track = target.track;
    if (!target.Ok()) {
        if (target.status == TargetStatus::TrackOutside)
            Fail(err, target.message + " (with " + kAllowOutsideOption.name + ")");
        // A container's reasons speak of "the CHD file": with several images, say which.
        else if (target.kind == TargetKind::Container &&
                 target.message.find(target.file) == std::string::npos)
            Fail(err, target.file + ": " + target.message);
        else
            Fail(err, target.message);
        return target.status == TargetStatus::NoDataTrack ? kExitNoHeader : kExitImage;
    }
    // Keyed by what this resolution chose: a set's index is not read a second time, and it
    // cannot name another track between the two.
    if (how.turns)
        opened.turn = std::make_unique<CFileTurns::Turn>(*how.turns, FileKey(opened.file));

    const std::string& path = opened.file;
    LocateOptions locate{how.readOnly, nullptr, nullptr};
    if (how.job) {
        const std::int64_t size = target.image->Size();
        // A negative size is not passed on; the job still follows the search through its progress.
        if (size >= 0) how.job->SearchStarts(size);
        locate.progress = &how.job->progress;
    }
    // Must come before Locate, which takes target.image away. The cast gives null for any other
    // kind of image, and the pointer does not own what it points to.
    opened.chd = dynamic_cast<CChdTrackImage*>(target.image->Underlying());
    if (opened.chd && how.job) opened.chd->SetCommitProgress(&how.job->saving);
    header.SetReporter([](const std::string&) {});  // the CLI words its own messages
    const LocateOutcome outcome = header.Locate(std::move(target.image), target.StorePath(), locate);
    // Any other outcome leaves the store without the image: its pointer must not outlive it.
    const bool chd = opened.chd != nullptr;
    // The kind was noted in chd just above because the read error message still needs it once the
    // pointer is cleared.
    if (outcome != LocateOutcome::Located) opened.chd = nullptr;
    switch (outcome) {
        case LocateOutcome::Located:
            return std::nullopt;
        case LocateOutcome::NotLocated:
            Fail(err, "no boot header in " + path);
            return kExitNoHeader;
        case LocateOutcome::OpenFailed:
            Fail(err, "cannot open " + path + ": it could not be opened");
            return kExitImage;
        case LocateOutcome::ReadError:
            Fail(err, "cannot read " + path + ": read error" +
                          (chd ? std::string(" (a hunk is damaged or unreadable; chdman verify tells)")
                               : std::string()));
            return kExitImage;
        case LocateOutcome::Cancelled:
            Fail(err, "search of " + path + " was cancelled");
            return kExitImage;
    }
    return kExitImage;
}

std::string FileKey(const std::string& file) {
    std::error_code ec;
    // Accepts a path whose last parts do not exist. On an error the name as given serves as the
    // key.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(Utf8Path(file), ec);
    return ec ? file : canonical.u8string();
}
