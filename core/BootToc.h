// The table of contents that a boot sector file carries for the disc it boots, checked against
// the tracks the image actually has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "DiscView.h"

// Layout: 0x100 bytes into the boot sector file, the magic "TOC1", then 99 little-endian
// 32-bit entries for tracks 1 to 99, then the first track, the last track and the lead-out.
// An entry holds control in its top 4 bits, ADR in the next 4 and the frame address (disc
// address + 150) in the low 24; an unused entry is all ones. First and last hold the track
// number in bits 16-23. Control bit 2 (value 4) marks a data track.
namespace boottoc {
constexpr std::size_t kOffset = 0x100;
constexpr char kMagic[4] = {'T', 'O', 'C', '1'};
constexpr std::size_t kEntries = 99;
constexpr std::size_t kSize = 4 + (kEntries + 3) * 4;
static_assert(kOffset + kSize <= 0x300, "the table ends where the licence code begins");
constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
constexpr std::int64_t kFrameBias = 150;
}  // namespace boottoc

struct TocCheck {
    bool present = false;  // the magic was there, so the table was compared
    std::string note;      // why it was not compared, or what could not be compared
    Findings findings;     // one per disagreement (rule "toc", warnings)
};

// bootFile: the boot sector file's first bytes (at least kOffset + kSize of them for the
// table to be read). tracks: the image's tracks; a startLba of -1 is not compared.
TocCheck CheckBootToc(const unsigned char* bootFile, std::size_t size,
                      const std::vector<DiscViewTrack>& tracks);
