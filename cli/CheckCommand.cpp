// check: whether each image's header is sound and why not, one finding per line or one JSON
// object per image; the exit status says whether there were warnings or errors.
#include <new>
#include <ostream>

#include "CheckDisc.h"
#include "CheckFormat.h"
#include "Command.h"
#include "DiscView.h"
#include "ImageOpen.h"
#include "JsonFormat.h"
#include "Options.h"
#include "Summary.h"

namespace {

const CliOption kJsonOption{"--json", "",
                            "Print one JSON object per image on a line of its own, with its "
                            "findings list, or an error object for one that failed"};

// Each worker writes only to its own job's out and err, and the emit step shows them later in
// argument order, so the workers share no stream.
class CCheckCommand final : public CCommand {
public:
    void AddOptions(COptionSink& options) override {
        // The parser is handed a reference to m_json and fills it during the parse, so the value
        // is settled by the time Run reads it.
        options.Flag(kJsonOption, m_json);
        options.Footer(
            "Exit status: 0 no finding, 4 warnings only, 5 at least one error (see "
            "docs/check.md for every rule).");
    }

    int Run(CCommandRun& run) override {
        const bool json = m_json;
        RunBatch(
            run.images, run.batch,
            [json, &run](CImageJob& job) {
                CBootHeader header;
                // Declared outside the try so that the handler below can still say what was known
                // of the image when memory ran out.
                OpenedImage opened;
                try {
                    if (auto status =
                            OpenImage(header, job.path, run.Opening(true, &job), job.err, opened)) {
                        // A status comes back only when opening failed. The object is written for
                        // a failed image too, so with --json the output keeps one line per image.
                        job.status = *status;
                        if (json)
                            job.out << ErrorJsonLine(job.path, opened, *status, FirstError(job))
                                    << '\n';
                        return;
                    }
                    const DiscView view =
                        DiscViewOfTarget(opened.disc, opened.file, header.HeaderOffset());
                    const DiscCheck check =
                        CheckDisc(view, header.HeaderOffset(), header.HeaderBytes(),
                                  header.GetAreaTextState());
                    // The status comes from the findings: an image that opened without trouble
                    // still ends with 4 or 5 when a rule was broken.
                    job.status = CheckExitStatus(check);
                    if (json)
                        job.out << CheckJsonLine(job.path, opened, header.HeaderOffset(), check)
                                << '\n';
                    else
                        CheckText(check, job.out);
                } catch (const std::bad_alloc&) {
                    // As text, the exception goes on to RunBatch, which fails this job alone with
                    // one line on its err. As JSON it is handled here, since RunBatch would leave
                    // the image without its object.
                    if (!json) throw;
                    JsonOutOfMemory(job, opened);
                }
            },
            [&run, json](CImageJob& job) {
                // A heading between the objects would break the output for a reader that parses it
                // line by line.
                if (!json) run.Heading(job);
                run.Emit(job);
            },
            run.err);
        return run.Finish(false, false);
    }

private:
    bool m_json = false;
};

}  // namespace

std::unique_ptr<CCommand> MakeCheckCommand() {
    return std::make_unique<CCheckCommand>();
}
