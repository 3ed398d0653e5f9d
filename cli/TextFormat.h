// show as text: one labelled line per fact, as a person reads it.
#pragma once

#include <iosfwd>
#include <string>

#include "BootHeader.h"

struct OpenedImage;
struct DiscCheck;

// Text as the terminal should see it: UTF-8, one line, control bytes escaped.
std::string Printable(const std::string& latin1);

void ShowText(CBootHeader& header, const std::string& argument, const OpenedImage& opened,
              std::ostream& out);

// show's lines about the disc, after the header's: the boot file in the boot track's file
// system and every copy of the header, each with whether it agrees with the boot copy.
void ShowDiscText(const DiscCheck& disc, std::ostream& out);
