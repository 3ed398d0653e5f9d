/*
 * Builds a constant resource table from pictures compiled in as XPM text and hands its address to
 * the look-ups when UseTestResources is called. Several pictures share an identifier, one for each
 * size; AfxFindImage returns the first match, so the order of the rows matters.
 */
#include "TestResources.h"

#include <iterator>

#include "images/bitmap144.xpm"
#include "images/bitmap144_128.xpm"
#include "images/bitmap144_96.xpm"
#include "images/icon128.xpm"
#include "images/toolbar139.xpm"
#include "images/toolbar139_20.xpm"
#include "images/toolbar139_24.xpm"
#include "images/toolbar139_32.xpm"

namespace {

const ImageResource kImages[] = {
    {kIconId, icon128_xpm, std::size(icon128_xpm)},
    {kToolBarId, toolbar139_xpm, std::size(toolbar139_xpm)},
    {kAboutBitmapId, bitmap144_xpm, std::size(bitmap144_xpm)},
    {kBrokenImageId, toolbar139_xpm, std::size(toolbar139_xpm) - 1},
    // For scaled screens (the About picture lacks 125 %: the next larger one stands in).
    {kToolBarId, toolbar139_20_xpm, std::size(toolbar139_20_xpm)},
    {kToolBarId, toolbar139_24_xpm, std::size(toolbar139_24_xpm)},
    {kToolBarId, toolbar139_32_xpm, std::size(toolbar139_32_xpm)},
    {kAboutBitmapId, bitmap144_96_xpm, std::size(bitmap144_96_xpm)},
    {kAboutBitmapId, bitmap144_128_xpm, std::size(bitmap144_128_xpm)},
};

// The button commands in bar order; tests count four and expect 32787 last.
const unsigned kCommands[] = {32780, 32783, 32785, 32787};
const ToolBarTemplate kToolBar = {kToolBarId, 16, 16, kCommands, std::size(kCommands)};
const ToolBarTemplate* const kToolBars[] = {&kToolBar};

// The look-ups keep a pointer to this table, so it must have static storage.
const ResourceTable kTable = {nullptr, 0, kToolBars, std::size(kToolBars),
                              nullptr, 0, kImages,   std::size(kImages)};

}  // namespace

void UseTestResources() {
    AfxSetResources(&kTable);
}
