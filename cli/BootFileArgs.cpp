/*
 * Sorts out the IMAGE and FILE arguments of a boot sector command and refuses a pair that is one
 * file. The keys are compared first for the two names as given, then, once the image is open, for
 * the file the header was looked for in.
 */
#include "BootFileArgs.h"

#include "Cli.h"
#include "Diagnostics.h"
#include "ImageOpen.h"

std::optional<BootFileArgs> TakeBootFileArgs(CCommandRun& run, const char* command, int& status) {
    // Set before the checks so that both early returns report bad usage.
    status = kExitUsage;
    if (run.images.size() != 2) {
        Fail(run.err, std::string(command) + " takes an IMAGE and a FILE (see " + kProgram + " " +
                          command + " --help)");
        return std::nullopt;
    }
    BootFileArgs args{run.images[0]->path, run.images[1]->path};
    // The boot sector file written over the image, or read from it as it is written, would
    // destroy it.
    if (FileKey(args.image) == FileKey(args.file)) {
        Fail(run.err, "the boot sector file " + args.file + " is the image itself");
        return std::nullopt;
    }
    status = kExitOk;
    return args;
}

std::optional<int> BootFileIsImage(CCommandRun& run, const OpenedImage& opened,
                                   const std::string& file) {
    if (FileKey(opened.file) != FileKey(file)) return std::nullopt;
    Fail(run.err, "the boot sector file " + file + " is the image itself");
    return kExitUsage;
}
