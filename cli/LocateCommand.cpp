// locate: the header's file offset.
#include <ostream>

#include "Command.h"
#include "Diagnostics.h"
#include "ImageOpen.h"
#include "Options.h"

namespace {

class CLocateCommand final : public CCommand {
public:
    void AddOptions(COptionSink&) override {}

    int Run(CCommandRun& run) override {
        const bool several = run.Several();
        RunBatch(
            run.images, run.batch,
            [&run](CImageJob& job) {
                CBootHeader header;
                OpenedImage opened;
                if (auto status =
                        OpenImage(header, job.path, run.Opening(true, &job), job.err, opened)) {
                    job.status = *status;
                    return;
                }
                job.out << header.HeaderOffset();
            },
            [&run, several](CImageJob& job) {
                const std::string offset = job.out.str();
                if (!offset.empty())
                    run.out << offset << (several ? "\t" + OneLineText(job.path) : "") << '\n';
                run.err << job.err.str();
                run.out.flush();
            },
            run.err);
        return run.Finish(false, false);
    }
};

}  // namespace

std::unique_ptr<CCommand> MakeLocateCommand() {
    return std::make_unique<CLocateCommand>();
}
