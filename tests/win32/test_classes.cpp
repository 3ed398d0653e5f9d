// The framework classes on the Win32 parts: CToolBar on a real parent, CFileDialog's answer
// and file name, CWinApp's profile names and values.
#include <gtest/gtest.h>

#include <string>

#include "TestResources.h"
#include "Win32Backend.h"

namespace {

// Hands every message to the system, so the parent adds no behaviour of its own to what the tests
// see.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Gives each test a real parent window, bound to m_parent, and a tool bar object that has no
// window until the test calls Create.
class ToolBarClass : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestResources();
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VantorToolBarClassTestParent";
        // From the second test on this fails because the class is already registered in the
        // process. The result is not checked, since CreateWindowExW then finds the class by its
        // name.
        RegisterClassW(&wc);
        m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                 200, nullptr, nullptr, wc.hInstance, nullptr);
        // A failure here skips the test's body but not TearDown, which therefore checks m_hwnd
        // before destroying it.
        ASSERT_NE(m_hwnd, nullptr) << GetLastError();
        AfxAttachWindow(&m_parent, m_hwnd, false);
    }
    // The objects let go of their windows first; DestroyWindow then takes the bar's window along,
    // as a child of the parent.
    void TearDown() override {
        AfxDetachWindow(&m_bar);
        AfxDetachWindow(&m_parent);
        if (m_hwnd) DestroyWindow(m_hwnd);
    }
    HWND m_hwnd = nullptr;
    CWnd m_parent;
    CToolBar m_bar;
};

TEST_F(ToolBarClass, CreateBindsTheControlAndKeepsTheBarBits) {
    ASSERT_TRUE(m_bar.Create(&m_parent, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR));
    ASSERT_NE(m_bar.m_hWnd, nullptr);
    EXPECT_EQ(GetParent(m_bar.m_hWnd), m_hwnd);
    EXPECT_EQ(GetDlgCtrlID(m_bar.m_hWnd), int(AFX_IDW_TOOLBAR));
    EXPECT_EQ(CWnd::FromHandle(m_bar.m_hWnd), &m_bar);
    // The WS_ bits passed to Create belong to the window's style and must not turn up among the
    // bar's own.
    EXPECT_EQ(m_bar.GetBarStyle(), CBRS_TOP);
    EXPECT_TRUE(GetWindowLongPtrW(m_bar.m_hWnd, GWL_STYLE) & WS_VISIBLE);
    // A second Create on a bound bar is refused rather than leaking the first window.
    EXPECT_FALSE(m_bar.Create(&m_parent, WS_CHILD | CBRS_TOP));
}

// An object without a window and a null pointer are both refused, and the bar stays unbound after
// either.
TEST_F(ToolBarClass, CreateNeedsAParentWindow) {
    CWnd unbuilt;
    EXPECT_FALSE(m_bar.Create(&unbuilt, WS_CHILD | CBRS_TOP));
    EXPECT_FALSE(m_bar.Create(nullptr, WS_CHILD | CBRS_TOP));
    EXPECT_EQ(m_bar.m_hWnd, nullptr);
}

TEST_F(ToolBarClass, LoadToolBarAddsTheTemplatesButtons) {
    EXPECT_FALSE(m_bar.LoadToolBar(kToolBarId)) << "no window yet";
    ASSERT_TRUE(m_bar.Create(&m_parent, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    // The test table has no tool bar with this identifier, so a bar that does have a window must
    // still report failure.
    EXPECT_FALSE(m_bar.LoadToolBar(4711));
    ASSERT_TRUE(m_bar.LoadToolBar(kToolBarId));
    EXPECT_EQ(m_bar.SendMessage(TB_BUTTONCOUNT), 4);
    TBBUTTON last{};
    // Button positions count from 0, so 3 is the last of the four.
    m_bar.SendMessage(TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&last));
    EXPECT_EQ(last.idCommand, 32787);
}

TEST_F(ToolBarClass, SetBarStyleReplacesTheBarBits) {
    ASSERT_TRUE(m_bar.Create(&m_parent, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    m_bar.SetBarStyle(CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
    // The three bits together: 0x2000 for the top, 0x10 for tool tips and 0x20 for fly-by. The
    // second call shows that bits left out are cleared, not kept.
    EXPECT_EQ(m_bar.GetBarStyle(), std::uint32_t(0x2030));
    m_bar.SetBarStyle(CBRS_ALIGN_TOP);
    EXPECT_EQ(m_bar.GetBarStyle(), CBRS_ALIGN_TOP);
}

class FileDialogClass : public ::testing::Test {
protected:
    // The responder is shared by all dialogs and may hold references to a test's locals, so it
    // must not outlive the test.
    void TearDown() override { CFileDialog::SetResponder(nullptr); }
};

TEST_F(FileDialogClass, ResponderAnswersWithTheSettingsTheProgramMade) {
    std::string seenTitle, seenFolder, seenFilter;
    // Runs inside DoModal in place of the system's dialog, so it sees what was set after
    // construction. Its return value becomes DoModal's, and the path it stores is what GetPathName
    // gives afterwards.
    CFileDialog::SetResponder([&](CFileDialog& dialog) -> std::intptr_t {
        seenTitle = dialog.m_ofn.lpstrTitle;
        seenFolder = dialog.m_ofn.lpstrInitialDir;
        seenFilter = dialog.m_strFilter;
        dialog.m_strPathName = "C:\\\xE6\x97\xA5\\game.cdi";
        return IDOK;
    });
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "A|*.a||");
    dialog.m_ofn.lpstrTitle = "Open Image";
    dialog.m_ofn.lpstrInitialDir = "C:\\images\\";
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seenTitle, "Open Image");
    EXPECT_EQ(seenFolder, "C:\\images\\");
    EXPECT_EQ(seenFilter, "A|*.a||");
    EXPECT_EQ(dialog.GetPathName(), "C:\\\xE6\x97\xA5\\game.cdi");
    EXPECT_EQ(dialog.GetFileName(), "game.cdi");
}

// The name given to the constructor is the path until an answer replaces it, and a cancelled
// dialog must not clear it.
TEST_F(FileDialogClass, CancelLeavesThePathAlone) {
    CFileDialog::SetResponder([](CFileDialog&) -> std::intptr_t { return IDCANCEL; });
    CFileDialog dialog(TRUE, nullptr, "start.cdi");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "start.cdi");
}

struct FileNameCase {
    const char* name;
    const char* path;
    const char* file;
};

class FileNameTable : public ::testing::TestWithParam<FileNameCase> {};

// DoModal is never called: the file name is worked out from the path given to the constructor. In
// the mixed row the last separator of either kind decides.
TEST_P(FileNameTable, IsTheLastPart) {
    CFileDialog dialog(TRUE, nullptr, GetParam().path);
    EXPECT_EQ(dialog.GetFileName(), GetParam().file);
}

const FileNameCase kFileNameCases[] = {
    {"Backslashes", "C:\\images\\game.cdi", "game.cdi"},
    {"ForwardSlashes", "C:/images/game.cdi", "game.cdi"},
    {"MixedLastWins", "C:/images\\sub/game.cdi", "game.cdi"},
    {"BareName", "game.cdi", "game.cdi"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(FileDialog, FileNameTable, ::testing::ValuesIn(kFileNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WinAppProfile, NamesComeFromTheExecutable) {
    CWinApp app;
    app.SetNamesFromExecutable("C:\\Program Files\\Vantor\\vantor.exe");
    EXPECT_EQ(app.m_strAppName, "vantor");
    // The profile goes to the application data folder, not beside the executable, and takes the
    // executable's name with ".exe" replaced by ".ini".
    EXPECT_EQ(app.m_strProfileName, AfxAppDataFolder() + "\\vantor.ini");
}

// A title given to the constructor wins over the name taken from the executable.
TEST(WinAppProfile, GivenTitleStays) {
    CWinApp app("Vantor title");
    app.SetNamesFromExecutable("C:\\x\\vantor.exe");
    EXPECT_EQ(app.m_strAppName, "Vantor title");
}

TEST(WinAppProfile, ValuesGoThroughTheProfileFile) {
    CWinApp app;
    wchar_t temp[MAX_PATH + 1] = {};
    // GetTempPathW returns 0 on failure; on success the folder ends in a backslash, so the file
    // name can follow directly.
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring file =
        std::wstring(temp) + L"vantor-app-" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    // Process identifiers are used again, so a file left by an earlier run could otherwise supply
    // a value where the next lines expect none.
    DeleteFileW(file.c_str());
    app.m_strProfileName = AfxUtf8FromWide(file);
    // With no file yet, the caller's default comes back, or an empty string when none is given.
    EXPECT_EQ(app.GetProfileString("VANTOR", "DEFDIR"), "");
    EXPECT_EQ(app.GetProfileString("VANTOR", "DEFDIR", "fallback"), "fallback");
    // The value holds a non-ASCII letter as two UTF-8 bytes, which must survive being written to
    // the file and read back.
    ASSERT_TRUE(app.WriteProfileString("VANTOR", "DEFDIR", "C:\\\xC3\xBC\\"));
    EXPECT_EQ(app.GetProfileString("VANTOR", "DEFDIR", "fallback"), "C:\\\xC3\xBC\\");
    DeleteFileW(file.c_str());
}

// Without a profile name there is nowhere to write, so writing reports failure and reading falls
// back to the default.
TEST(WinAppProfile, NoProfileNameNoValue) {
    CWinApp app;
    EXPECT_FALSE(app.WriteProfileString("VANTOR", "DEFDIR", "C:\\x\\"));
    EXPECT_EQ(app.GetProfileString("VANTOR", "DEFDIR", "d"), "d");
}

}  // namespace
