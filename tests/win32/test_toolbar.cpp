// The tool bar control: its buttons and pictures from the template, a click and a tooltip
// question reaching the parent, and the width it takes after the parent changed size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestResources.h"
#include "Win32Backend.h"

namespace {

// Runs a real tool bar inside a parent window that is created but not shown. SetUp makes the
// parent and an empty bar, and Fill loads the buttons from the test resources where a test needs
// them. The tests act through SendMessageW, which returns after the message is handled, so what
// ParentProc put into g_heard can be read at once without a message loop. g_heard is shared by
// every window of the class, so SetUp empties it before each test.
constexpr UINT kBarId = 0xE800;

// What the parent heard from its tool bar.
struct Heard {
    std::vector<UINT> commands;
    std::vector<UINT_PTR> tipRequests;
};
Heard g_heard;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        // The low word is the command; the high word holds a notification code.
        g_heard.commands.push_back(LOWORD(wParam));
        return 0;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Other notifications go on to DefWindowProcW.
        if (header->code == TTN_NEEDTEXTW) {
            // The bar registers each button's tooltip under the button's command, so this is a
            // command and not a position.
            g_heard.tipRequests.push_back(header->idFrom);
            auto* tip = reinterpret_cast<TOOLTIPTEXTW*>(lParam);
            // The text is kept in the structure's own buffer, because the string built on the next
            // line is gone once that statement ends.
            tip->lpszText = tip->szText;
            // szText holds 80 characters with the closing null; lstrcpynW cuts a longer text to
            // fit.
            lstrcpynW(tip->szText, (L"tip " + std::to_wstring(header->idFrom)).c_str(), 80);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ToolBarControl : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestResources();
        g_heard = Heard();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VantorToolBarTestParent";
        RegisterClassW(&wc);  // fails harmlessly when an earlier test registered it
        m_parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                   200, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_parent, nullptr) << GetLastError();
        m_bar = AfxCreateToolBarWindow(m_parent, kBarId, true, GetModuleHandleW(nullptr));
        ASSERT_NE(m_bar, nullptr);
    }
    void TearDown() override {
        // Destroying the parent destroys its child windows too, so the bar and the windows some
        // tests add need no clean-up. The handle is null if SetUp failed early.
        if (m_parent) DestroyWindow(m_parent);
    }
    void Fill() {
        const ToolBarTemplate* t = AfxFindToolBar(kToolBarId);
        ASSERT_NE(t, nullptr);
        // A failed ASSERT leaves Fill alone and not the test that called it, which then goes on
        // with a bar that is not filled.
        ASSERT_TRUE(AfxFillToolBar(m_bar, *t));
    }
    TBBUTTON Button(int index) {
        // Zeroed first, so a position without a button gives an empty TBBUTTON instead of stray
        // values.
        TBBUTTON button{};
        SendMessageW(m_bar, TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&button));
        return button;
    }
    RECT WindowRect(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    HWND m_parent = nullptr;
    HWND m_bar = nullptr;
};

TEST_F(ToolBarControl, IsAFlatChildWithTooltipsAtTheTop) {
    const LONG_PTR style = GetWindowLongPtrW(m_bar, GWL_STYLE);
    for (LONG_PTR bit : {LONG_PTR(WS_CHILD), LONG_PTR(WS_VISIBLE), LONG_PTR(TBSTYLE_FLAT),
                         LONG_PTR(TBSTYLE_TOOLTIPS), LONG_PTR(CCS_TOP), LONG_PTR(CCS_NODIVIDER)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_EQ(GetDlgCtrlID(m_bar), int(kBarId));
    EXPECT_EQ(GetParent(m_bar), m_parent);
    EXPECT_NE(SendMessageW(m_bar, TB_GETTOOLTIPS, 0, 0), 0);
}

TEST_F(ToolBarControl, HiddenUnlessAsked) {
    HWND hidden = AfxCreateToolBarWindow(m_parent, kBarId + 1, false, GetModuleHandleW(nullptr));
    ASSERT_NE(hidden, nullptr);
    // The style bit is read because IsWindowVisible would say no for any child of a parent that is
    // not shown.
    EXPECT_EQ(GetWindowLongPtrW(hidden, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(ToolBarControl, ButtonsFollowTheTemplate) {
    Fill();
    ASSERT_EQ(SendMessageW(m_bar, TB_BUTTONCOUNT, 0, 0), 4);
    // The commands in the template's order. With no separator among them, button i also shows
    // picture i.
    const int commands[] = {32780, 32783, 32785, 32787};
    for (int i = 0; i < 4; ++i) {
        const TBBUTTON button = Button(i);
        EXPECT_EQ(button.idCommand, commands[i]);
        EXPECT_EQ(button.iBitmap, i);
        EXPECT_TRUE(button.fsState & TBSTATE_ENABLED);
    }
    // Compares handles: the bar must use the same image list the lookup gives out, not a second
    // one.
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(m_bar, TB_GETIMAGELIST, 0, 0)),
              AfxImageListFromImage(kToolBarId, 16, 16));
    // TB_ENABLEBUTTON, as the load worker sends it, reaches the button of that command.
    SendMessageW(m_bar, TB_ENABLEBUTTON, 32783, FALSE);
    EXPECT_FALSE(SendMessageW(m_bar, TB_ISBUTTONENABLED, 32783, 0));
    EXPECT_TRUE(SendMessageW(m_bar, TB_ISBUTTONENABLED, 32780, 0));
}

TEST_F(ToolBarControl, LoadingAgainReplacesTheButtons) {
    Fill();
    Fill();
    // Without removing the old buttons first, the count would be 8.
    EXPECT_EQ(SendMessageW(m_bar, TB_BUTTONCOUNT, 0, 0), 4);
}

TEST_F(ToolBarControl, CommandZeroIsASeparatorAndTakesNoPicture) {
    const unsigned commands[] = {32780, 0, 32783};
    const ToolBarTemplate t = {kToolBarId, 16, 16, commands, 3};
    ASSERT_TRUE(AfxFillToolBar(m_bar, t));
    ASSERT_EQ(SendMessageW(m_bar, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_TRUE(Button(1).fsStyle & BTNS_SEP);
    EXPECT_EQ(Button(2).idCommand, 32783);
    // The separator uses up no picture, so the button at position 2 shows picture 1.
    EXPECT_EQ(Button(2).iBitmap, 1);
}

TEST_F(ToolBarControl, MissingOrBrokenPictureFailsTheLoad) {
    const unsigned commands[] = {32780};
    const ToolBarTemplate missing = {4711, 16, 16, commands, 1};
    // No picture has this number, so there is nothing to put on the buttons.
    EXPECT_FALSE(AfxFillToolBar(m_bar, missing));
    const ToolBarTemplate broken = {kBrokenImageId, 16, 16, commands, 1};
    EXPECT_FALSE(AfxFillToolBar(m_bar, broken));
    EXPECT_FALSE(AfxFillToolBar(nullptr, *AfxFindToolBar(kToolBarId)));
}

TEST_F(ToolBarControl, ClickSendsTheCommandToTheParent) {
    Fill();
    RECT r{};
    // Position 2 is the third button, command 32785. The rectangle is in the bar's client
    // coordinates, the same ones the mouse messages carry.
    ASSERT_TRUE(SendMessageW(m_bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(m_bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The command is sent when the mouse button comes up over the button it went down on, so both
    // messages are needed.
    SendMessageW(m_bar, WM_LBUTTONUP, 0, at);
    ASSERT_EQ(g_heard.commands.size(), 1u);
    EXPECT_EQ(g_heard.commands[0], 32785u);
}

TEST_F(ToolBarControl, TooltipAsksTheParentByCommand) {
    Fill();
    HWND tips = reinterpret_cast<HWND>(SendMessageW(m_bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    wchar_t text[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // A tool is found by its window and id together, here the bar and the button's command.
    tool.hwnd = m_bar;
    tool.uId = 32787;
    tool.lpszText = text;
    // Asking for the text makes the tooltip ask the parent for it; 80 is the size of the buffer in
    // characters.
    SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    ASSERT_FALSE(g_heard.tipRequests.empty());
    // The last request is compared and not their number, as the tooltip may ask more than once.
    EXPECT_EQ(g_heard.tipRequests.back(), UINT_PTR(32787));
    EXPECT_STREQ(text, L"tip 32787");
}

TEST_F(ToolBarControl, RepositionSpansTheParentsNewWidth) {
    Fill();
    // Makes the bar take the parent's present width, so that the width before the change is known.
    SendMessageW(m_bar, TB_AUTOSIZE, 0, 0);
    RECT client{};
    GetClientRect(m_parent, &client);
    const RECT before = WindowRect(m_bar);
    // A client rectangle starts at 0, so its right edge is its width.
    EXPECT_EQ(before.right - before.left, client.right);
    // Another child window stays where it is.
    HWND other = CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD | WS_VISIBLE, 10, 100, 30, 20,
                                 m_parent, nullptr, nullptr, nullptr);
    const RECT otherBefore = WindowRect(other);
    // ParentProc does nothing about a new size, so fitting the bar is left to the call below.
    // SWP_NOMOVE keeps the parent in place, which lets the screen positions before and after be
    // compared.
    SetWindowPos(m_parent, nullptr, 0, 0, 600, 200, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(m_parent, &client);
    AfxRepositionToolBars(m_parent);
    const RECT after = WindowRect(m_bar);
    EXPECT_EQ(after.right - after.left, client.right);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.top, before.top);
    const RECT otherAfter = WindowRect(other);
    // A child that is no tool bar must not be stretched along with the bar.
    EXPECT_EQ(otherAfter.right - otherAfter.left, otherBefore.right - otherBefore.left);
}

}  // namespace
