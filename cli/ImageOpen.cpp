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
    opened = OpenedImage{target.file, std::nullopt, target.disc, nullptr};
    if (target.hasTrack) opened.track = target.track;
    if (!target.Ok()) {
        if (target.status == TargetStatus::TrackOutside)
            Fail(err, target.message + " (with " + kAllowOutsideOption.name + ")");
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
        if (size >= 0) how.job->SearchStarts(size);
        locate.progress = &how.job->progress;
    }
    header.SetReporter([](const std::string&) {});  // the CLI words its own messages
    switch (header.Locate(std::move(target.image), target.StorePath(), locate)) {
        case LocateOutcome::Located:
            return std::nullopt;
        case LocateOutcome::NotLocated:
            Fail(err, "no boot header in " + path);
            return kExitNoHeader;
        case LocateOutcome::OpenFailed:
            Fail(err, "cannot open " + path + ": it could not be opened");
            return kExitImage;
        case LocateOutcome::ReadError:
            Fail(err, "cannot read " + path + ": read error");
            return kExitImage;
        case LocateOutcome::Cancelled:
            Fail(err, "search of " + path + " was cancelled");
            return kExitImage;
    }
    return kExitImage;
}

std::string FileKey(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(Utf8Path(file), ec);
    return ec ? file : canonical.u8string();
}
