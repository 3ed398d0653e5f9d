/*
 * Builds the JSON objects that describe one image each and prints every object as a single line.
 * ImageJson starts both the success and the error object, so the two name their image with the
 * same keys. Key order is insertion order, which makes the sequence of assignments part of the
 * output. Header text is Latin-1 and is converted to UTF-8 on its way in, while paths go in as
 * they are.
 */
#include "JsonFormat.h"

#include <nlohmann/json.hpp>

#include "AreaText.h"
#include "CheckDisc.h"
#include "DiscSet.h"
#include "HeaderView.h"
#include "ImageOpen.h"
#include "JsonImage.h"
#include "TextCodec.h"

std::string JsonLine(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json ImageJson(const std::string& argument, const OpenedImage& opened) {
    nlohmann::ordered_json j;
    j["path"] = argument;
    // A container counts as an index too, though its track lies inside the same file. For a plain
    // image the key stays, with null, so that readers find the same keys each time.
    if (opened.container || DiscIndexKindOf(argument) != DiscIndexKind::None)
        j["index"] = argument;
    else
        j["index"] = nullptr;
    // A set whose index could not be read has no track to name.
    if (opened.track) {
        j["track_file"] = opened.file;
        j["track_number"] = opened.track->number;
    } else {
        j["track_file"] = nullptr;
        j["track_number"] = nullptr;
    }
    return j;
}

std::string Quoted(const std::string& latin1) {
    // Every Latin-1 byte has a UTF-8 form, so the replacement of bad bytes never comes into play
    // on this path.
    return QuotedUtf8(Latin1ToUtf8(latin1));
}

std::string QuotedUtf8(const std::string& utf8) {
    return nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* LayoutKey(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352:
            return "mode1_2352";
        case SectorLayout::Mode2F1_2352:
            return "mode2f1_2352";
        case SectorLayout::Mode2F1_2336:
            return "mode2f1_2336";
        case SectorLayout::Plain:
            // Leaves the switch for the shared return, which also serves a value outside the enum.
            // Without a default, compilers can warn when a new layout is not handled.
            break;
    }
    return "plain";
}

namespace {

nlohmann::ordered_json OrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// Appends the disc keys after the header fields. A missing boot file or a failed copy search is
// reported inside the object, with null and a reason, and does not stop the line from being
// printed.
void AddDisc(nlohmann::ordered_json& j, const DiscCheck& disc) {
    const BootFileLookup& f = disc.bootFile;
    if (f.status == IsoStatus::Ok) {
        j["boot_file"] = {{"name", Latin1ToUtf8(f.name)}, {"lba", f.lba}, {"size", f.size}};
        j["boot_file_reason"] = nullptr;
    } else {
        j["boot_file"] = nullptr;
        j["boot_file_reason"] = f.status == IsoStatus::NotFound
                                    ? std::string("not in the root directory")
                                    : Latin1ToUtf8(f.message);
    }
    // Found in a pass of its own, because the boot copy may come after copies that are compared
    // with it. Without one, boot stays null and differs_in is an empty list.
    const HeaderCopy* boot = nullptr;
    for (const HeaderCopy& c : disc.copies.copies)
        if (c.boot) boot = &c;
    nlohmann::ordered_json copies = nlohmann::ordered_json::array();
    for (const HeaderCopy& c : disc.copies.copies)
        copies.push_back(
            {{"track_number", c.trackNumber},
             {"offset", c.offset},
             {"boot", c.boot},
             {"agrees", c.agrees},
             {"differs_in", boot && !c.agrees ? DifferingFieldKeys(c.bytes, boot->bytes)
                                              : std::vector<std::string>{}},
             {"edc_ok", c.badSectors.empty()}});
    j["copies"] = copies;
    j["copies_truncated"] = disc.copies.truncated;
    j["copies_error"] = disc.copies.Ok() ? nlohmann::ordered_json(nullptr)
                                         : OrNull(Latin1ToUtf8(disc.copies.message));
}

}  // namespace

std::string ShowJsonLine(CBootHeader& header, const std::string& argument,
                         const OpenedImage& opened, const DiscCheck* disc) {
    // Decoded before the loop because it changes header, and the result is needed when the loop
    // reaches OsDigit.
    const PeripheralFlags flags = DecodePeripherals(header);
    nlohmann::ordered_json j = ImageJson(argument, opened);
    j["offset"] = header.HeaderOffset();
    // A raw sector whose EDC fails is still raw: named by its structure, with edc_ok false.
    j["sector"] = {{"layout", LayoutKey(header.HeaderSectorStructure())},
                   {"edc_ok", header.HeaderSectorEdcHeld()}};
    for (const HeaderFieldInfo& info : kHeaderFields) {
        // RegionJ stands for all three regions: one object is written at its place, and RegionU
        // and RegionE are skipped further down.
        if (info.field == HeaderField::RegionJ) {
            // A reference into j, whose members ordered_json keeps in a vector: adding a key to j
            // itself while r is in use could leave it dangling.
            auto& r = j["regions"];
            r["japan"] = RegionFlagOn(header.GetRegionJ(), kRegionSymbols[0]);
            r["usa"] = RegionFlagOn(header.GetRegionU(), kRegionSymbols[1]);
            r["europe"] = RegionFlagOn(header.GetRegionE(), kRegionSymbols[2]);
            j["area_text"] = AreaTextStateName(header.GetAreaTextState());
            continue;
        }
        if (IsRegion(info.field)) continue;
        j[info.key] = Latin1ToUtf8(header.GetField(info.field));
        // Written straight after media_id to keep the two side by side. Null tells that the bytes
        // it is computed from are not all in the file.
        if (info.field == HeaderField::MediaId) {
            if (MediaIdCoveredInFile(header))
                j["media_id_expected"] = header.ExpectedMediaId();
            else
                j["media_id_expected"] = nullptr;
        }
        if (info.field == HeaderField::OsDigit) {
            auto& p = j["peripherals"];
            for (std::size_t i = 0; i < kPeripheralCount; ++i) p[kPeripherals[i].key] = flags.on[i];
        }
    }
    if (disc) AddDisc(j, *disc);
    return JsonLine(j);
}

std::string ErrorJsonLine(const std::string& argument, const OpenedImage& opened, int code,
                          const std::string& message) {
    nlohmann::ordered_json j = ImageJson(argument, opened);
    j["error"] = {{"code", code}, {"message", message}};
    return JsonLine(j);
}
