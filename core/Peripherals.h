// Names of the peripheral flags and the single-flag rules (video, OS, regions).
#pragma once

#include <array>
#include <cstddef>
#include <string>

enum class PeripheralGroup { Control, ExtPeriph, Video, Os };

struct PeripheralInfo {
    const char* key;        // snake_case name for the CLI and JSON
    PeripheralGroup group;
    std::size_t index;      // flag index within its group
};

constexpr std::size_t kPeripheralCount = 22;
// In the first control digit, bit value 8 is the mouse, 4 the keyboard and 2 the gun.
inline constexpr std::array<PeripheralInfo, kPeripheralCount> kPeripherals{{
    {"mouse", PeripheralGroup::Control, 0},
    {"keyboard", PeripheralGroup::Control, 1},
    {"gun", PeripheralGroup::Control, 2},
    {"analog_y2", PeripheralGroup::Control, 3},
    {"analog_x2", PeripheralGroup::Control, 4},
    {"analog_y1", PeripheralGroup::Control, 5},
    {"analog_x1", PeripheralGroup::Control, 6},
    {"analog_l", PeripheralGroup::Control, 7},
    {"analog_r", PeripheralGroup::Control, 8},
    {"exp_dpad", PeripheralGroup::Control, 9},
    {"z", PeripheralGroup::Control, 10},
    {"y", PeripheralGroup::Control, 11},
    {"x", PeripheralGroup::Control, 12},
    {"d", PeripheralGroup::Control, 13},
    {"c", PeripheralGroup::Control, 14},
    {"start_a_b_dpad", PeripheralGroup::Control, 15},
    {"mem_card", PeripheralGroup::ExtPeriph, 0},
    {"mic", PeripheralGroup::ExtPeriph, 1},
    {"puru_puru", PeripheralGroup::ExtPeriph, 2},
    {"other", PeripheralGroup::ExtPeriph, 3},
    {"vga_box", PeripheralGroup::Video, 0},
    {"sega_os", PeripheralGroup::Os, 0},
}};

// The VGA flag is on exactly when the digit is '1'; on is written "1", off "0".
inline bool VideoFlagOn(const std::string& digit) { return !digit.empty() && digit[0] == '1'; }
inline std::string VideoDigitFor(bool on) { return on ? "1" : "0"; }
// The SEGA OS flag is on unless the digit is '1' (an empty field reads as on); on is "0".
inline bool OsFlagOn(const std::string& digit) { return digit.empty() || digit[0] != '1'; }
inline std::string OsDigitFor(bool on) { return on ? "0" : "1"; }

// Region symbols: "J", "U", "E" at their own positions only, case-sensitive; off is a space.
constexpr char kRegionSymbols[3] = {'J', 'U', 'E'};
inline bool RegionFlagOn(const std::string& text, char symbol) {
    return text.size() == 1 && text[0] == symbol;
}
inline std::string RegionTextFor(bool on, char symbol) { return on ? std::string(1, symbol) : " "; }
