// vantor-cli: locate, show and set the boot header of an image from the command line.
#pragma once

#include <iosfwd>

// Exit statuses of vantor-cli.
enum CliExit : int {
    kExitOk = 0,
    kExitNoHeader = 1,
    kExitUsage = 2,  // bad usage or a bad value
    kExitImage = 3,  // the image cannot be opened, read or written
};

// Runs one command line; normal output goes to out, each error as one line to err.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
