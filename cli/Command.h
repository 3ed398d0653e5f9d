// A vantor-cli command: its options and how it runs over the images named. Each lives in a
// file of its own and is listed once in kCommands (Commands.cpp).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Batch.h"
#include "Cli.h"
#include "ImageOpen.h"

class COptionSink;

// What a command runs with once its command line parsed.
class CCommandRun {
public:
    CCommandRun(std::vector<std::unique_ptr<CImageJob>>& images, const BatchOptions& batch,
                const CliEnvironment& env, bool allowOutside, std::ostream& out, std::ostream& err)
        : images(images), batch(batch), env(env), allowOutside(allowOutside), out(out), err(err) {}

    std::vector<std::unique_ptr<CImageJob>>& images;  // one per IMAGE, in argument order
    const BatchOptions batch;
    const CliEnvironment& env;
    const bool allowOutside;  // --allow-outside: a set's track may lie outside its folder
    std::ostream& out;
    std::ostream& err;

    bool Several() const { return images.size() > 1; }
    // "==> name <==" before each image's text when there are several, a blank line between.
    void Heading(const CImageJob& job);
    // The image's output, then its errors.
    void Emit(CImageJob& job);
    // With several images, the summary line on err; then the exit status of them all.
    int Finish(bool isSet, bool dryRun);
    // How an image of this run is opened: read-only or not, with the program's containers and
    // opener and the set rule given, for job's progress; turns, when given, keeps two writes
    // to one file apart.
    ImageOpening Opening(bool readOnly, CImageJob* job = nullptr,
                         CFileTurns* turns = nullptr) const;

private:
    bool m_first = true;
};

// For a command whose --json gives one object per image: the image whose work ran out of
// memory gets its error object and message all the same, its partial output dropped.
void JsonOutOfMemory(CImageJob& job, const OpenedImage& opened);

class CCommand {
public:
    virtual ~CCommand() = default;
    // Declares the command's own options (IMAGE, --jobs, --quiet and --allow-outside come with
    // every command).
    virtual void AddOptions(COptionSink& options) = 0;
    // Runs after a successful parse; returns the exit status.
    virtual int Run(CCommandRun& run) = 0;
};

struct CommandRow {
    const char* name;  // the word on the command line
    const char* help;  // one line in the program's --help
    std::unique_ptr<CCommand> (*make)();
};

// Every command, in the order --help lists them.
const std::vector<CommandRow>& Commands();

// The commands, one file each.
std::unique_ptr<CCommand> MakeLocateCommand();
std::unique_ptr<CCommand> MakeShowCommand();
std::unique_ptr<CCommand> MakeSetCommand();
std::unique_ptr<CCommand> MakeCheckCommand();
std::unique_ptr<CCommand> MakeExportBootCommand();
std::unique_ptr<CCommand> MakeImportBootCommand();
