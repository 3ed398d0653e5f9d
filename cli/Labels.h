// The words vantor-cli shows for fields, peripherals and sector layouts: the desktop
// dialog's labels, so both programs name things alike.
#pragma once

#include <array>
#include <utility>

#include "BootHeader.h"
#include "Peripherals.h"
#include "RawSector.h"

// Labels as the desktop dialog shows them, in kPeripherals order.
inline constexpr std::array<std::pair<const char*, const char*>, kPeripheralCount>
    kPeripheralLabels{{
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

namespace labels_detail {
constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool LabelsFollowPeripherals() {
    for (std::size_t i = 0; i < kPeripheralCount; ++i)
        if (!SameText(kPeripheralLabels[i].first, kPeripherals[i].key)) return false;
    return true;
}
}  // namespace labels_detail
static_assert(labels_detail::LabelsFollowPeripherals(),
              "one label per peripheral, in the same order");

// "Media ID:", "Title:" and the like.
const char* FieldLabel(HeaderField f);

// "2352-byte Mode 1", "plain 2048-byte data" and the like.
const char* LayoutText(SectorLayout layout);
