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

// What the command line cannot tell from its arguments.
struct CliEnvironment {
    bool errIsTerminal = false;  // standard error is a terminal: a progress line may be drawn
    unsigned processors = 1;     // the default of --jobs
};

// Runs one command line; normal output goes to out, each error as one line to err.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& env);
// The same, as for output that is not a terminal, with the processors the system reports.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
