#include "Summary.h"

#include <algorithm>
#include <ostream>

#include "Cli.h"
#include "Diagnostics.h"

int CombinedStatus(const std::vector<std::unique_ptr<CImageJob>>& jobs) {
    int status = kExitOk;
    for (const auto& job : jobs) status = std::max(status, job->status);
    return status;
}

std::string FirstError(const CImageJob& job) {
    std::string text = job.err.str();
    text = text.substr(0, text.find('\n'));
    const std::string prefix = std::string(kProgram) + ": ";
    if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
    return text;
}

void PrintSummary(const std::vector<std::unique_ptr<CImageJob>>& jobs, bool isSet, bool dryRun,
                  std::ostream& err) {
    std::size_t good = 0, changed = 0, noHeader = 0, failed = 0;
    for (const auto& job : jobs) {
        // check's findings are a verdict on an image that was read.
        if (job->status == kExitOk || job->status == kExitWarnings ||
            job->status == kExitErrors) {
            ++good;
            if (job->changed) ++changed;
        } else if (job->status == kExitNoHeader) {
            ++noHeader;
        } else {
            ++failed;
        }
    }
    err << kProgram << ": " << jobs.size() << " images: ";
    if (isSet)
        err << changed << (dryRun ? " would change, " : " changed, ") << good - changed
            << " unchanged, ";
    else
        err << good << " read, ";
    err << noHeader << " without a header, " << failed << " failed\n";
}
