// The resource pictures as a DIB section, an icon and a tool-bar image list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Canvas.h"
#include "TestResources.h"
#include "Win32Backend.h"
#include "Xpm.h"

namespace {

// Turns small XPM pictures into bitmaps, icons and image lists and checks the pixels and sizes
// Windows reports for them. Pictures written out here go through Parse into the converters, so the
// expected colours can be read off the text; pictures looked up by id need UseTestResources first.
// The drawing tests paint on a red Canvas, where a pixel that stays red shows that the picture let
// the background through. The tests destroy what the FromXpm converters return, but leave the
// results of the FromImage lookups alone, since a second lookup must give the same handle.
constexpr std::uint32_t kRed = 0xFF0000;

XpmImage Parse(std::vector<const char*> lines) {
    XpmImage image;
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot stand in
    // a function that returns one. A failed parse is recorded and the test goes on with whatever
    // the image holds.
    EXPECT_EQ(XpmParse(lines.data(), lines.size(), image), XpmResult::Ok);
    return image;
}

// 3 x 2: red, green, see-through / blue, light grey, white.
XpmImage Small() {
    // The first string gives width 3, height 2, six colours and one character for each pixel; six
    // colour lines and two rows of three characters follow.
    return Parse({"3 2 6 1", "r c #FF0000", "g c #00FF00", "- c None", "b c #0000FF", "l c #C0C0C0",
                  "w c #FFFFFF", "rg-", "blw"});
}

TEST(BitmapFromXpm, IsATopDown32BitSectionWithThePixels) {
    const XpmImage image = Small();
    HBITMAP bitmap = AfxBitmapFromXpm(image);
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION section{};
    // The full DIBSECTION is filled in for a DIB section alone; a device-dependent bitmap would
    // give the smaller size of a BITMAP. The returned size thus proves the kind of bitmap before
    // the fields are used.
    ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
    EXPECT_EQ(section.dsBmih.biWidth, 3);
    // Either sign of the height is accepted here; the order of the rows is proved by the pixels
    // below.
    EXPECT_EQ(std::abs(section.dsBmih.biHeight), 2);
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    // Top-down: the first row comes first.
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    ASSERT_NE(bits, nullptr);
    // Pixels are 0xAARRGGBB, and 32-bit rows have no padding, so the index is y * 3 + x: bits[3]
    // is the blue at (0, 1) and bits[5] the white at (2, 1). The see-through pixel is zero in its
    // colour as well as its alpha.
    EXPECT_EQ(bits[0], 0xFFFF0000u);
    EXPECT_EQ(bits[1], 0xFF00FF00u);
    EXPECT_EQ(bits[2], 0x00000000u);
    EXPECT_EQ(bits[3], 0xFF0000FFu);
    EXPECT_EQ(bits[5], 0xFFFFFFFFu);
    DeleteObject(bitmap);
}

TEST(BitmapFromXpm, RefusesAnEmptyPicture) {
    EXPECT_EQ(AfxBitmapFromXpm(XpmImage()), nullptr);
}

TEST(IconFromXpm, DrawsItsColoursAndLetsTheBackgroundThroughNone) {
    HICON icon = AfxIconFromXpm(Small());
    ASSERT_NE(icon, nullptr);
    Canvas canvas(3, 2, kRed);
    ASSERT_TRUE(DrawIconEx(canvas.Dc(), 0, 0, icon, 3, 2, 0, nullptr, DI_NORMAL));
    // The pixel at (0, 0) is red in the picture as on the canvas, so it could not tell drawn from
    // not drawn and is left out.
    EXPECT_EQ(canvas.Rgb(1, 0), 0x00FF00u);
    EXPECT_EQ(canvas.Rgb(2, 0), kRed) << "None must be see-through";
    EXPECT_EQ(canvas.Rgb(0, 1), 0x0000FFu);
    EXPECT_EQ(canvas.Rgb(2, 1), 0xFFFFFFu);
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete besides
    // destroying the icon.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmBitsPixel, 1);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(icon);
}

TEST(ImageListFromXpm, CutsTheStripAndMasksTheChosenColour) {
    // Two 2 x 2 pictures; the third column is left over and dropped.
    const XpmImage strip =
        Parse({"5 2 3 1", "l c #C0C0C0", "b c #0000FF", "w c #FFFFFF", "lbwlb", "bwlbw"});
    // A width of 5 holds two whole pictures of width 2. Picture 1 takes columns 2 and 3, "wl"
    // above "lb", which gives the four pixels checked below.
    HIMAGELIST list = AfxImageListFromXpm(strip, 2, 2, RGB(192, 192, 192));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 2);
    Canvas canvas(2, 2, kRed);
    ASSERT_TRUE(ImageList_Draw(list, 1, canvas.Dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(canvas.Rgb(0, 0), 0xFFFFFFu);  // "w" at x 2
    EXPECT_EQ(canvas.Rgb(1, 0), kRed) << "light grey must be see-through";
    EXPECT_EQ(canvas.Rgb(0, 1), kRed);
    EXPECT_EQ(canvas.Rgb(1, 1), 0x0000FFu);
    ImageList_Destroy(list);
}

TEST(ImageListFromXpm, RefusesPicturesLargerThanTheStrip) {
    const XpmImage strip = Small();
    // The strip is 3 x 2: a width of 4 leaves no whole picture, a height of 3 asks for more rows
    // than there are, and a width of 0 gives no number of pictures at all.
    EXPECT_EQ(AfxImageListFromXpm(strip, 4, 2, RGB(192, 192, 192)), nullptr);
    EXPECT_EQ(AfxImageListFromXpm(strip, 1, 3, RGB(192, 192, 192)), nullptr);
    EXPECT_EQ(AfxImageListFromXpm(strip, 0, 2, RGB(192, 192, 192)), nullptr);
}

struct ByIdCase {
    const char* name;
    int id;
    // When this is false, the lookup must give null and the size is not looked at.
    bool exists;
    int width, height;
};

class ImageByIdTable : public ::testing::TestWithParam<ByIdCase> {
protected:
    void SetUp() override { UseTestResources(); }
};

TEST_P(ImageByIdTable, BitmapHasTheResourcesSizeAndIsMadeOnce) {
    const ByIdCase& c = GetParam();
    HBITMAP bitmap = AfxBitmapFromImage(c.id);
    if (!c.exists) {
        EXPECT_EQ(bitmap, nullptr);
        return;
    }
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    EXPECT_EQ(info.bmBitsPixel, 32);
    // The same handle again means it is shared between callers, so this test must not delete it.
    EXPECT_EQ(AfxBitmapFromImage(c.id), bitmap);
}

TEST_P(ImageByIdTable, IconHasTheResourcesSizeAndIsMadeOnce) {
    const ByIdCase& c = GetParam();
    HICON icon = AfxIconFromImage(c.id);
    if (!c.exists) {
        EXPECT_EQ(icon, nullptr);
        return;
    }
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, c.width);
    EXPECT_EQ(colour.bmHeight, c.height);
    // These two are copies made by GetIconInfo and belong to the test; the icon itself is shared
    // and stays.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_EQ(AfxIconFromImage(c.id), icon);
}

const ByIdCase kByIdCases[] = {
    {"Icon128", kIconId, true, 32, 32},          {"Toolbar139", kToolBarId, true, 64, 16},
    {"Bitmap144", kAboutBitmapId, true, 64, 64}, {"Unknown", 4711, false, 0, 0},
    {"Broken", kBrokenImageId, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Images, ImageByIdTable, ::testing::ValuesIn(kByIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconFromImage, ProgramIconKeepsItsSeeThroughCorner) {
    UseTestResources();
    HICON icon = AfxIconFromImage(kIconId);
    ASSERT_NE(icon, nullptr);
    Canvas canvas(32, 32, kRed);
    // Drawn at its own size of 32 x 32, so no scaling blends neighbouring pixels and exact colours
    // can be compared.
    ASSERT_TRUE(DrawIconEx(canvas.Dc(), 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(canvas.Rgb(0, 0), kRed);
    EXPECT_EQ(canvas.Rgb(17, 1), 0x000000u);
    EXPECT_EQ(canvas.Rgb(18, 2), 0xFFFFFFu);
}

TEST(ImageListFromImage, ToolBarStripHasFourButtonsOnSeeThroughGrey) {
    UseTestResources();
    HIMAGELIST list = AfxImageListFromImage(kToolBarId, 16, 16);
    ASSERT_NE(list, nullptr);
    // The strip is 64 x 16, so pictures 16 wide make 64 / 16 = 4 buttons.
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    EXPECT_EQ(AfxImageListFromImage(kToolBarId, 16, 16), list);
    Canvas canvas(16, 16, kRed);
    ASSERT_TRUE(ImageList_Draw(list, 0, canvas.Dc(), 0, 0, ILD_NORMAL));
    // No mask colour is passed in, yet the corner of the first button has to let the red through.
    EXPECT_EQ(canvas.Rgb(0, 0), kRed);
    EXPECT_EQ(canvas.Rgb(1, 3), 0x000000u);
    EXPECT_EQ(canvas.Rgb(2, 5), 0x808000u);
    EXPECT_EQ(AfxImageListFromImage(kBrokenImageId, 16, 16), nullptr);
}

}  // namespace
