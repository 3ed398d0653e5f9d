// What set was asked to change, checked before any image is opened, and how it is applied
// to a header.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BootHeader.h"
#include "Peripherals.h"

struct SetRequest {
    std::vector<std::pair<HeaderField, std::string>> texts;  // Latin-1, in layout order
    std::optional<std::array<bool, 3>> regions;
    std::array<int, kPeripheralCount> flags;  // -1 untouched, 0 off, 1 on
    bool areaText = false;                    // the area texts must follow the region symbols
    bool fixMediaId = false;  // the Media ID follows the product ID and version, set last
    SetRequest() { flags.fill(-1); }
    bool Empty() const;
};

// Options of set that are switches rather than field values.
struct SetSwitches {
    bool areaText = false;
    bool regionFree = false;
    bool fixMediaId = false;
};

// "mouse, keyboard, ...": every peripheral name, as --on and --off take them.
std::string PeripheralNameList();

// Turns the raw option values into a request; false (with the message said) on a bad value.
bool BuildRequest(const std::vector<std::pair<const HeaderFieldInfo*, std::string>>& texts,
                  const std::optional<std::string>& regions, const std::vector<std::string>& on,
                  const std::vector<std::string>& off, const SetSwitches& switches,
                  SetRequest& request, std::ostream& err);

// Applies the request through the setters: the digit fields first, then the flags by name.
void ApplyRequest(CBootHeader& header, const SetRequest& request);
