#include "SetRequest.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "Diagnostics.h"
#include "JsonFormat.h"
#include "SetOptions.h"
#include "TextCodec.h"

namespace {

// Bytes of the UTF-8 character that starts at i, by its first byte; 0 when no character can
// start with it or the text ends first.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    return length <= text.size() - i ? length : 0;
}

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

CliOption FieldOption(const HeaderFieldInfo& info) {
    std::string name = std::string("--") + info.key;
    std::replace(name.begin(), name.end(), '_', '-');
    return {
        name, "TEXT",
        "Text of at most " + std::to_string(info.length) + (info.length == 1 ? " byte" : " bytes")};
}

bool SetRequest::Empty() const {
    return texts.empty() && !regions && !areaText && !fixMediaId &&
           std::all_of(flags.begin(), flags.end(), [](int v) { return v < 0; });
}

std::string PeripheralNameList() {
    std::string names;
    for (const PeripheralInfo& p : kPeripherals) {
        if (!names.empty()) names += ", ";
        names += p.key;
    }
    return names;
}

bool BuildRequest(const std::vector<std::pair<const HeaderFieldInfo*, std::string>>& texts,
                  const std::optional<std::string>& regions, const std::vector<std::string>& on,
                  const std::vector<std::string>& off, const SetSwitches& switches,
                  SetRequest& request, std::ostream& err) {
    if (switches.regionFree && regions) {
        Fail(err, kRegionFreeOption.name + " and " + kRegionsOption.name +
                      " conflict: " + kRegionFreeOption.name + " enables J, U and E");
        return false;
    }
    if (switches.fixMediaId) {
        for (const auto& given : texts) {
            if (given.first->field != HeaderField::MediaId) continue;
            Fail(err, kFixMediaIdOption.name + " and " + FieldOption(*given.first).name +
                          " conflict: give the value or have it computed");
            return false;
        }
    }
    request.areaText = switches.areaText || switches.regionFree;
    request.fixMediaId = switches.fixMediaId;
    if (switches.regionFree) request.regions = std::array<bool, 3>{true, true, true};

    for (const auto& [info, utf8] : texts) {
        const std::string option = FieldOption(*info).name;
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
        const std::string& letters = *regions;
        for (std::size_t i = 0; i < letters.size();) {
            // One character at a time, so that the one refused is named as it was typed.
            const std::size_t length = Utf8Length(letters, i);
            const std::string typed = letters.substr(i, length);
            if (length == 0 || Utf8ToLatin1(typed).status == Latin1Result::Status::InvalidUtf8) {
                Fail(err, kRegionsOption.name + ": the value is not valid UTF-8 (at byte " +
                              std::to_string(i) + ")");
                return false;
            }
            const char c = typed[0];
            const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            const char* at = std::find(std::begin(kRegionSymbols), std::end(kRegionSymbols), upper);
            if (length != 1 || at == std::end(kRegionSymbols)) {
                Fail(err, kRegionsOption.name + ": " + QuotedUtf8(typed) +
                              " is not a region; use any of J, U, E (\"\" for none)");
                return false;
            }
            want[std::size_t(at - std::begin(kRegionSymbols))] = true;
            i += length;
        }
        request.regions = want;
    }

    auto mark = [&](const std::vector<std::string>& names, int value, const std::string& option) {
        for (const std::string& raw : names) {
            const std::string name = AsciiLower(raw);
            const auto it = std::find_if(kPeripherals.begin(), kPeripherals.end(),
                                         [&](const PeripheralInfo& p) { return name == p.key; });
            if (it == kPeripherals.end()) {
                // A name is short; a long argument is shown cut so the error stays readable.
                const std::string shown = raw.size() > 40 ? raw.substr(0, 40) + "..." : raw;
                Fail(err, option + ": unknown peripheral " + Quoted(shown) +
                              "; the names are: " + PeripheralNameList());
                return false;
            }
            int& slot = request.flags[std::size_t(it - kPeripherals.begin())];
            if (slot >= 0 && slot != value) {
                Fail(err, std::string("peripheral ") + it->key + " is both in " + kOnOption.name +
                              " and in " + kOffOption.name);
                return false;
            }
            slot = value;
        }
        return true;
    };
    return mark(on, 1, kOnOption.name) && mark(off, 0, kOffOption.name);
}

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
