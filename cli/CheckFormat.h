// check as text and as JSON, and the exit status its findings call for.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "CheckDisc.h"

struct OpenedImage;

// One finding per line: "error boot-file-missing first_read_filename: found ...; expected ...",
// then the boot file, the copies and any note, each on a line of its own.
void CheckText(const DiscCheck& check, std::ostream& out);

// One image's object: which image, the header's offset, the boot file, the copies, the table
// of contents and the findings list.
std::string CheckJsonLine(const std::string& argument, const OpenedImage& opened,
                          std::int64_t offset, const DiscCheck& check);

// 0 without findings, 4 with warnings only, 5 with an error.
int CheckExitStatus(const DiscCheck& check);
