// The XPM reader: the resource pictures as pixels, and refusal of damaged text.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Resources.h"
#include "Xpm.h"

// The program's own pictures, as the resource table holds them.
#include "images/bitmap144.xpm"
#include "images/bitmap144_128.xpm"
#include "images/bitmap144_80.xpm"
#include "images/bitmap144_96.xpm"
#include "images/icon128.xpm"
#include "images/toolbar139.xpm"
#include "images/toolbar139_20.xpm"
#include "images/toolbar139_24.xpm"
#include "images/toolbar139_32.xpm"

namespace {

// One damaged or valid picture and the verdict it must get. The strings stand as they would in an
// XPM array; the list may be empty and a string may be null, since the reader has to refuse both.
struct ParseCase {
    const char* name;
    std::vector<const char*> lines;
    XpmResult expected;
};

class XpmParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XpmParseTable, GivesTheExpectedResult) {
    const ParseCase& c = GetParam();
    XpmImage image;
    image.width = 99;  // a failed parse must not leave an old picture behind
    // The count is all that tells the reader where the text ends. For NoLines it is 0 and data()
    // may be null, so the count must be looked at before the first string.
    const XpmResult result = XpmParse(c.lines.data(), c.lines.size(), image);
    EXPECT_EQ(result, c.expected);
    // A refusal has to leave an empty picture, 0 x 0 without pixels, so a caller who overlooks the
    // result draws nothing stale. The width of 99 set above shows that the reader clears it
    // itself.
    if (result != XpmResult::Ok) {
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(image.pixels.empty());
    } else {
        // One entry for each pixel, not for each character: TwoCharKeys has the four characters
        // "abcd" in its row but a width of 2, so it gives 2 pixels.
        EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height));
    }
}

// The header gives width, height, number of colours and characters per pixel; then come the colour
// lines, then the rows. Several cases fix which check wins. MoreColoursThanKeys lacks most of its
// 257 colour lines, yet expects BadSize, so the limits are tested before the lines are counted. A
// number too big to hold is NoHeader, while 4097, readable but over the limit, is BadSize.
// MissingRow needs 1 + 1 + 2 = 4 lines and has 3. RowEndsInsideAKey needs 2 x 2 = 4 characters and
// has 3.
const ParseCase kParseCases[] = {
    {"OneByOne", {"1 1 1 1", "a c #102030", "a"}, XpmResult::Ok},
    {"HotSpotAndExtension",
     {"1 1 1 1 0 0 XPMEXT", "a c #102030", "a", "XPMEXT ext"},
     XpmResult::Ok},
    {"ExtraLinesAfterRowsIgnored", {"1 1 1 1", "a c #102030", "a", "junk"}, XpmResult::Ok},
    {"TwoCharKeys", {"2 1 2 2", "ab c #000000", "cd c None", "abcd"}, XpmResult::Ok},
    {"SpaceAsKey", {"2 1 2 1", "  c None", ". c #FFFFFF", " ."}, XpmResult::Ok},
    {"MonoBeforeColour", {"1 1 1 1", "a m #000000 c #FFFFFF", "a"}, XpmResult::Ok},
    {"NoLines", {}, XpmResult::NoHeader},
    {"NullHeader", {nullptr}, XpmResult::NoHeader},
    {"ThreeNumbers", {"1 1 1", "a c #000000", "a"}, XpmResult::NoHeader},
    {"FiveNumbers", {"1 1 1 1 0", "a c #000000", "a"}, XpmResult::NoHeader},
    {"NotANumber", {"1 x 1 1", "a c #000000", "a"}, XpmResult::NoHeader},
    {"Negative", {"-1 1 1 1", "a c #000000", "a"}, XpmResult::NoHeader},
    {"HugeNumber", {"99999999999 1 1 1", "a c #000000", "a"}, XpmResult::NoHeader},
    {"ZeroWidth", {"0 1 1 1", "a c #000000", ""}, XpmResult::BadSize},
    {"ZeroHeight", {"1 0 1 1", "a c #000000"}, XpmResult::BadSize},
    {"NoColours", {"1 1 0 1", "a"}, XpmResult::BadSize},
    {"ZeroCharsPerPixel", {"1 1 1 0", "a c #000000", "a"}, XpmResult::BadSize},
    {"FiveCharsPerPixel", {"1 1 1 5", "abcde c #000000", "abcde"}, XpmResult::BadSize},
    {"TooWide", {"4097 1 1 1", "a c #000000", "a"}, XpmResult::BadSize},
    {"TooTall", {"1 4097 1 1", "a c #000000", "a"}, XpmResult::BadSize},
    {"MoreColoursThanKeys", {"1 1 257 1", "a c #000000", "a"}, XpmResult::BadSize},
    {"MissingRow", {"1 2 1 1", "a c #000000", "a"}, XpmResult::TooFewLines},
    {"MissingColourLine", {"1 1 2 1", "a c #000000", "a"}, XpmResult::TooFewLines},
    {"NullColourLine", {"1 1 1 1", nullptr, "a"}, XpmResult::BadColourLine},
    {"ColourLineOnlyKey", {"1 1 1 1", "a", "a"}, XpmResult::BadColourLine},
    {"KeyNotFollowedBySpace", {"1 1 1 1", "ac #000000", "a"}, XpmResult::BadColourLine},
    {"NoColourContext", {"1 1 1 1", "a m #000000", "a"}, XpmResult::BadColourLine},
    {"ContextWithoutValue", {"1 1 1 1", "a c", "a"}, XpmResult::BadColourLine},
    {"UnknownContext", {"1 1 1 1", "a x #000000", "a"}, XpmResult::BadColourLine},
    {"KeyTwice", {"1 1 2 1", "a c #000000", "a c #FFFFFF", "a"}, XpmResult::BadColourLine},
    {"ShortKey", {"1 1 1 2", "a", "aa"}, XpmResult::BadColourLine},
    {"NamedColour", {"1 1 1 1", "a c black", "a"}, XpmResult::BadColour},
    {"FiveHexDigits", {"1 1 1 1", "a c #12345", "a"}, XpmResult::BadColour},
    {"NotHex", {"1 1 1 1", "a c #12345G", "a"}, XpmResult::BadColour},
    {"HashOnly", {"1 1 1 1", "a c #", "a"}, XpmResult::BadColour},
    {"RowTooShort", {"2 1 1 1", "a c #000000", "a"}, XpmResult::BadRow},
    {"RowTooLong", {"1 1 1 1", "a c #000000", "aa"}, XpmResult::BadRow},
    {"RowEndsInsideAKey", {"2 1 1 2", "aa c #000000", "aaa"}, XpmResult::BadRow},
    {"EmptyRow", {"1 1 1 1", "a c #000000", ""}, XpmResult::BadRow},
    {"NullRow", {"1 1 1 1", "a c #000000", nullptr}, XpmResult::BadRow},
    {"UnknownPixel", {"2 1 1 1", "a c #000000", "ab"}, XpmResult::UnknownKey},
};

// The case's name becomes the end of the test's name, so it must be unique within its table and
// made of letters, digits or underscores; GoogleTest refuses other names when it registers the
// tests.
INSTANTIATE_TEST_SUITE_P(Xpm, XpmParseTable, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture and one pixel to look up in it: x counts columns from the left, y rows from the top,
// both from 0. The colour is 0xAARRGGBB.
struct PixelCase {
    const char* name;
    std::vector<const char*> lines;
    int x, y;
    std::uint32_t argb;
};

class XpmPixelTable : public ::testing::TestWithParam<PixelCase> {};

TEST_P(XpmPixelTable, PixelHasItsColour) {
    const PixelCase& c = GetParam();
    XpmImage image;
    // Stops the test on a refusal, because a failed parse leaves no pixels for At to look up.
    ASSERT_EQ(XpmParse(c.lines.data(), c.lines.size(), image), XpmResult::Ok);
    EXPECT_EQ(image.At(c.x, c.y), c.argb);
}

// Three pixels wide and two high: red, green, clear above clear, green, red. The rows mirror each
// other, so reading them in the wrong order or from the wrong end changes the corner pixels. It
// must be defined before the table below, which copies it during start-up.
const std::vector<const char*> kTwoByTwo = {"3 2 3 1",  "r c #FF0000", "g c #00ff00",
                                            "- c None", "rg-",         "-gr"};

// Any colour but None is opaque, with FF on top. Three digits are doubled, so #1F8 becomes 11 FF
// 88; twelve digits are three groups of four, each keeping its first two, so 1234 5678 ABCD
// becomes 12 56 AB. In "baab" pixel 1 is "ab", which differs from "ba" only in order, so whole
// keys must be compared. SpaceKey looks at a space that ends its row: rows must not be trimmed.
const PixelCase kPixelCases[] = {
    {"FirstRowFirst", kTwoByTwo, 0, 0, 0xFFFF0000u},
    {"LowerCaseHex", kTwoByTwo, 1, 0, 0xFF00FF00u},
    {"NoneIsTransparentBlack", kTwoByTwo, 2, 0, 0x00000000u},
    {"SecondRowIsBelow", kTwoByTwo, 0, 1, 0x00000000u},
    {"LastPixel", kTwoByTwo, 2, 1, 0xFFFF0000u},
    {"ShortHex", {"1 1 1 1", "a c #1F8", "a"}, 0, 0, 0xFF11FF88u},
    {"LongHexKeepsHighBytes", {"1 1 1 1", "a c #12345678ABCD", "a"}, 0, 0, 0xFF1256ABu},
    {"NoneAnyCase", {"1 1 1 1", "a c nONe", "a"}, 0, 0, 0x00000000u},
    {"SymbolicNameAfterColour", {"1 1 1 1", "a c #C0C0C0 s background", "a"}, 0, 0, 0xFFC0C0C0u},
    {"TwoCharKeysApart", {"2 1 2 2", "ab c #000001", "ba c #000002", "baab"}, 1, 0, 0xFF000001u},
    {"SpaceKey", {"2 1 2 1", "  c #0000FF", ". c None", ". "}, 1, 0, 0xFF0000FFu},
    {"TabsBetweenWords", {"1 1 1 1", "a\tc\t#010203", "a"}, 0, 0, 0xFF010203u},
};

INSTANTIATE_TEST_SUITE_P(Xpm, XpmPixelTable, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A built-in picture, by pointer and count instead of a vector, because the included arrays are
// used where they stand.
struct ResourceCase {
    const char* name;
    const char* const* lines;
    std::size_t lineCount;
    int width, height;
    // One pixel each picture is known to have.
    int x, y;
    std::uint32_t argb;
};

class XpmResourceTable : public ::testing::TestWithParam<ResourceCase> {};

// The shortened parse comes last because it reuses the image and its refusal empties it. It also
// shows that the arrays hold no spare lines: extra lines are ignored, so with one to spare the
// shorter count would still parse.
TEST_P(XpmResourceTable, ParsesWithItsSize) {
    const ResourceCase& c = GetParam();
    XpmImage image;
    ASSERT_EQ(XpmParse(c.lines, c.lineCount, image), XpmResult::Ok);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.At(c.x, c.y), c.argb);
    // One line short of what the header announces is refused, not read past.
    EXPECT_EQ(XpmParse(c.lines, c.lineCount - 1, image), XpmResult::TooFewLines);
}

// The larger sizes follow the screen scale: 16 x 1.25 = 20 for a button's side, and four buttons
// side by side give a width of 80. The About picture goes from 64 to 80 in the same way.
const ResourceCase kResourceCases[] = {
    // Icon 128: 32 x 32 with a see-through corner.
    {"Icon128", icon128_xpm, std::size(icon128_xpm), 32, 32, 0, 0, 0x00000000u},
    // Toolbar 139: four 16 x 16 buttons on light grey.
    {"Toolbar139", toolbar139_xpm, std::size(toolbar139_xpm), 64, 16, 0, 0, 0xFFC0C0C0u},
    // Bitmap 144: the About box's 64 x 64 picture.
    {"Bitmap144", bitmap144_xpm, std::size(bitmap144_xpm), 64, 64, 0, 0, 0xFFD4D0C8u},
    // The same pictures for screens at 125, 150 and 200 %.
    {"Toolbar139At125", toolbar139_20_xpm, std::size(toolbar139_20_xpm), 80, 20, 0, 0, 0xFFC0C0C0u},
    {"Toolbar139At150", toolbar139_24_xpm, std::size(toolbar139_24_xpm), 96, 24, 0, 0, 0xFFC0C0C0u},
    {"Toolbar139At200", toolbar139_32_xpm, std::size(toolbar139_32_xpm), 128, 32, 0, 0, 0xFFC0C0C0u},
    {"Bitmap144At125", bitmap144_80_xpm, std::size(bitmap144_80_xpm), 80, 80, 0, 0, 0xFFD4D0C8u},
    {"Bitmap144At150", bitmap144_96_xpm, std::size(bitmap144_96_xpm), 96, 96, 0, 0, 0xFFD4D0C8u},
    {"Bitmap144At200", bitmap144_128_xpm, std::size(bitmap144_128_xpm), 128, 128, 0, 0, 0xFFD4D0C8u},
};

INSTANTIATE_TEST_SUITE_P(Xpm, XpmResourceTable, ::testing::ValuesIn(kResourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures of one id at several sizes, listed out of order, and one of another id.
const ImageResource kSizedImages[] = {
    {139, toolbar139_24_xpm, std::size(toolbar139_24_xpm)},
    {139, toolbar139_xpm, std::size(toolbar139_xpm)},
    {139, toolbar139_32_xpm, std::size(toolbar139_32_xpm)},
    {139, toolbar139_20_xpm, std::size(toolbar139_20_xpm)},
    {144, bitmap144_xpm, std::size(bitmap144_xpm)},
};
// Only the images are filled in; the other tables are null with a count of 0, as the lookup by
// height needs none of them.
const ResourceTable kSizedTable = {nullptr, 0, nullptr, 0, nullptr, 0, kSizedImages,
                                   std::size(kSizedImages)};

struct ForHeightCase {
    const char* name;
    int id;
    int height;
    int expected;  // the chosen picture's height; 0: none
};

// The resource table is set for the whole process, not for one object, so it is put in place
// before each case and taken away after it; otherwise later tests in this program would still find
// these pictures.
class ImageForHeightTable : public ::testing::TestWithParam<ForHeightCase> {
protected:
    void SetUp() override { AfxSetResources(&kSizedTable); }
    void TearDown() override { AfxSetResources(nullptr); }
};

// For a height of 17 the pictures of 20, 24 and 32 would do and 20 must win, although 24 is listed
// first. For 48 none of id 139 is high enough, so its highest, 32, is taken.
TEST_P(ImageForHeightTable, PicksTheLowestAtLeastThatHighElseTheHighest) {
    const ForHeightCase& c = GetParam();
    const ImageResource* image = AfxFindImageForHeight(c.id, c.height);
    if (c.expected == 0) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    // The id has to match before heights are compared: the 64 high picture of id 144 would
    // otherwise answer the request for 48 under id 139.
    EXPECT_EQ(image->id, c.id);
    EXPECT_EQ(XpmHeight(*image), c.expected);
}

// The heights asked for are a 16 pixel button at various scales, such as 16 x 1.75 = 28, which has
// no picture of its own and gets 32.
const ForHeightCase kForHeightCases[] = {
    {"Exact100", 139, 16, 16},      {"Exact125", 139, 20, 20},    {"Exact150", 139, 24, 24},
    {"Exact200", 139, 32, 32},      {"Between", 139, 17, 20},     {"At175", 139, 28, 32},
    {"PastTheLargest", 139, 48, 32}, {"Smaller", 139, 8, 16},     {"OnlyOneSize", 144, 96, 64},
    {"UnknownId", 4711, 16, 0},
};

INSTANTIATE_TEST_SUITE_P(Xpm, ImageForHeightTable, ::testing::ValuesIn(kForHeightCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The height is read from the header alone: "7 3 1 1" has no colours or rows, which a full parse
// would refuse, and still gives 3. A header that can't be read gives 0, and so does a count of 0
// even though the pointer is good.
TEST(XpmHeight, IsWhatTheFirstLineAnnounces) {
    const char* const good[] = {"7 3 1 1"};
    const char* const bad[] = {"7 x 1 1"};
    EXPECT_EQ(XpmHeight(ImageResource{1, good, 1}), 3);
    EXPECT_EQ(XpmHeight(ImageResource{1, bad, 1}), 0);
    EXPECT_EQ(XpmHeight(ImageResource{1, good, 0}), 0) << "no line to read";
}

}  // namespace
