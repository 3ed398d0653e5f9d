// show: every field, as text or as one JSON object per image.
#include <ostream>

#include "CheckDisc.h"
#include "Command.h"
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
        const auto* containers = &run.env.containers;
        RunBatch(
            run.images, run.batch,
            [json, containers](CImageJob& job) {
                CBootHeader header;
                OpenedImage opened;
                const ImageOpening how{true, containers, &job};
                if (auto status = OpenImage(header, job.path, how, job.err, opened)) {
                    job.status = *status;
                    if (json)
                        job.out << ErrorJsonLine(job.path, opened, *status, FirstError(job))
                                << '\n';
                    return;
                }
                const DiscView view =
                    DiscViewOfTarget(opened.disc, opened.file, header.HeaderOffset());
                const DiscCheck disc = CheckDisc(view, header.HeaderOffset(),
                                                 header.HeaderBytes(), header.GetAreaTextState());
                if (json) {
                    job.out << ShowJsonLine(header, job.path, opened, &disc) << '\n';
                } else {
                    ShowText(header, job.path, opened, job.out);
                    ShowDiscText(disc, job.out);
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
