// Whether a boot header is sound: findings, each naming the rule it broke, how bad that is, the
// field, what the field holds and what was expected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AreaText.h"

enum class Severity : std::uint8_t {
    Warning,  // unusual, but consoles and emulators may still take it
    Error,    // a console or emulator is known to refuse it
};

// "warning" or "error", as text and JSON give it.
const char* SeverityName(Severity severity);

struct Finding {
    std::string rule;  // stable name, such as "media-id"
    Severity severity = Severity::Warning;
    std::string field;     // the header field's key ("media_id"), or what else it concerns
    std::string found;     // what it holds, with bytes outside printable ASCII as \xNN
    std::string expected;  // what was expected, in words
};

using Findings = std::vector<Finding>;

// True when any finding is an error.
bool HasError(const Findings& findings);

// Rule names, one per check; tests and callers compare against these.
namespace rule {
constexpr const char* kHardwareId = "hardware-id";
constexpr const char* kMakerId = "maker-id";
constexpr const char* kMediaConfig = "media-config";
constexpr const char* kDiscNumber = "disc-number";
constexpr const char* kMediaId = "media-id";
constexpr const char* kProductId = "product-id";
constexpr const char* kVersion = "version";
constexpr const char* kReleaseDate = "release-date";
constexpr const char* kPrintable = "printable";
constexpr const char* kBootFileName = "boot-file-name";
constexpr const char* kPeripheralDigit = "peripheral-digit";
constexpr const char* kPeripheralReserved = "peripheral-reserved";
constexpr const char* kRegionSymbol = "region-symbol";
constexpr const char* kNoRegion = "no-region";
constexpr const char* kAreaText = "area-text";
constexpr const char* kAreaTextAbsent = "area-text-absent";
// Rules about the disc rather than the header's bytes alone.
constexpr const char* kFilesystem = "filesystem";
constexpr const char* kBootFileMissing = "boot-file-missing";
constexpr const char* kBootFileCase = "boot-file-case";
constexpr const char* kBootFileOutside = "boot-file-outside";
constexpr const char* kBootFileTrack = "boot-file-track";
constexpr const char* kToc = "toc";
constexpr const char* kCopiesDiffer = "copies-differ";
constexpr const char* kBootSectorEdc = "boot-sector-edc";
}  // namespace rule

// Shows bytes as text: printable ASCII as it is, anything else as \xNN.
std::string EscapedBytes(const unsigned char* bytes, std::size_t size);

// Every rule over the 256 header bytes, in field order. area tells what the area-protection
// block holds beside them (Absent when it was not found).
Findings CheckHeaderRules(const std::array<unsigned char, 256>& header, AreaTextState area);
