// vantor-cli: locate, show and set the boot header of an image from the command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ImageTarget.h"

// Exit statuses of vantor-cli.
enum CliExit : int {
    kExitOk = 0,
    kExitNoHeader = 1,
    kExitUsage = 2,  // bad usage or a bad value
    kExitImage = 3,  // the image cannot be opened, read or written
    kExitWarnings = 4,  // check: findings, none of them an error
    kExitErrors = 5,    // check: at least one finding is an error
};

// What the command line cannot tell from its arguments.
struct CliEnvironment {
    bool errIsTerminal = false;  // standard error is a terminal: a progress line may be drawn
    unsigned processors = 1;     // the default of --jobs
    // Container formats the program links (a .chd), asked in order whether they claim a name.
    std::vector<const CContainerFormat*> containers;
    // Opens plain images and track files; OpenImageFile when empty. Tests inject failing
    // files through it.
    ImageOpener opener;
};

// Runs one command line; normal output goes to out, each error as one line to err.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& env);
// The same, as for output that is not a terminal, with the processors the system reports.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The program's long options and each command's, as the parser knows them: what the help
// shows, and what the completion and the manual page are checked against.
struct CliCommandDescription {
    std::string name;
    std::vector<std::string> options;  // "--json", "--help", ...
};
struct CliDescription {
    std::vector<std::string> options;  // before any command: "--help", "--version"
    std::vector<CliCommandDescription> commands;
};
CliDescription DescribeCli();
