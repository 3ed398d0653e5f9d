// show --json and the quoted values of errors and dry runs: JSON on one line.
#pragma once

#include <string>

#include "BootHeader.h"

struct OpenedImage;
struct DiscCheck;

// Quoted and escaped as a JSON string, so that any Latin-1 bytes fit on one line.
std::string Quoted(const std::string& latin1);
// The same for text that is UTF-8 already (what the user typed), shown as given.
std::string QuotedUtf8(const std::string& utf8);

// Names of the sector layouts as the JSON gives them ("mode1_2352", "plain").
const char* LayoutKey(SectorLayout layout);

// One image's object: which image, and every field as show prints them; with disc, then the
// boot file and the copies of the header.
std::string ShowJsonLine(CBootHeader& header, const std::string& argument,
                         const OpenedImage& opened, const DiscCheck* disc = nullptr);
// The object of an image that failed: which image, and the exit code and message.
std::string ErrorJsonLine(const std::string& argument, const OpenedImage& opened, int code,
                          const std::string& message);
