// export-boot IMAGE FILE: the 32,768 bytes of the boot sector file, header first.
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

class CExportBootCommand final : public CCommand {
public:
    void AddOptions(COptionSink& options) override {
        options.Footer("Usage: export-boot IMAGE FILE. FILE is created or replaced.");
    }

    int Run(CCommandRun& run) override {
        int status = kExitOk;
        const std::optional<BootFileArgs> args = TakeBootFileArgs(run, "export-boot", status);
        if (!args) return status;
        CBootHeader header;
        // Declared after header, so it is destroyed first: its chd pointer refers to an image that
        // header's store owns.
        OpenedImage opened;
        if (auto failed = OpenImage(header, args->image, run.Opening(true), run.err, opened))
            return *failed;
        // Settled before FILE is touched: were FILE the image itself, the rename below would put
        // the exported bytes in the image's place.
        if (auto same = BootFileIsImage(run, opened, args->file)) return *same;
        // A second handle, because the searched one was moved into header. A null result is turned
        // into a ReadError, so both kinds of failure share one message.
        const std::unique_ptr<CImageFile> image = opened.Reopen();
        std::vector<unsigned char> bytes;
        const BootSectorResult r =
            image ? ExportBootSectorFile(*image, header.HeaderOffset(), bytes)
                  : BootSectorResult{BootSectorStatus::ReadError, "it could not be opened again"};
        if (!r.Ok()) {
            Fail(run.err,
                 "cannot export the boot sector file of " + opened.file + ": " + r.message);
            return kExitImage;
        }
        // Written beside FILE first and renamed over it, so FILE is never left half written.
        const std::filesystem::path target = Utf8Path(args->file);
        std::filesystem::path temp = target;
        // Appended to the whole name, so "boot.bin" gives "boot.bin.vantor-tmp" in the same
        // directory, where the rename need not cross file systems.
        temp += ".vantor-tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            // Pushes buffered bytes out now, so that a full disk shows in the test below; the
            // destructor could not report it. A failed open ends there too, since the stream keeps
            // its failed state.
            out.flush();
            if (!out) {
                std::error_code ec;
                std::filesystem::remove(temp, ec);
                Fail(run.err, "cannot write " + args->file);
                return kExitImage;
            }
        }
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            // Taken before the removal, which overwrites ec with its own result.
            const std::string why = ec.message();
            std::filesystem::remove(temp, ec);
            Fail(run.err, "cannot write " + args->file + ": " + why);
            return kExitImage;
        }
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<CCommand> MakeExportBootCommand() {
    return std::make_unique<CExportBootCommand>();
}
