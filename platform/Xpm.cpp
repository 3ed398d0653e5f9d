/*
 * Turns the text lines of an XPM picture into pixels and chooses among several drawings of one
 * picture by height. Parsing goes from the header to the colour lines, which fill a palette keyed
 * by the packed pixel characters, and then to the rows, which are looked up in it; the first error
 * ends it. The header's sizes are checked before memory is reserved from them. Choosing a picture
 * reads just the header lines, so a chosen picture may still fail to parse. No state is kept
 * between calls.
 */
#include "Xpm.h"

#include "Resources.h"

#include <string>
#include <unordered_map>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Whitespace-separated words of a NUL-terminated line.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    for (std::size_t i = 0; text[i];) {
        if (IsSpace(text[i])) {
            ++i;
            continue;
        }
        // Runs of blanks produce no empty words, and an empty line gives an empty list.
        std::size_t end = i;
        while (text[end] && !IsSpace(text[end])) ++end;
        words.emplace_back(text + i, end - i);
        i = end;
    }
    return words;
}

// A decimal number of at most 9 digits, so that it never overflows an int.
bool ParseCount(const std::string& word, int& value) {
    // A sign is refused like any other non-digit. After a failure value may hold the digits read
    // so far: "12x" leaves 12.
    if (word.empty() || word.size() > 9) return false;
    value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EqualsNoCase(const std::string& word, const char* expected) {
    std::size_t i = 0;
    // Only word is folded, so expected must be given in lower case.
    for (; i < word.size() && expected[i]; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != expected[i]) return false;
    }
    // Both must end together; otherwise "non" or "nonesuch" would match "none".
    return i == word.size() && !expected[i];
}

// #RGB, #RRGGBB or #RRRRGGGGBBBB (the high byte of each channel is kept), or None.
bool ParseColour(const std::string& word, std::uint32_t& argb) {
    if (EqualsNoCase(word, "none")) {
        argb = 0;
        return true;
    }
    if (word.size() < 2 || word[0] != '#') return false;
    const std::size_t digits = word.size() - 1;
    if (digits != 3 && digits != 6 && digits != 12) return false;
    const std::size_t perChannel = digits / 3;
    std::uint32_t rgb = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const char* p = word.data() + 1 + channel * perChannel;
        // Checks every digit, including the low ones of a long channel that the value below
        // ignores.
        for (std::size_t k = 0; k < perChannel; ++k)
            if (HexDigit(p[k]) < 0) return false;
        const int high = HexDigit(p[0]);
        // A single digit is doubled, so F gives 255 and 8 gives 136 (0x88). With four digits per
        // channel the first two count: #12345678ABCD becomes 0x12, 0x56, 0xAB.
        const int value = perChannel == 1 ? high * 17 : high * 16 + HexDigit(p[1]);
        rgb = (rgb << 8) | std::uint32_t(value);
    }
    argb = 0xFF000000u | rgb;
    return true;
}

// The first cpp characters of a line as one number; false when the line is shorter.
bool KeyOf(const char* text, int cpp, std::uint32_t& key) {
    key = 0;
    for (int i = 0; i < cpp; ++i) {
        if (!text[i]) return false;
        // "ab" becomes 0x6162. Four characters fill the 32 bits exactly, so kMaxCharsPerPixel
        // cannot grow without a wider key. The cast keeps bytes from 0x80 up from being
        // sign-extended over the earlier ones.
        key = (key << 8) | static_cast<unsigned char>(text[i]);
    }
    return true;
}

bool IsContext(const std::string& word) {
    return word == "c" || word == "m" || word == "g" || word == "g4" || word == "s";
}

}  // namespace

XpmResult XpmParse(const char* const* lines, std::size_t lineCount, XpmImage& out) {
    out = XpmImage();
    if (!lines || lineCount == 0 || !lines[0]) return XpmResult::NoHeader;

    // "width height colours cpp", optionally a hot spot "x y" and "XPMEXT".
    std::vector<std::string> header = Words(lines[0]);
    if (!header.empty() && header.back() == "XPMEXT") header.pop_back();
    if (header.size() != 4 && header.size() != 6) return XpmResult::NoHeader;
    int width = 0, height = 0, colours = 0, cpp = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        int ignored = 0;
        // The hot spot must be numeric too, but its values are dropped.
        int& target = i == 0 ? width : i == 1 ? height : i == 2 ? colours : i == 3 ? cpp : ignored;
        if (!ParseCount(header[i], target)) return XpmResult::NoHeader;
    }
    if (width < 1 || height < 1 || width > XpmImage::kMaxSide || height > XpmImage::kMaxSide ||
        colours < 1 || colours > XpmImage::kMaxColours || cpp < 1 ||
        cpp > XpmImage::kMaxCharsPerPixel)
        return XpmResult::BadSize;
    // cpp characters tell at most 256^cpp keys apart.
    if (cpp < 3 && colours > (1 << (8 * cpp))) return XpmResult::BadSize;
    // lineCount is at least 1 here, so the subtraction cannot wrap. A 32 x 32 picture with 4
    // colours needs 36 lines after the header; further lines, such as extensions, are ignored.
    if (lineCount - 1 < std::size_t(colours) + std::size_t(height)) return XpmResult::TooFewLines;

    std::unordered_map<std::uint32_t, std::uint32_t> palette;
    palette.reserve(std::size_t(colours));
    for (int i = 0; i < colours; ++i) {
        const char* line = lines[1 + i];
        std::uint32_t key = 0;
        // The key may itself hold spaces; a space must follow it.
        if (!line || !KeyOf(line, cpp, key) || !IsSpace(line[cpp])) return XpmResult::BadColourLine;
        const std::vector<std::string> words = Words(line + cpp);
        // The words are pairs of context and value. "c light blue" makes three words and fails
        // here, while "c red" passes and fails in ParseColour, which knows no names but None.
        if (words.size() % 2 != 0) return XpmResult::BadColourLine;
        const std::string* colour = nullptr;
        for (std::size_t w = 0; w < words.size(); w += 2) {
            if (!IsContext(words[w])) return XpmResult::BadColourLine;
            if (words[w] == "c") colour = &words[w + 1];
        }
        if (!colour) return XpmResult::BadColourLine;
        std::uint32_t argb = 0;
        if (!ParseColour(*colour, argb)) return XpmResult::BadColour;
        // emplace does not overwrite, so a key defined twice is reported instead of one colour
        // silently winning.
        if (!palette.emplace(key, argb).second) return XpmResult::BadColourLine;
    }

    // Filled locally and moved to out at the very end, so that a bad row leaves out empty.
    XpmImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * std::size_t(height));
    const std::size_t rowChars = std::size_t(width) * std::size_t(cpp);
    for (int y = 0; y < height; ++y) {
        const char* row = lines[1 + colours + y];
        if (!row) return XpmResult::BadRow;
        for (int x = 0; x < width; ++x) {
            std::uint32_t key = 0;
            // Reading left to right keeps this inside the row: each earlier character was found
            // not to be NUL, so the pointer reaches the terminator at most.
            if (!KeyOf(row + std::size_t(x) * cpp, cpp, key)) return XpmResult::BadRow;
            const auto found = palette.find(key);
            if (found == palette.end()) return XpmResult::UnknownKey;
            image.pixels[std::size_t(y) * width + x] = found->second;
        }
        // All rowChars characters exist by now; anything but the terminator here means that the
        // row is too long.
        if (row[rowChars]) return XpmResult::BadRow;
    }
    out = std::move(image);
    return XpmResult::Ok;
}

int XpmHeight(const ImageResource& image) {
    if (!image.xpm || image.xpmLines == 0 || !image.xpm[0]) return 0;
    const std::vector<std::string> words = Words(image.xpm[0]);
    int width = 0, height = 0;
    if (words.size() < 2 || !ParseCount(words[0], width) || !ParseCount(words[1], height)) return 0;
    return height;
}

const ImageResource* AfxFindImageForHeight(int id, int height) {
    const ResourceTable* table = AfxGetResources();
    if (!table) return nullptr;
    const ImageResource* fit = nullptr;   // the lowest at least height high
    const ImageResource* tallest = nullptr;
    // Starting at -1 lets a picture with an unreadable header, height 0, still be returned when
    // there is nothing better.
    int fitHeight = 0, tallestHeight = -1;
    for (std::size_t i = 0; i < table->imageCount; ++i) {
        const ImageResource& image = table->images[i];
        if (image.id != id) continue;
        const int h = XpmHeight(image);
        if (h > tallestHeight) tallest = &image, tallestHeight = h;
        // With heights 16, 32 and 48, asking for 24 gives 32 and asking for 64 falls back to 48.
        // The strict comparisons keep the first of equally high pictures.
        if (h >= height && (!fit || h < fitHeight)) fit = &image, fitHeight = h;
    }
    return fit ? fit : tallest;
}
