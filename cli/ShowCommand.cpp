// show: every field, as text or as one JSON object per image.
#include <new>
#include <ostream>
#include <string>

#include "CheckDisc.h"
#include "Command.h"
#include "Diagnostics.h"
#include "DiscView.h"
#include "ImageOpen.h"
#include "JsonFormat.h"
#include "Options.h"
#include "Summary.h"
#include "TextFormat.h"

namespace {

const CliOption kJsonOption{"--json", "",
                            "Print one JSON object per image on a line of its own, with an error "
                            "object for one that failed"};

class CShowCommand final : public CCommand {
public:
    void AddOptions(COptionSink& options) override { options.Flag(kJsonOption, m_json); }

    int Run(CCommandRun& run) override {
        const bool json = m_json;
        RunBatch(
            run.images, run.batch,
            [json, &run](CImageJob& job) {
                CBootHeader header;
                OpenedImage opened;
                try {
                    if (auto status =
                            OpenImage(header, job.path, run.Opening(true, &job), job.err, opened)) {
                        job.status = *status;
                        if (json)
                            job.out << ErrorJsonLine(job.path, opened, *status, FirstError(job))
                                    << '\n';
                        return;
                    }
                    // Only the start of each data track is searched for copies, where a disc
                    // keeps them: show stays a quick look; check reads every byte.
                    const DiscView view =
                        DiscViewOfTarget(opened.disc, opened.file, header.HeaderOffset());
                    const DiscCheck disc = CheckDisc(
                        view, header.HeaderOffset(), header.HeaderBytes(),
                        header.GetAreaTextState(), nullptr, headercopies::kTrackStartBytes);
                    if (json) {
                        job.out << ShowJsonLine(header, job.path, opened, &disc) << '\n';
                    } else {
                        ShowText(header, job.path, opened, job.out);
                        ShowDiscText(disc, job.out);
                    }
                } catch (const std::bad_alloc&) {
                    // In text the batch words the failure; so it does should even this fail.
                    if (!json) throw;
                    JsonOutOfMemory(job, opened);
                }
            },
            [&run, json](CImageJob& job) {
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

std::unique_ptr<CCommand> MakeShowCommand() {
    return std::make_unique<CShowCommand>();
}
