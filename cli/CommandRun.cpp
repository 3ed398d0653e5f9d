/*
 * Moves what the jobs buffered to the real streams and passes the run's settings on to each
 * image's opening. Heading and Emit are called per image in argument order, Finish once after the
 * last.
 */
#include <ostream>
#include <string>

#include "Command.h"
#include "Diagnostics.h"
#include "JsonFormat.h"
#include "Summary.h"

void CCommandRun::Heading(const CImageJob& job) {
    if (!Several()) return;
    if (!m_first) out << '\n';
    m_first = false;
    out << "==> " << OneLineText(job.path) << " <==\n";
}

void CCommandRun::Emit(CImageJob& job) {
    out << job.out.str();
    err << job.err.str();
    // Flushed per image so that a long batch shows each result as its turn comes.
    out.flush();
}

int CCommandRun::Finish(bool isSet, bool dryRun) {
    if (Several()) PrintSummary(images, isSet, dryRun, err);
    return CombinedStatus(images);
}

ImageOpening CCommandRun::Opening(bool readOnly, CImageJob* job, CFileTurns* turns) const {
    ImageOpening how;
    how.readOnly = readOnly;
    // Points into env, as opener does below, so env must outlive the returned value.
    how.containers = &env.containers;
    how.job = job;
    how.allowOutside = allowOutside;
    how.opener = &env.opener;
    how.turns = turns;
    return how;
}

void JsonOutOfMemory(CImageJob& job, const OpenedImage& opened) {
    const std::string message = OneLineText(job.path + ": out of memory");
    job.status = kExitImage;
    job.out.str(std::string());
    Fail(job.err, message);
    job.out << ErrorJsonLine(job.path, opened, kExitImage, message) << '\n';
}
