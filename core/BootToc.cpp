/*
 * Compares the track table inside a boot sector file with the image's track list and turns each
 * disagreement into a warning. It walks the table's slots rather than the image's tracks, so it
 * notices both a listed track the image lacks and an image track the table omits. Unknown start
 * positions yield one shared note instead of findings.
 */
#include "BootToc.h"

#include <cstring>

namespace {

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

const DiscViewTrack* TrackNumbered(const std::vector<DiscViewTrack>& tracks, int number) {
    for (const DiscViewTrack& t : tracks)
        if (t.number == number) return &t;
    return nullptr;
}

void Add(TocCheck& c, int track, const std::string& found, const std::string& expected) {
    c.findings.push_back({rule::kToc, Severity::Warning, "toc",
                          "track " + std::to_string(track) + ": " + found, expected});
}

}  // namespace

TocCheck CheckBootToc(const unsigned char* bootFile, std::size_t size,
                      const std::vector<DiscViewTrack>& tracks) {
    TocCheck c;
    // The size test guards the comparison after it: the table needs 256 + 412 = 668 bytes.
    if (size < boottoc::kOffset + boottoc::kSize ||
        std::memcmp(bootFile + boottoc::kOffset, boottoc::kMagic, 4) != 0) {
        c.note = "the boot sector file holds no table of contents (no \"TOC1\" at 0x100)";
        return c;
    }
    c.present = true;
    const unsigned char* table = bootFile + boottoc::kOffset + 4;
    // The first and last track words follow the 99 entries, at indexes 99 and 100.
    const int first = int((Le32(table + boottoc::kEntries * 4) >> 16) & 0xFF);
    const int last = int((Le32(table + (boottoc::kEntries + 1) * 4) >> 16) & 0xFF);
    bool unknownStart = false;
    for (std::size_t i = 0; i < boottoc::kEntries; ++i) {
        const int number = int(i) + 1;
        const std::uint32_t e = Le32(table + i * 4);
        const DiscViewTrack* t = TrackNumbered(tracks, number);
        const bool inRange = number >= first && number <= last;
        if (e == boottoc::kUnused) {
            // An image track outside first to last is not reported when its slot is unused.
            if (t && inRange) Add(c, number, "not listed", "listed, as the image has it");
            continue;
        }
        // Example: 0x4100B05E has frame address 45,150, so sector 45,000, and control 4, so data.
        const std::int64_t lba = std::int64_t(e & 0xFFFFFF) - boottoc::kFrameBias;
        const bool data = ((e >> 28) & 4) != 0;
        if (!t) {
            Add(c, number, "listed at sector " + std::to_string(lba), "no such track in the image");
            continue;
        }
        if (t->data != data)
            Add(c, number, data ? "listed as data" : "listed as audio",
                t->data ? "data, as the image has it" : "audio, as the image has it");
        // The data or audio kind has already been compared, so a track without a known start still
        // gets that check.
        if (t->startLba < 0)
            unknownStart = true;
        else if (t->startLba != lba)
            Add(c, number, "listed at sector " + std::to_string(lba),
                "sector " + std::to_string(t->startLba) + ", where the image starts it");
    }
    if (unknownStart)
        c.note = "the image does not say where some tracks start; their places were not compared";
    return c;
}
