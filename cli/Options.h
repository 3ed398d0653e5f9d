// Options as vantor-cli declares them: a name, what its value is called, and its help. A
// command hands its options to a sink, which the parser implements; commands never see the
// parser itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CliOption {
    std::string name;       // "--jobs"
    std::string valueName;  // "N"; empty for a flag
    std::string help;
};

// Options every command takes, with its IMAGE arguments.
inline const CliOption kJobsOption{"--jobs", "N",
                                   "Images worked on at once (default: the number of processors)"};
inline const CliOption kQuietOption{"--quiet", "", "No progress line on standard error"};
// Off, an index cannot point a write (or a read) at any file the user can reach.
inline const CliOption kAllowOutsideOption{
    "--allow-outside", "",
    "Follow a .gdi or .cue track file named by an absolute path or one outside the index's "
    "folder"};

class COptionSink {
public:
    virtual ~COptionSink() = default;
    // A switch: on is raised when it is given.
    virtual void Flag(const CliOption& option, bool& on) = 0;
    // One text value; left empty when the option is not given.
    virtual void Text(const CliOption& option, std::optional<std::string>& value) = 0;
    // NAME[,NAME...]: each use adds its names (one list per use, so IMAGE may follow it).
    virtual void List(const CliOption& option, std::vector<std::string>& names) = 0;
    // Text shown after the command's options in its --help.
    virtual void Footer(const std::string& text) = 0;
};
