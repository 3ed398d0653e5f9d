// import-boot IMAGE FILE: a whole boot sector file written into the image's 16 boot sectors.
#include <filesystem>
#include <fstream>
#include <ostream>

#include "BootFileArgs.h"
#include "BootSectorFile.h"
#include "Cli.h"
#include "Command.h"
#include "Diagnostics.h"
#include "ImageOpen.h"
#include "Options.h"
#include "Utf8Path.h"

namespace {

// FILE's bytes, at most one more than a boot sector file holds (so a longer one shows).
bool ReadBootFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
    std::error_code ec;
    const std::filesystem::path p = Utf8Path(path);
    // Tested before opening, so that a directory or a device is refused with a reason of its own.
    if (!std::filesystem::is_regular_file(p, ec)) {
        why = std::filesystem::exists(p, ec) ? "not a regular file" : "no such file";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        why = "it could not be opened";
        return false;
    }
    // One byte more than allowed is asked for: a file of 40000 bytes yields 32769, enough to show
    // that it is too long without reading the rest.
    bytes.resize(bootsector::kSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Cut to what was really read, so the caller can judge the file by bytes.size().
    bytes.resize(std::size_t(in.gcount()));
    // Only bad() counts as an error. A file of the right size also ends the read early, which sets
    // the end-of-file and fail bits.
    if (in.bad()) {
        why = "read error";
        return false;
    }
    return true;
}

// FILE is read and measured first, then the image is searched for its header, and only then is a
// writable handle opened. Exit codes follow the culprit: kExitUsage for a FILE that will not do,
// kExitImage for an image that cannot be opened or written.
class CImportBootCommand final : public CCommand {
public:
    void AddOptions(COptionSink& options) override {
        options.Footer(
            "Usage: import-boot IMAGE FILE. FILE must hold exactly 32768 bytes and start with "
            "the header's signature; raw sectors get their EDC/ECC recomputed.");
    }

    int Run(CCommandRun& run) override {
        int status = kExitOk;
        const std::optional<BootFileArgs> args = TakeBootFileArgs(run, "import-boot", status);
        if (!args) return status;
        std::vector<unsigned char> bytes;
        std::string why;
        if (!ReadBootFile(args->file, bytes, why)) {
            Fail(run.err, "cannot read " + args->file + ": " + why);
            return kExitUsage;
        }
        // Refused before the image is even opened: nothing to write with.
        if (bytes.size() != bootsector::kSize) {
            // A file of 100 bytes is reported with its exact size. For a longer one the true size
            // is unknown, since reading stopped one byte past the limit, so it says "more than
            // 32768".
            Fail(run.err, args->file + " is not a boot sector file: it holds " +
                              (bytes.size() > bootsector::kSize ? "more than " : "") +
                              std::to_string(bytes.size() > bootsector::kSize ? bootsector::kSize
                                                                              : bytes.size()) +
                              " bytes, not 32768");
            return kExitUsage;
        }
        CBootHeader header;
        OpenedImage opened;
        if (auto failed = OpenImage(header, args->image, run.Opening(false), run.err, opened))
            return *failed;
        // A returned status ends the run before anything is opened for this command's own writing.
        if (auto same = BootFileIsImage(run, opened, args->file)) return *same;
        // Reopen() will not do here, as it opens a plain file read-only. A disc's boot track comes
        // from the disc itself; a plain file is opened again with read-only off.
        const std::unique_ptr<CImageFile> image =
            opened.disc ? opened.disc->OpenTrack(opened.disc->BootTrack()).image
                        : OpenImageFile(opened.file, false);
        if (!image) {
            Fail(run.err, "cannot open " + opened.file + " for writing");
            return kExitImage;
        }
        const BootSectorResult r = ImportBootSectorFile(*image, header.HeaderOffset(), bytes);
        if (r.Ok()) return kExitOk;
        // These two statuses speak of FILE's content, so the message names FILE. Other failures
        // are put down to the image.
        const bool badFile =
            r.status == BootSectorStatus::WrongSize || r.status == BootSectorStatus::NoSignature;
        Fail(run.err, (badFile ? args->file + " is not a boot sector file: "
                               : "cannot import into " + opened.file + ": ") +
                          r.message);
        return badFile ? kExitUsage : kExitImage;
    }
};

}  // namespace

std::unique_ptr<CCommand> MakeImportBootCommand() {
    return std::make_unique<CImportBootCommand>();
}
