// Pictures at the window's scale: the tool bar and the About picture are drawn for the scale
// they are shown at, and again when the window moves to a screen of another scale.
#include <gtest/gtest.h>

#include <string>

#include "Afx.h"
#include "TestResources.h"
#include "Win32Backend.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr UINT kBarId = 0xE800;

// One scale and the picture sizes expected at it, in pixels.
struct ScaleCase {
    const char* name;
    int dpi;
    int button;  // side of a tool bar picture
    int about;   // side of the About picture
};

// The smallest stored picture that is large enough is expected, or the largest if none is. At 175
// % a button wants 28 and gets 32, and the About picture wants 112 and gets 128; at 300 % they
// want 48 and 192 and stay at 32 and 128.
const ScaleCase kScales[] = {
    {"At100", 96, 16, 64},  {"At125", 120, 20, 96},  {"At150", 144, 24, 96},
    {"At175", 168, 32, 128}, {"At200", 192, 32, 128}, {"At300", 288, 32, 128},
};

// Builds a parent with a filled tool bar and a picture control, both drawn for the scale the
// parent starts at. The tests then change the scale and read the sizes back from the controls.
class DpiTable : public ::testing::TestWithParam<ScaleCase> {
protected:
    void SetUp() override {
        UseTestResources();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VantorDpiTestParent";
        RegisterClassW(&wc);  // fails harmlessly when an earlier test registered it
        m_parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                   200, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_parent, nullptr) << GetLastError();
        // As the dialog is: bound to an object, so its messages run through the platform.
        AfxAttachWindow(&m_wnd, m_parent, true);
        m_bar = AfxCreateToolBarWindow(m_parent, kBarId, true, GetModuleHandleW(nullptr));
        ASSERT_NE(m_bar, nullptr);
        const ToolBarTemplate* t = AfxFindToolBar(kToolBarId);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(AfxFillToolBar(m_bar, *t));
        // Starts at 20 by 20 pixels with no picture; the next call gives it the one for the
        // parent's scale.
        m_picture = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0,
                                    40, 20, 20, m_parent, nullptr, nullptr, nullptr);
        ASSERT_NE(m_picture, nullptr);
        AfxSetPicture(m_picture, kAboutBitmapId, AfxDpiOf(m_parent));
    }
    // The bar and the picture are children of the parent and are destroyed with it.
    void TearDown() override {
        if (m_parent) DestroyWindow(m_parent);
    }
    // Asks the bar itself which image list it shows, so a list that was made but never set would
    // be noticed. 0 means there is none.
    int ButtonSide() const {
        int cx = 0, cy = 0;
        auto list = reinterpret_cast<HIMAGELIST>(SendMessageW(m_bar, TB_GETIMAGELIST, 0, 0));
        if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return 0;
        EXPECT_EQ(cx, cy);
        return cy;
    }
    // Measures the bitmap the control holds at the moment, not the control's own size. The handle
    // is only looked at and not deleted here.
    int PictureSide() const {
        auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(m_picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP info{};
        if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return 0;
        EXPECT_EQ(info.bmWidth, info.bmHeight);
        return info.bmHeight;
    }
    // Plays the message the system sends when a window reaches a screen of another scale: the new
    // value in both halves of wParam and a suggested rectangle in lParam. The current rectangle is
    // passed, so no move is asked for. Sending rather than posting means the change is handled on
    // return.
    void MoveToScale(int dpi) {
        RECT suggested{};
        GetWindowRect(m_parent, &suggested);
        SendMessageW(m_parent, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    CWnd m_wnd;
    HWND m_parent = nullptr;
    HWND m_bar = nullptr;
    HWND m_picture = nullptr;
};

TEST_P(DpiTable, ToolBarAndPictureFollowAChangeOfScaleAndBack) {
    const ScaleCase& c = GetParam();
    // The starting scale depends on the machine, so the sizes are measured instead of assumed, and
    // the way back is compared with them.
    const int start = AfxDpiOf(m_parent);
    const int startButton = ButtonSide();
    const int startPicture = PictureSide();
    ASSERT_GT(startButton, 0);
    ASSERT_GT(startPicture, 0);
    MoveToScale(c.dpi);
    EXPECT_EQ(ButtonSide(), c.button);
    EXPECT_EQ(PictureSide(), c.about);
    // The four buttons stay, and the bar is as high as its pictures need.
    EXPECT_EQ(SendMessageW(m_bar, TB_BUTTONCOUNT, 0, 0), 4);
    RECT bar{};
    GetWindowRect(m_bar, &bar);
    EXPECT_GT(bar.bottom - bar.top, c.button);
    MoveToScale(start);
    EXPECT_EQ(ButtonSide(), startButton);
    EXPECT_EQ(PictureSide(), startPicture);
}

// Calls the scaling directly, without a message: the pictures must follow the scale passed in,
// whatever the parent's own is. 16 by 16 is the size at 100 %.
TEST_P(DpiTable, ScaleToolBarDrawsTheButtonsForTheScale) {
    const ScaleCase& c = GetParam();
    ASSERT_TRUE(AfxScaleToolBar(m_bar, kToolBarId, 16, 16, c.dpi));
    EXPECT_EQ(ButtonSide(), c.button);
    auto list = reinterpret_cast<HIMAGELIST>(SendMessageW(m_bar, TB_GETIMAGELIST, 0, 0));
    // One picture for each of the four buttons.
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
}

INSTANTIATE_TEST_SUITE_P(Scales, DpiTable, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

// The size is multiplied by dpi / 96: 16 * 120 / 96 = 20 and 64 * 144 / 96 = 96.
TEST(Dpi, ScaleToDpiIsRelativeTo96) {
    EXPECT_EQ(AfxScaleToDpi(16, 96), 16);
    EXPECT_EQ(AfxScaleToDpi(16, 120), 20);
    EXPECT_EQ(AfxScaleToDpi(64, 144), 96);
    EXPECT_EQ(AfxScaleToDpi(16, 0), 16) << "no scale known: 100 %";
}

// Covers three ways to fail: no bar window, an identifier without a picture, and a picture whose
// text is incomplete. Each must be reported as false.
TEST(Dpi, MissingPictureFailsTheToolBar) {
    UseTestResources();
    EXPECT_FALSE(AfxScaleToolBar(nullptr, kToolBarId, 16, 16, 96));
    HWND parent = CreateWindowExW(0, L"STATIC", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    HWND bar = AfxCreateToolBarWindow(parent, kBarId, true, GetModuleHandleW(nullptr));
    EXPECT_FALSE(AfxScaleToolBar(bar, 4711, 16, 16, 144));
    EXPECT_FALSE(AfxScaleToolBar(bar, kBrokenImageId, 16, 16, 96));
    DestroyWindow(parent);
}

}  // namespace
