/*
 * Turns one finished DiscCheck into text lines or a single JSON object, and its findings into an
 * exit status. The text form passes the found and expected values, the boot file's name and the
 * note through OneLineText so that each entry stays on one line, while the JSON form takes them
 * unchanged.
 */
#include "CheckFormat.h"

#include <ostream>

#include "Cli.h"
#include "Diagnostics.h"
#include "JsonFormat.h"
#include "JsonImage.h"

namespace {

// Sector 45000, size 1000 and track 3 give "sector 45000, 1000 bytes, track 3"; a track number of
// 0 leaves the last part out. Meant for a boot file whose status is Ok.
std::string Place(const DiscCheck& c) {
    return "sector " + std::to_string(c.bootFile.lba) + ", " + std::to_string(c.bootFile.size) +
           " bytes" + (c.bootFileTrack > 0 ? ", track " + std::to_string(c.bootFileTrack) : "");
}

}  // namespace

void CheckText(const DiscCheck& check, std::ostream& out) {
    for (const Finding& f : check.findings)
        out << SeverityName(f.severity) << ' ' << f.rule << ' ' << f.field << ": found "
            << (f.found.empty() ? "nothing" : OneLineText(f.found)) << "; expected "
            << OneLineText(f.expected) << '\n';
    // The boot file, the copies and the note still follow this line.
    if (check.findings.empty()) out << "no findings\n";
    if (check.bootFile.status == IsoStatus::Ok)
        out << "boot file " << OneLineText(check.bootFile.name) << ": " << Place(check) << '\n';
    // The boot test comes first, so the boot copy is marked "(boot)" whatever its agrees flag
    // says.
    for (const HeaderCopy& c : check.copies.copies)
        out << "copy in track " << c.trackNumber << " at offset " << c.offset
            << (c.boot     ? " (boot)"
                : c.agrees ? " (agrees)"
                           : " (differs)")
            << '\n';
    if (!check.toc.note.empty()) out << "note: " << OneLineText(check.toc.note) << '\n';
}

std::string CheckJsonLine(const std::string& argument, const OpenedImage& opened,
                          std::int64_t offset, const DiscCheck& check) {
    // ordered_json keeps keys in the order they are added, so moving an assignment below moves its
    // key in the output.
    nlohmann::ordered_json j = ImageJson(argument, opened);
    j["offset"] = offset;
    // The key is there in either case, null when the boot file was not found, so a reader need not
    // test for it.
    if (check.bootFile.status == IsoStatus::Ok)
        j["boot_file"] = {
            {"name", check.bootFile.name},
            {"lba", check.bootFile.lba},
            {"size", check.bootFile.size},
            {"track_number", check.bootFileTrack > 0 ? nlohmann::ordered_json(check.bootFileTrack)
                                                     : nlohmann::ordered_json(nullptr)}};
    else
        j["boot_file"] = nullptr;
    // Made an array from the start: with no copies it is written as [], where a default value
    // would be null. The findings list below does the same.
    nlohmann::ordered_json copies = nlohmann::ordered_json::array();
    for (const HeaderCopy& c : check.copies.copies)
        copies.push_back({{"track_number", c.trackNumber},
                          {"offset", c.offset},
                          {"layout", LayoutKey(c.layout)},
                          {"boot", c.boot},
                          {"agrees", c.agrees},
                          {"bad_sectors", c.badSectors}});
    j["copies"] = copies;
    j["copies_truncated"] = check.copies.truncated;
    j["toc"] = {{"present", check.toc.present},
                {"note", check.toc.note.empty() ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(check.toc.note)}};
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& f : check.findings)
        findings.push_back({{"rule", f.rule},
                            {"severity", SeverityName(f.severity)},
                            {"field", f.field},
                            {"found", f.found},
                            {"expected", f.expected}});
    j["findings"] = findings;
    return JsonLine(j);
}

int CheckExitStatus(const DiscCheck& check) {
    // Tested first because an empty list has no error either and would otherwise come out as
    // warnings, status 4 instead of 0.
    if (check.findings.empty()) return kExitOk;
    return HasError(check.findings) ? kExitErrors : kExitWarnings;
}
