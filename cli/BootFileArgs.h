// export-boot and import-boot take an IMAGE and the boot sector FILE, in that order.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Command.h"

struct BootFileArgs {
    std::string image;
    std::string file;
};

// The two arguments, or (having said why on err) the exit status of a bad command line:
// exactly two, and not the same file twice.
std::optional<BootFileArgs> TakeBootFileArgs(CCommandRun& run, const char* command, int& status);

// Once the image is opened: the exit status (having said why on err) when the boot sector
// file is the file searched, as a set's track may be under another name.
std::optional<int> BootFileIsImage(CCommandRun& run, const OpenedImage& opened,
                                   const std::string& file);
