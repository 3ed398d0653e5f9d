// The command line: the program's options, one subcommand per row of the command table, the
// parse, and the hand-over to the command named.
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"
#include "Command.h"
#include "Diagnostics.h"
#include "JsonFormat.h"
#include "Options.h"

namespace {

// The sink commands declare their options to, over CLI11.
class CAppOptions final : public COptionSink {
public:
    explicit CAppOptions(CLI::App& app) : m_app(app) {}

    void Flag(const CliOption& option, bool& on) override {
        m_app.add_flag(option.name, on, option.help);
    }
    void Text(const CliOption& option, std::optional<std::string>& value) override {
        Given& given = m_given.emplace_back();
        given.target = &value;
        given.option =
            m_app.add_option(option.name, given.text, option.help)->type_name(option.valueName);
    }
    void List(const CliOption& option, std::vector<std::string>& names) override {
        m_app.add_option(option.name, names, option.help)
            ->delimiter(',')
            ->allow_extra_args(false)  // one list per use, so IMAGE may follow it
            ->type_name(option.valueName);
    }
    void Footer(const std::string& text) override { m_app.footer(text); }

    // After the parse: the texts given land in their commands.
    void Collect() {
        for (Given& given : m_given)
            if (given.option->count() > 0) *given.target = given.text;
    }

private:
    struct Given {
        CLI::Option* option = nullptr;
        std::string text;
        std::optional<std::string>* target = nullptr;
    };
    CLI::App& m_app;
    std::list<Given> m_given;  // stays where it is: CLI11 writes into text
};

// The whole command line, built from the command table.
struct CliParser {
    struct Entry {
        CLI::App* app = nullptr;
        std::unique_ptr<CCommand> command;
        std::unique_ptr<CAppOptions> options;
    };

    CLI::App app{"Shows and edits the boot header of Dreamcast disc images in place.", kProgram};
    std::vector<std::string> paths;
    unsigned jobs = 1;
    bool quiet = false;
    bool allowOutside = false;
    std::vector<Entry> entries;

    explicit CliParser(unsigned processors) : jobs(processors) {
        app.set_version_flag("--version", std::string(kProgram) + " " + VANTOR_VERSION);
        app.require_subcommand(1);
        // "/name" is a file name on every system, never an option (CLI11's default on Windows).
        app.allow_windows_style_options(false);
        app.footer(
            "Exit status: 0 done, 1 no boot header in the image, 2 bad usage or value,\n"
            "3 the image cannot be opened, read or written; with several images, the highest\n"
            "met. A .gdi or .cue stands for the track file that holds the boot header.\n"
            "Put -- before an IMAGE whose name begins with a dash.");
        for (const CommandRow& row : Commands()) {
            Entry entry;
            entry.app = app.add_subcommand(row.name, row.help);
            // Every command takes several images, runs them in parallel and can be kept quiet.
            entry.app->add_option("IMAGE", paths, "Disc image files, .gdi or .cue indexes")
                ->required();
            entry.app->add_option(kJobsOption.name, jobs, kJobsOption.help)
                ->check(CLI::Range(1u, 1024u))
                ->type_name(kJobsOption.valueName);
            entry.app->add_flag(kQuietOption.name, quiet, kQuietOption.help);
            // Every command opens sets, so every command follows the same rule for them.
            entry.app->add_flag(kAllowOutsideOption.name, allowOutside, kAllowOutsideOption.help);
            entry.command = row.make();
            entry.options = std::make_unique<CAppOptions>(*entry.app);
            entry.command->AddOptions(*entry.options);
            entries.push_back(std::move(entry));
        }
    }
};

// "locate, show or set"
std::string CommandNames() {
    std::string names;
    const std::vector<CommandRow>& rows = Commands();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) names += i + 1 == rows.size() ? " or " : ", ";
        names += rows[i].name;
    }
    return names;
}

bool IsCommand(const char* word) {
    const std::vector<CommandRow>& rows = Commands();
    return std::any_of(rows.begin(), rows.end(),
                       [word](const CommandRow& row) { return std::strcmp(row.name, word) == 0; });
}

// CLI11 words some errors over several lines; ours are one line each.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line;
    for (const char c : text) {
        if (c == '\n')
            line += "; ";
        else if (c != '\r')
            line += c;
    }
    return line;
}

std::vector<std::string> LongNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

}  // namespace

CliDescription DescribeCli() {
    CliParser parser(1);
    CliDescription d;
    d.options = LongNames(parser.app);
    for (const CliParser::Entry& entry : parser.entries)
        d.commands.push_back({entry.app->get_name(), LongNames(*entry.app)});
    return d;
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CliEnvironment env;
    env.processors = std::max(1u, std::thread::hardware_concurrency());
    return RunCli(argc, argv, out, err, env);
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
    CliParser parser(env.processors);
    CLI::App& app = parser.app;

    // CLI11 would only say that a command is missing; name the word it did not know.
    if (argc > 1 && argv[1][0] != '-' && !IsCommand(argv[1])) {
        Fail(err, std::string("unknown command ") + Quoted(argv[1]) + "; use " + CommandNames() +
                      " (see " + kProgram + " --help)");
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        std::string hint = " (see " + std::string(kProgram) + " --help)";
        // CLI11 reads a lone argument with a leading dash as an option.
        if (std::string(e.what()).find("IMAGE is required") != std::string::npos)
            hint = " (put -- before an IMAGE whose name begins with a dash; see " +
                   std::string(kProgram) + " --help)";
        Fail(err, OneLine(e.what()) + hint);
        return kExitUsage;
    }

    for (CliParser::Entry& entry : parser.entries) {
        if (!entry.app->parsed()) continue;
        entry.options->Collect();
        std::vector<std::unique_ptr<CImageJob>> images;
        for (const std::string& p : parser.paths) images.push_back(std::make_unique<CImageJob>(p));
        BatchOptions batch;
        batch.workers = parser.jobs;
        batch.progress = env.errIsTerminal && !parser.quiet;
        CCommandRun run(images, batch, env, parser.allowOutside, out, err);
        return entry.command->Run(run);
    }
    return kExitUsage;
}
