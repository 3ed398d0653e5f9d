// The XPM pictures of the resource table as plain pixels, for a backend that draws them itself.
// Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class XpmResult {
    Ok,
    NoHeader,       // no lines, or the first one is not "width height colours chars-per-pixel"
    BadSize,        // a size out of range: empty, too large, or too many colours for the keys
    TooFewLines,    // fewer lines than the header announces
    BadColourLine,  // a colour line without a key, without a "c" colour, or with a key twice
    BadColour,      // a colour other than #RRGGBB, #RGB or None
    BadRow,         // a pixel row of the wrong length
    UnknownKey,     // a pixel whose key no colour line defines
};

struct XpmImage {
    // Limits that keep a damaged resource from asking for gigabytes.
    static constexpr int kMaxSide = 4096;
    static constexpr int kMaxColours = 65536;
    static constexpr int kMaxCharsPerPixel = 4;

    int width = 0;
    int height = 0;
    // Rows top to bottom, each pixel 0xAARRGGBB: alpha 0xFF, or 0 for "None" (then all zero).
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Reads the lines of an XPM (the strings of its C array, lineCount of them). Reads no line
// past lineCount and no character past a line's end; on failure out is left empty.
XpmResult XpmParse(const char* const* lines, std::size_t lineCount, XpmImage& out);

struct ImageResource;
// The pixel height an image's first line announces; 0 when it announces none.
int XpmHeight(const ImageResource& image);
// Of the resource table's pictures with identifier id (one drawing at several sizes), the one
// for a height of `height` pixels: the lowest at least that high, else the highest. Null when
// the table has no picture of that id.
const ImageResource* AfxFindImageForHeight(int id, int height);
