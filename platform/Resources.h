// Resources held as data: dialog templates, toolbars, strings and images.
// The program's own resources live in res/; the platform finds them by identifier.
#pragma once

#include <cstddef>
#include <cstdint>

struct ControlTemplate {
    const char* windowClass;  // "STATIC", "EDIT" or "BUTTON"
    int id;                   // -1 for statics
    const char* text;         // for SS_BITMAP: unused, see imageId
    int x, y, cx, cy;         // dialog units
    std::uint32_t style;      // complete window and control style
    std::uint32_t exStyle;
    int imageId;              // bitmap resource of an SS_BITMAP static, else 0
};

struct DialogTemplate {
    int id;
    std::uint32_t style;
    std::uint32_t exStyle;
    int x, y, cx, cy;  // dialog units
    const char* caption;
    const char* fontName;
    int pointSize;
    const ControlTemplate* controls;
    std::size_t controlCount;
};

struct ToolBarTemplate {
    int id;           // also the identifier of its bitmap
    int buttonWidth;  // pixels
    int buttonHeight;
    const unsigned* commands;  // one per button, left to right; 0 would be a separator
    std::size_t commandCount;
};

struct StringResource {
    unsigned id;
    const char* text;
};

// An image as XPM text (the same format as an .xpm file).
struct ImageResource {
    int id;
    const char* const* xpm;
    std::size_t xpmLines;  // strings in xpm, so that a reader never runs past them
};

struct ResourceTable {
    const DialogTemplate* const* dialogs;
    std::size_t dialogCount;
    const ToolBarTemplate* const* toolbars;
    std::size_t toolbarCount;
    const StringResource* strings;
    std::size_t stringCount;
    const ImageResource* images;  // icons and bitmaps share one numbering
    std::size_t imageCount;
};

// The resources that LoadString, LoadIcon, dialogs and toolbars look identifiers up in.
void AfxSetResources(const ResourceTable* table);
const ResourceTable* AfxGetResources();
const DialogTemplate* AfxFindDialogTemplate(int id);
const ToolBarTemplate* AfxFindToolBar(int id);
const ImageResource* AfxFindImage(int id);
// Copies string id into buffer (at most max - 1 characters and a NUL); returns its length,
// 0 when there is no such string.
int AfxLoadString(unsigned id, char* buffer, int max);
