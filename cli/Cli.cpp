#include "Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AreaText.h"
#include "Batch.h"
#include "BootHeader.h"
#include "DiscSet.h"
#include "ImageFile.h"
#include "Latin1.h"
#include "MediaId.h"
#include "Peripherals.h"

namespace {

constexpr const char kProgram[] = "vantor-cli";

// Labels as the desktop dialog shows them, in kPeripherals order.
constexpr std::array<std::pair<const char*, const char*>, kPeripheralCount> kPeripheralLabels{{
    {"mouse", "Mouse"},
    {"keyboard", "Keyboard"},
    {"gun", "Gun"},
    {"analog_y2", "Analog Y2"},
    {"analog_x2", "Analog X2"},
    {"analog_y1", "Analog Y1"},
    {"analog_x1", "Analog X1"},
    {"analog_l", "Analog L"},
    {"analog_r", "Analog R"},
    {"exp_dpad", "Exp D-Pad"},
    {"z", "Z"},
    {"y", "Y"},
    {"x", "X"},
    {"d", "D"},
    {"c", "C"},
    {"start_a_b_dpad", "Start,A,B,D-Pad"},
    {"mem_card", "Mem Card"},
    {"mic", "Mic."},
    {"puru_puru", "Puru Puru"},
    {"other", "Other"},
    {"vga_box", "VGA box"},
    {"sega_os", "SEGA OS"},
}};

constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool LabelsFollowPeripherals() {
    for (std::size_t i = 0; i < kPeripheralCount; ++i)
        if (!SameText(kPeripheralLabels[i].first, kPeripherals[i].key)) return false;
    return true;
}
static_assert(LabelsFollowPeripherals(), "one label per peripheral, in the same order");

const char* FieldLabel(HeaderField f) {
    switch (f) {
        case HeaderField::HardwareId:
            return "Hardware ID:";
        case HeaderField::VendorId:
            return "Vendor ID:";
        case HeaderField::MediaId:
            return "Media ID:";
        case HeaderField::MediaConfig:
            return "Media Config:";
        case HeaderField::RegionJ:
            return "(J)apan:";
        case HeaderField::RegionU:
            return "(U)SA:";
        case HeaderField::RegionE:
            return "(E)urope:";
        case HeaderField::ControlDigits:
            return "Controls:";
        case HeaderField::ExtPeriphDigit:
            return "Ext Periph.:";
        case HeaderField::VideoDigit:
            return "Video:";
        case HeaderField::OsDigit:
            return "OS:";
        case HeaderField::ProductId:
            return "Product ID:";
        case HeaderField::Version:
            return "Version:";
        case HeaderField::ReleaseDate:
            return "Release Date:";
        case HeaderField::FirstReadFilename:
            return "First-read filename:";
        case HeaderField::Manufacturer:
            return "Manufacturer's name/ID:";
        case HeaderField::Title:
            return "Title:";
    }
    return "";
}

bool IsRegion(HeaderField f) {
    return f == HeaderField::RegionJ || f == HeaderField::RegionU || f == HeaderField::RegionE;
}

// Text fields that `set` takes as options of their own, named after their keys.
bool HasTextOption(const HeaderFieldInfo& info) {
    return info.writable && !IsRegion(info.field);
}

std::string OptionName(const HeaderFieldInfo& info) {
    std::string name = std::string("--") + info.key;
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Text as the terminal should see it: UTF-8, one line, control bytes escaped.
std::string Printable(const std::string& latin1) {
    std::string shown;
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            shown += esc;
        } else {
            shown += Latin1ToUtf8(std::string(1, c));
        }
    }
    return shown;
}

// Quoted and escaped as a JSON string, so that any bytes fit on one line.
std::string Quoted(const std::string& latin1) {
    return nlohmann::json(Latin1ToUtf8(latin1)).dump();
}

struct Flags {
    std::array<bool, kPeripheralCount> on{};
};

Flags DecodePeripherals(CBootHeader& header) {
    Flags flags;
    const std::string control = header.GetControlDigits();
    header.DecodeControlDigits(control.c_str());
    std::array<std::uint8_t, CBootHeader::kControlFlagCount> c{};
    header.GetControlFlags(c);
    const std::string ext = header.GetExtPeriphDigit();
    header.DecodeExtPeriphDigit(ext.c_str());
    std::array<std::uint8_t, CBootHeader::kExtPeriphFlagCount> e{};
    header.GetExtPeriphFlags(e);
    for (std::size_t i = 0; i < kPeripheralCount; ++i) {
        const PeripheralInfo& p = kPeripherals[i];
        switch (p.group) {
            case PeripheralGroup::Control:
                flags.on[i] = c[p.index] != 0;
                break;
            case PeripheralGroup::ExtPeriph:
                flags.on[i] = e[p.index] != 0;
                break;
            case PeripheralGroup::Video:
                flags.on[i] = VideoFlagOn(header.GetVideoDigit());
                break;
            case PeripheralGroup::Os:
                flags.on[i] = OsFlagOn(header.GetOsDigit());
                break;
        }
    }
    return flags;
}

// One line whatever the text carries: a path may hold newlines or other control bytes.
std::string OneLineText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u == '\n') line += "\\n";
        else if (u == '\r') line += "\\r";
        else if (u == '\t') line += "\\t";
        else if (u < 0x20 || u == 0x7F) line += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
        else line += ch;
    }
    return line;
}

void Fail(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << OneLineText(message) << '\n';
}

// Why the core could not open path, told from what the file system says.
std::string OpenFailureReason(const std::string& path, bool readOnly) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(path), ec);
    if (!fs::exists(st)) {
        if (ec && ec != std::errc::no_such_file_or_directory) return ec.message();
        return "no such file";
    }
    if (fs::is_directory(st)) return "it is a directory";
    if (!fs::is_regular_file(st)) return "not a regular file";
    errno = 0;
    if (std::FILE* f = std::fopen(path.c_str(), readOnly ? "rb" : "rb+")) {
        std::fclose(f);
        return "it could not be opened";
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS)
        return readOnly ? "permission denied" : "permission denied (it must be writable)";
    return errno ? std::strerror(errno) : "it could not be opened";
}

// What an image argument opened: the file itself, or the boot track of a .gdi or .cue.
struct OpenedImage {
    std::string file;                // the file searched and written
    std::optional<DiscTrack> track;  // when the argument is a disc set's index
};

// Opens and searches the image (for a disc set, its boot track); on failure says why and
// gives the exit status. The job, when given, hears when the search starts and follows it.
std::optional<int> OpenImage(CBootHeader& header, const std::string& argument, bool readOnly,
                             std::ostream& err, OpenedImage& opened, CImageJob* job = nullptr) {
    opened = OpenedImage{argument, std::nullopt};
    if (DiscIndexKindOf(argument) != DiscIndexKind::None) {
        const DiscSetResult set = ResolveDiscSet(argument);
        if (!set.Ok()) {
            Fail(err, set.message);
            return set.status == DiscSetStatus::NoDataTrack ? kExitNoHeader : kExitImage;
        }
        opened.file = set.chosen.path;
        opened.track = set.chosen;
    }
    const std::string& path = opened.file;
    LocateOptions options{readOnly, nullptr, nullptr};
    if (job) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), ec);
        if (!ec) job->SearchStarts(std::int64_t(size));
        options.progress = &job->progress;
    }
    header.SetReporter([](const std::string&) {});  // the CLI words its own messages
    switch (header.OpenAndLocate(path, options)) {
        case LocateOutcome::Located:
            return std::nullopt;
        case LocateOutcome::NotLocated:
            Fail(err, "no boot header in " + path);
            return kExitNoHeader;
        case LocateOutcome::OpenFailed:
            Fail(err, "cannot open " + path + ": " + OpenFailureReason(path, readOnly));
            return kExitImage;
        case LocateOutcome::ReadError:
            Fail(err, "cannot read " + path + ": read error");
            return kExitImage;
        case LocateOutcome::Cancelled:
            Fail(err, "search of " + path + " was cancelled");
            return kExitImage;
    }
    return kExitImage;
}

// Names of the sector layouts as the JSON gives them.
const char* LayoutKey(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352:
            return "mode1_2352";
        case SectorLayout::Mode2F1_2352:
            return "mode2f1_2352";
        case SectorLayout::Mode2F1_2336:
            return "mode2f1_2336";
        case SectorLayout::Plain:
            break;
    }
    return "plain";
}

const char* LayoutText(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352:
            return "2352-byte Mode 1";
        case SectorLayout::Mode2F1_2352:
            return "2352-byte Mode 2 Form 1";
        case SectorLayout::Mode2F1_2336:
            return "2336-byte Mode 2 Form 1";
        case SectorLayout::Plain:
            break;
    }
    return "plain 2048-byte data";
}

// The product ID and version must be in the file for their CRC to mean anything.
bool MediaIdCoveredInFile(const CBootHeader& header) {
    return header.HeaderBytesInFile() >= mediaid::kCoveredOffset + mediaid::kCoveredSize;
}

// ---- show ----

// Paths are bytes; JSON wants UTF-8, so a byte that is not is replaced when printed.
std::string JsonLine(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Which image a JSON object describes: the argument, and for a disc set the track opened.
nlohmann::ordered_json ImageJson(const std::string& argument, const OpenedImage* opened) {
    nlohmann::ordered_json j;
    j["path"] = argument;
    if (DiscIndexKindOf(argument) != DiscIndexKind::None)
        j["index"] = argument;
    else
        j["index"] = nullptr;
    // A set whose index could not be read has no track to name.
    if (opened && opened->track) {
        j["track_file"] = opened->file;
        j["track_number"] = opened->track->number;
    } else {
        j["track_file"] = nullptr;
        j["track_number"] = nullptr;
    }
    return j;
}

nlohmann::ordered_json ShowJson(CBootHeader& header, const std::string& argument,
                                const OpenedImage& opened) {
    const Flags flags = DecodePeripherals(header);
    nlohmann::ordered_json j = ImageJson(argument, &opened);
    j["offset"] = header.HeaderOffset();
    j["sector"] = {{"layout", LayoutKey(header.HeaderSectorLayout())},
                   {"edc_ok", header.HeaderSectorEdcHeld()}};
    for (const HeaderFieldInfo& info : kHeaderFields) {
        if (info.field == HeaderField::RegionJ) {
            auto& r = j["regions"];
            r["japan"] = RegionFlagOn(header.GetRegionJ(), kRegionSymbols[0]);
            r["usa"] = RegionFlagOn(header.GetRegionU(), kRegionSymbols[1]);
            r["europe"] = RegionFlagOn(header.GetRegionE(), kRegionSymbols[2]);
            j["area_text"] = AreaTextStateName(header.GetAreaTextState());
            continue;
        }
        if (IsRegion(info.field)) continue;
        j[info.key] = Latin1ToUtf8(header.GetField(info.field));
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
    return j;
}

void ShowText(CBootHeader& header, const std::string& argument, const OpenedImage& opened,
              std::ostream& out) {
    const Flags flags = DecodePeripherals(header);
    auto line = [&out](const std::string& label, const std::string& value) {
        constexpr std::size_t kWidth = 26;
        out << label;
        if (!value.empty())
            out << std::string(label.size() < kWidth ? kWidth - label.size() : 1, ' ') << value;
        out << '\n';
    };
    auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };

    if (opened.track) {
        line("Index:", OneLineText(argument));
        line("Track file:", OneLineText(opened.file));
        line("Track number:", std::to_string(opened.track->number) + " (" +
                                  std::to_string(opened.track->sectorSize) + "-byte sectors)");
    }
    line("Offset:", std::to_string(header.HeaderOffset()));
    if (header.HeaderBytesInFile() < CBootHeader::kHeaderSize)
        line("Bytes in file:", std::to_string(header.HeaderBytesInFile()) +
                                   " (the image ends inside the header; the rest reads as zero)");
    const SectorLayout layout = header.HeaderSectorLayout();
    std::string sector = LayoutText(layout);
    // Raw only when the sector's EDC held: writes keep it in step.
    if (IsRaw(layout)) sector += ", EDC/ECC kept in step on write";
    line("Sector:", sector);
    for (const HeaderFieldInfo& info : kHeaderFields) {
        const HeaderField f = info.field;
        if (f == HeaderField::RegionJ) {
            line("Country Code:",
                 Printable(header.GetRegionJ() + header.GetRegionU() + header.GetRegionE()));
            line("  (J)apan:", onOff(RegionFlagOn(header.GetRegionJ(), kRegionSymbols[0])));
            line("  (U)SA:", onOff(RegionFlagOn(header.GetRegionU(), kRegionSymbols[1])));
            line("  (E)urope:", onOff(RegionFlagOn(header.GetRegionE(), kRegionSymbols[2])));
            switch (header.GetAreaTextState()) {
                case AreaTextState::Agrees:
                    line("Area texts:", "agree with the region symbols");
                    break;
                case AreaTextState::Differs:
                    line("Area texts:",
                         "differ from the region symbols (set --area-text brings them in step)");
                    break;
                case AreaTextState::Absent:
                    line("Area texts:", "absent (no recognised area-protection block)");
                    break;
            }
            continue;
        }
        if (IsRegion(f)) continue;
        if (f == HeaderField::ControlDigits) line("Peripherals:", "");
        const bool digit = f == HeaderField::ControlDigits || f == HeaderField::ExtPeriphDigit ||
                           f == HeaderField::VideoDigit || f == HeaderField::OsDigit;
        line(std::string(digit ? "  " : "") + FieldLabel(f), Printable(header.GetField(f)));
        if (f == HeaderField::MediaId) {
            const std::string expected = header.ExpectedMediaId();
            if (!MediaIdCoveredInFile(header))
                line("Expected Media ID:", "unknown (the image ends before the version)");
            else if (expected == header.GetMediaId())
                line("Expected Media ID:", expected + " (matches)");
            else
                line("Expected Media ID:",
                     expected + " (differs from the stored one; set --fix-media-id writes it)");
        }
        if (f == HeaderField::OsDigit)
            for (std::size_t i = 0; i < kPeripheralCount; ++i)
                line(std::string("  ") + kPeripheralLabels[i].second + ":", onOff(flags.on[i]));
    }
}

// ---- set ----

struct SetRequest {
    std::vector<std::pair<HeaderField, std::string>> texts;  // Latin-1, in layout order
    std::optional<std::array<bool, 3>> regions;
    std::array<int, kPeripheralCount> flags;  // -1 untouched, 0 off, 1 on
    bool areaText = false;                    // the area texts must follow the region symbols
    bool fixMediaId = false;  // the Media ID follows the product ID and version, set last
    SetRequest() { flags.fill(-1); }
    bool Empty() const {
        return texts.empty() && !regions && !areaText && !fixMediaId &&
               std::all_of(flags.begin(), flags.end(), [](int v) { return v < 0; });
    }
};

// Options of `set` that are switches rather than field values.
struct SetSwitches {
    bool areaText = false;
    bool regionFree = false;
    bool fixMediaId = false;
};

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string PeripheralNameList() {
    std::string names;
    for (const PeripheralInfo& p : kPeripherals) {
        if (!names.empty()) names += ", ";
        names += p.key;
    }
    return names;
}

// Turns the raw option values into a request; false (with the message said) on a bad value.
bool BuildRequest(const std::vector<std::pair<const HeaderFieldInfo*, std::string>>& texts,
                  const std::optional<std::string>& regions, const std::vector<std::string>& on,
                  const std::vector<std::string>& off, const SetSwitches& switches,
                  SetRequest& request, std::ostream& err) {
    if (switches.regionFree && regions) {
        Fail(err, "--region-free and --regions conflict: --region-free enables J, U and E");
        return false;
    }
    if (switches.fixMediaId) {
        for (const auto& given : texts) {
            if (given.first->field != HeaderField::MediaId) continue;
            Fail(err, "--fix-media-id and --media-id conflict: give the value or have it computed");
            return false;
        }
    }
    request.areaText = switches.areaText || switches.regionFree;
    request.fixMediaId = switches.fixMediaId;
    if (switches.regionFree) request.regions = std::array<bool, 3>{true, true, true};

    for (const auto& [info, utf8] : texts) {
        const std::string option = OptionName(*info);
        const Latin1Result r = Utf8ToLatin1(utf8);
        if (r.status == Latin1Result::Status::InvalidUtf8) {
            Fail(err, option + ": the value is not valid UTF-8 (at byte " +
                          std::to_string(r.position) + ")");
            return false;
        }
        if (r.status == Latin1Result::Status::OutsideLatin1) {
            char cp[16];
            std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(r.codePoint));
            Fail(err, option + ": character " + cp +
                          " cannot be stored; the header holds Latin-1 characters only");
            return false;
        }
        if (r.bytes.size() > info->length) {
            Fail(err, option + ": the value is " + std::to_string(r.bytes.size()) +
                          " bytes long; the field holds at most " + std::to_string(info->length) +
                          " bytes");
            return false;
        }
        request.texts.emplace_back(info->field, r.bytes);
    }

    if (regions) {
        std::array<bool, 3> want{};
        for (const char c : *regions) {
            const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            const char* at = std::find(std::begin(kRegionSymbols), std::end(kRegionSymbols), upper);
            if (at == std::end(kRegionSymbols)) {
                Fail(err, "--regions: " + Quoted(std::string(1, c)) +
                              " is not a region; use any of J, U, E (\"\" for none)");
                return false;
            }
            want[std::size_t(at - std::begin(kRegionSymbols))] = true;
        }
        request.regions = want;
    }

    auto mark = [&](const std::vector<std::string>& names, int value, const char* option) {
        for (const std::string& raw : names) {
            const std::string name = AsciiLower(raw);
            const auto it = std::find_if(kPeripherals.begin(), kPeripherals.end(),
                                         [&](const PeripheralInfo& p) { return name == p.key; });
            if (it == kPeripherals.end()) {
                // A name is short; a long argument is shown cut so the error stays readable.
                const std::string shown = raw.size() > 40 ? raw.substr(0, 40) + "..." : raw;
                Fail(err, std::string(option) + ": unknown peripheral " + Quoted(shown) +
                              "; the names are: " + PeripheralNameList());
                return false;
            }
            int& slot = request.flags[std::size_t(it - kPeripherals.begin())];
            if (slot >= 0 && slot != value) {
                Fail(err, std::string("peripheral ") + it->key + " is both in --on and in --off");
                return false;
            }
            slot = value;
        }
        return true;
    };
    return mark(on, 1, "--on") && mark(off, 0, "--off");
}

// Applies the request through the setters: the digit fields first, then the flags by name.
void ApplyRequest(CBootHeader& header, const SetRequest& request) {
    for (const auto& [field, text] : request.texts) header.SetField(field, text);
    if (request.regions) {
        header.SetRegionJ(RegionTextFor((*request.regions)[0], kRegionSymbols[0]));
        header.SetRegionU(RegionTextFor((*request.regions)[1], kRegionSymbols[1]));
        header.SetRegionE(RegionTextFor((*request.regions)[2], kRegionSymbols[2]));
    }

    auto touched = [&](PeripheralGroup g) {
        for (std::size_t i = 0; i < kPeripheralCount; ++i)
            if (kPeripherals[i].group == g && request.flags[i] >= 0) return true;
        return false;
    };
    // Only a group that was named is re-encoded, so other digits keep their exact bytes.
    if (touched(PeripheralGroup::Control)) {
        const std::string digits = header.GetControlDigits();
        header.DecodeControlDigits(digits.c_str());
        std::array<std::uint8_t, CBootHeader::kControlFlagCount> f{};
        header.GetControlFlags(f);
        for (std::size_t i = 0; i < kPeripheralCount; ++i)
            if (kPeripherals[i].group == PeripheralGroup::Control && request.flags[i] >= 0)
                f[kPeripherals[i].index] = std::uint8_t(request.flags[i]);
        header.SetControlDigits(CBootHeader::EncodeControlDigits(f));
    }
    if (touched(PeripheralGroup::ExtPeriph)) {
        const std::string digit = header.GetExtPeriphDigit();
        header.DecodeExtPeriphDigit(digit.c_str());
        std::array<std::uint8_t, CBootHeader::kExtPeriphFlagCount> f{};
        header.GetExtPeriphFlags(f);
        for (std::size_t i = 0; i < kPeripheralCount; ++i)
            if (kPeripherals[i].group == PeripheralGroup::ExtPeriph && request.flags[i] >= 0)
                f[kPeripherals[i].index] = std::uint8_t(request.flags[i]);
        header.SetExtPeriphDigit(CBootHeader::EncodeExtPeriphDigit(f));
    }
    for (std::size_t i = 0; i < kPeripheralCount; ++i) {
        if (request.flags[i] < 0) continue;
        if (kPeripherals[i].group == PeripheralGroup::Video)
            header.SetVideoDigit(VideoDigitFor(request.flags[i] != 0));
        if (kPeripherals[i].group == PeripheralGroup::Os)
            header.SetOsDigit(OsDigitFor(request.flags[i] != 0));
    }
    // Last, so that a new product ID or version is what it covers.
    if (request.fixMediaId) header.SetMediaId(header.ExpectedMediaId());
}

// Reads exactly size bytes at offset of the image, read-only.
bool ReadImageBytes(const std::string& path, std::int64_t offset, unsigned char* buffer,
                    std::size_t size) {
    const std::unique_ptr<CImageFile> file = OpenImageFile(path, true);
    std::size_t got = 0;
    return file && file->ReadAt(offset, buffer, size, got) == ReadStatus::Ok && got == size;
}

// One letter per enabled slot, a space for each other: the form of the region symbols.
std::string RegionLetters(const AreaRegions& regions) {
    std::string letters;
    for (std::size_t s = 0; s < areatext::kSlotCount; ++s)
        letters += regions[s] ? areatext::kSymbols[s] : ' ';
    return letters;
}

bool SectorEdcHolds(const std::string& path, SectorLayout layout, std::int64_t start) {
    std::array<unsigned char, 2352> sector{};
    return ReadImageBytes(path, start, sector.data(), GeometryOf(layout).sectorSize) &&
           EdcMatches(layout, sector.data());
}

// A dry run names each raw sector whose EDC/ECC the write would recompute.
void PrintParity(std::ostream& out, const char* which, SectorLayout layout, std::int64_t start) {
    out << "edc_ecc: " << which << " sector at " << start << " (" << LayoutKey(layout)
        << ") recomputed\n";
}

std::string NoAreaBlock(const std::string& path) {
    return "no recognised area-protection block in " + path +
           " (3 slots of code 0E A0 09 00 and region text, 0x3700 after the header); "
           "the area texts cannot be brought in step, nothing written";
}

int RunSet(CImageJob& job, const SetRequest& request, bool dryRun) {
    std::ostream& out = job.out;
    std::ostream& err = job.err;
    CBootHeader header;
    OpenedImage opened;
    // A dry run only reads, so it can preview a read-only image too.
    if (auto status = OpenImage(header, job.path, dryRun, err, opened, &job)) return *status;
    // From here on, the file that holds the header (a disc set's boot track).
    const std::string& path = opened.file;

    if (request.areaText && header.GetAreaTextState() == AreaTextState::Absent) {
        Fail(err, NoAreaBlock(path));
        return kExitUsage;
    }
    if (request.fixMediaId && !MediaIdCoveredInFile(header)) {
        Fail(err, "cannot compute the Media ID of " + path +
                      ": the image ends before the product ID and version do");
        return kExitImage;
    }

    const auto before = header.HeaderBytes();
    ApplyRequest(header, request);
    const auto after = header.HeaderBytes();
    // Only a differing block is written; the state compares it with the new symbols.
    const bool areaChanges =
        request.areaText && header.GetAreaTextState() == AreaTextState::Differs;

    // Bytes past the end of a cut-short image cannot be stored: refuse rather than drop them.
    const std::size_t inFile = header.HeaderBytesInFile();
    for (std::size_t i = inFile; i < CBootHeader::kHeaderSize; ++i) {
        if (before[i] == after[i]) continue;
        std::string key = "header";
        for (const HeaderFieldInfo& info : kHeaderFields)
            if (i >= info.offset && i < std::size_t(info.offset) + info.length) key = info.key;
        Fail(err, "cannot write " + path + ": " + key + " lies past the end of the file (only " +
                      std::to_string(inFile) + " header bytes are in it)");
        return kExitImage;
    }

    if (dryRun) {
        CBootHeader old;  // gives the old texts through the same getters
        old.SetHeaderBytes(before);
        for (const HeaderFieldInfo& info : kHeaderFields) {
            const bool same =
                std::equal(before.begin() + info.offset, before.begin() + info.offset + info.length,
                           after.begin() + info.offset);
            if (same) continue;
            out << info.key << ": " << Quoted(old.GetField(info.field)) << " -> "
                << Quoted(header.GetField(info.field)) << '\n';
        }
        const SectorLayout layout = header.HeaderSectorLayout();
        if (before != after && IsRaw(layout) && header.HeaderSectorEdcHeld())
            PrintParity(out, "header", layout,
                        header.HeaderOffset() - std::int64_t(GeometryOf(layout).dataOffset));
        if (areaChanges) {
            std::array<unsigned char, areatext::kBlockSize> block{};
            AreaRegions stored{};
            if (!ReadImageBytes(path, header.AreaTextOffset(), block.data(), block.size()) ||
                !RecogniseAreaBlock(block.data(), block.size(), stored)) {
                Fail(err, NoAreaBlock(path));
                return kExitUsage;
            }
            const AreaRegions wanted = RegionsFromHeader(after.data(), after.size());
            out << "area_text: " << Quoted(RegionLetters(stored)) << " -> "
                << Quoted(RegionLetters(wanted)) << '\n';
            // The store says which sector holds the block; the write checks its EDC again.
            const SectorLayout areaLayout = header.AreaSectorLayout();
            if (IsRaw(areaLayout) && header.AreaSectorEdcHeld() &&
                SectorEdcHolds(path, areaLayout, header.AreaSectorStart()))
                PrintParity(out, "area", areaLayout, header.AreaSectorStart());
        }
        job.changed = before != after || areaChanges;
        return kExitOk;
    }

    // Nothing differs: leave the file untouched.
    if (before == after && !areaChanges) return kExitOk;
    const WriteOptions options{request.areaText ? AreaTextWrite::Require : AreaTextWrite::Leave};
    switch (header.WriteBack(options)) {
        case WriteOutcome::Written:
            job.changed = true;
            return kExitOk;
        case WriteOutcome::AreaTextAbsent:
            // The block was there when the image was read but is not now.
            Fail(err, NoAreaBlock(path));
            return kExitUsage;
        case WriteOutcome::NothingToWrite:
        case WriteOutcome::Failed:
            break;
    }
    Fail(err, "cannot write " + path + ": the header could not be written");
    return kExitImage;
}

// CLI11 words some errors over several lines; ours are one line each.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line;
    for (const char c : text) {
        if (c == '\n')
            line += "; ";
        else if (c != '\r')
            line += c;
    }
    return line;
}

// The file an argument stands for, the same for every name of it (symbolic links, "..").
std::string FileKey(const std::string& argument) {
    std::string file = argument;
    if (DiscIndexKindOf(argument) != DiscIndexKind::None) {
        const DiscSetResult set = ResolveDiscSet(argument);
        if (set.Ok()) file = set.chosen.path;
    }
    std::error_code ec;
    const std::filesystem::path canonical =
        std::filesystem::weakly_canonical(std::filesystem::path(file), ec);
    return ec ? file : canonical.string();
}

// The exit status of several images: the highest met, 0 when all succeeded.
int CombinedStatus(const std::vector<std::unique_ptr<CImageJob>>& jobs) {
    int status = kExitOk;
    for (const auto& job : jobs) status = std::max(status, job->status);
    return status;
}

// The first error an image's run reported, without the program's name.
std::string FirstError(const CImageJob& job) {
    std::string text = job.err.str();
    text = text.substr(0, text.find('\n'));
    const std::string prefix = std::string(kProgram) + ": ";
    if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
    return text;
}

// The last line on standard error after several images.
void PrintSummary(const std::vector<std::unique_ptr<CImageJob>>& jobs, bool isSet, bool dryRun,
                  std::ostream& err) {
    std::size_t good = 0, changed = 0, noHeader = 0, failed = 0;
    for (const auto& job : jobs) {
        if (job->status == kExitOk) {
            ++good;
            if (job->changed) ++changed;
        } else if (job->status == kExitNoHeader) {
            ++noHeader;
        } else {
            ++failed;
        }
    }
    err << kProgram << ": " << jobs.size() << " images: ";
    if (isSet)
        err << changed << (dryRun ? " would change, " : " changed, ") << good - changed
            << " unchanged, ";
    else
        err << good << " read, ";
    err << noHeader << " without a header, " << failed << " failed\n";
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CliEnvironment env;
    env.processors = std::max(1u, std::thread::hardware_concurrency());
    return RunCli(argc, argv, out, err, env);
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
    CLI::App app{"Shows and edits the boot header of Dreamcast disc images in place.", kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " " + VANTOR_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 done, 1 no boot header in the image, 2 bad usage or value,\n"
        "3 the image cannot be opened, read or written; with several images, the highest\n"
        "met. A .gdi or .cue stands for the track file that holds the boot header.\n"
        "Put -- before an IMAGE whose name begins with a dash.");

    std::vector<std::string> paths;
    unsigned jobs = env.processors;
    bool quiet = false;
    // Every command takes several images, runs them in parallel and can be kept quiet.
    auto addImages = [&](CLI::App* command) {
        command->add_option("IMAGE", paths, "Disc image files, .gdi or .cue indexes")->required();
        command
            ->add_option("--jobs", jobs,
                         "Images worked on at once (default: the number of processors)")
            ->check(CLI::Range(1u, 1024u))
            ->type_name("N");
        command->add_flag("--quiet", quiet, "No progress line on standard error");
    };

    CLI::App* locate = app.add_subcommand(
        "locate",
        "Print the header's file offset in decimal (with several images, then a tab "
        "and the image's name).");
    addImages(locate);

    bool json = false;
    CLI::App* show = app.add_subcommand(
        "show", "Print every field, peripherals, regions, area texts and sector layout.");
    addImages(show);
    show->add_flag("--json", json,
                   "Print one JSON object per image on a line of its own, with an error object "
                   "for one that failed");

    CLI::App* set = app.add_subcommand(
        "set", "Change the named fields in place (the same changes in each image).");
    addImages(set);
    std::vector<std::string> texts(kFieldCount);
    std::vector<CLI::Option*> textOptions(kFieldCount, nullptr);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const HeaderFieldInfo& info = kHeaderFields[i];
        if (!HasTextOption(info)) continue;
        textOptions[i] = set->add_option(OptionName(info), texts[i],
                                         "Text of at most " + std::to_string(info.length) +
                                             (info.length == 1 ? " byte" : " bytes"))
                             ->type_name("TEXT");
    }
    std::string regions;
    CLI::Option* regionsOption =
        set->add_option("--regions", regions, "Any of J, U, E (\"\" for none)")
            ->type_name("LETTERS");
    std::vector<std::string> on;
    std::vector<std::string> off;
    set->add_option("--on", on, "Peripherals to turn on: NAME[,NAME...]")
        ->delimiter(',')
        ->allow_extra_args(false)  // one list per --on/--off, so IMAGE may follow it
        ->type_name("NAMES");
    set->add_option("--off", off, "Peripherals to turn off: NAME[,NAME...]")
        ->delimiter(',')
        ->allow_extra_args(false)  // one list per --on/--off, so IMAGE may follow it
        ->type_name("NAMES");
    SetSwitches switches;
    set->add_flag("--area-text", switches.areaText,
                  "Bring the area-protection texts in step with the region symbols (refused "
                  "when the image has no recognised block)");
    set->add_flag("--region-free", switches.regionFree,
                  "Enable J, U and E in the header and in the area-protection texts");
    set->add_flag("--fix-media-id", switches.fixMediaId,
                  "Write the Media ID that the product ID and version call for (after the other "
                  "changes)");
    bool dryRun = false;
    set->add_flag("--dry-run", dryRun, "Print what would change; write nothing");
    set->footer("Peripheral names: " + PeripheralNameList() +
                "\nThe area-protection block is 0x3700 after the header (six sectors on in a raw"
                "\nimage). In raw 2352- and 2336-byte sectors, the EDC/ECC of each sector written"
                "\nis recomputed when it matched before; otherwise it is left as stored.");

    // CLI11 would only say that a command is missing; name the word it did not know.
    if (argc > 1 && argv[1][0] != '-' && std::strcmp(argv[1], "locate") != 0 &&
        std::strcmp(argv[1], "show") != 0 && std::strcmp(argv[1], "set") != 0) {
        Fail(err, std::string("unknown command ") + Quoted(argv[1]) +
                      "; use locate, show or set (see " + kProgram + " --help)");
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        std::string hint = " (see " + std::string(kProgram) + " --help)";
        // CLI11 reads a lone argument with a leading dash as an option.
        if (std::string(e.what()).find("IMAGE is required") != std::string::npos)
            hint = " (put -- before an IMAGE whose name begins with a dash; see " +
                   std::string(kProgram) + " --help)";
        Fail(err, OneLine(e.what()) + hint);
        return kExitUsage;
    }

    std::vector<std::unique_ptr<CImageJob>> images;
    for (const std::string& p : paths) images.push_back(std::make_unique<CImageJob>(p));
    const bool several = images.size() > 1;
    BatchOptions batch;
    batch.workers = jobs;
    batch.progress = env.errIsTerminal && !quiet;

    // Each image's output is held until its turn, so that it keeps the order of the arguments.
    bool first = true;
    auto heading = [&](const CImageJob& job) {
        if (!several) return;
        if (!first) out << '\n';
        first = false;
        out << "==> " << OneLineText(job.path) << " <==\n";
    };
    auto emitText = [&](CImageJob& job) {
        out << job.out.str();
        err << job.err.str();
        out.flush();
    };

    if (locate->parsed()) {
        RunBatch(
            images, batch,
            [](CImageJob& job) {
                CBootHeader header;
                OpenedImage opened;
                if (auto status = OpenImage(header, job.path, true, job.err, opened, &job)) {
                    job.status = *status;
                    return;
                }
                job.out << header.HeaderOffset();
            },
            [&](CImageJob& job) {
                const std::string offset = job.out.str();
                if (!offset.empty())
                    out << offset << (several ? "\t" + OneLineText(job.path) : "") << '\n';
                err << job.err.str();
                out.flush();
            },
            err);
        if (several) PrintSummary(images, false, false, err);
        return CombinedStatus(images);
    }

    if (show->parsed()) {
        RunBatch(
            images, batch,
            [json](CImageJob& job) {
                CBootHeader header;
                OpenedImage opened;
                if (auto status = OpenImage(header, job.path, true, job.err, opened, &job)) {
                    job.status = *status;
                    if (json) {
                        nlohmann::ordered_json j = ImageJson(job.path, &opened);
                        j["error"] = {{"code", *status}, {"message", FirstError(job)}};
                        job.out << JsonLine(j) << '\n';
                    }
                    return;
                }
                if (json)
                    job.out << JsonLine(ShowJson(header, job.path, opened)) << '\n';
                else
                    ShowText(header, job.path, opened, job.out);
            },
            [&](CImageJob& job) {
                if (!json) heading(job);
                emitText(job);
            },
            err);
        if (several) PrintSummary(images, false, false, err);
        return CombinedStatus(images);
    }

    std::vector<std::pair<const HeaderFieldInfo*, std::string>> given;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (textOptions[i] && textOptions[i]->count() > 0)
            given.emplace_back(&kHeaderFields[i], texts[i]);
    std::optional<std::string> regionText;
    if (regionsOption->count() > 0) regionText = regions;

    SetRequest request;
    if (!BuildRequest(given, regionText, on, off, switches, request, err)) return kExitUsage;
    if (request.Empty()) {
        Fail(err,
             "set: nothing to change; name at least one field, --regions, --on, --off, "
             "--area-text, --region-free or --fix-media-id");
        return kExitUsage;
    }
    // Each image on its own: one that fails neither stops nor changes the others. Two
    // arguments that name the same file take turns.
    CFileTurns turns;
    RunBatch(
        images, batch,
        [&request, dryRun, &turns](CImageJob& job) {
            const CFileTurns::Turn turn(turns, FileKey(job.path));
            job.status = RunSet(job, request, dryRun);
        },
        [&](CImageJob& job) {
            if (dryRun) heading(job);
            emitText(job);
        },
        err);
    if (several) PrintSummary(images, true, dryRun, err);
    return CombinedStatus(images);
}
