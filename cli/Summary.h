// What several images came to: the last line on standard error and the exit status.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Batch.h"

// The exit status of several images: the highest met, 0 when all succeeded.
int CombinedStatus(const std::vector<std::unique_ptr<CImageJob>>& jobs);

// The first error an image's run reported, without the program's name.
std::string FirstError(const CImageJob& job);

// "vantor-cli: N images: ..." counting read (or changed and unchanged), without a header and
// failed.
void PrintSummary(const std::vector<std::unique_ptr<CImageJob>>& jobs, bool isSet, bool dryRun,
                  std::ostream& err);
