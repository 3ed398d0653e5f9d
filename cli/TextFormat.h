// show as text: one labelled line per fact, as a person reads it.
#pragma once

#include <iosfwd>
#include <string>

#include "BootHeader.h"

struct OpenedImage;

// Text as the terminal should see it: UTF-8, one line, control bytes escaped.
std::string Printable(const std::string& latin1);

void ShowText(CBootHeader& header, const std::string& argument, const OpenedImage& opened,
              std::ostream& out);
