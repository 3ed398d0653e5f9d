// No text of the dialogs is cut: each label, check box, button and group box of the program's
// templates holds its text in the dialog's font at 100, 125, 150 and 200 %. The widths follow
// the dialog manager (dialog units from the font's average letter width); the check against
// the dialog as the system builds it keeps that model honest at this machine's scale.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Afx.h"
#include "VantorResources.h"
#include "Win32Backend.h"
#include "resource.h"

namespace {

// Room a control needs besides its text, in pixels at 100 %: a check box's box and the gap after
// it; a push button's edges and focus frame; a group box's title indent on both sides.
constexpr int kCheckRoom = 17;
constexpr int kButtonRoom = 8;
constexpr int kGroupRoom = 18;

enum class Kind { Label, Check, Push, Group, Other };

Kind KindOf(const ControlTemplate& c) {
    if (std::strcmp(c.windowClass, "STATIC") == 0)
        return (c.style & SS_TYPEMASK) == SS_LEFT && c.text && *c.text ? Kind::Label : Kind::Other;
    if (std::strcmp(c.windowClass, "BUTTON") != 0 || !c.text || !*c.text) return Kind::Other;
    switch (c.style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX:
            return Kind::Check;
        case BS_GROUPBOX:
            return Kind::Group;
        default:
            return Kind::Push;
    }
}

// The dialog's font at dpi, as the dialog manager makes it from the template.
class DialogFont {
public:
    DialogFont(const DialogTemplate& t, int dpi) : m_dpi(dpi) {
        LOGFONTW lf{};
        lf.lfHeight = -MulDiv(t.pointSize, dpi, 72);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        const std::wstring face = AfxWideFromLatin1(t.fontName);
        lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
        m_font = CreateFontIndirectW(&lf);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_font);
        // Windows' dialog base unit: the average width of the 52 letters, rounded.
        SIZE letters{};
        GetTextExtentPoint32W(m_dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                              &letters);
        m_baseX = (letters.cx / 26 + 1) / 2;
    }
    ~DialogFont() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_font);
    }
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    int Pixels(int dialogUnits) const { return MulDiv(dialogUnits, m_baseX, 4); }
    // The text's width as a control draws it: one line, "&x" shows as an underlined x.
    int TextWidth(const char* text) const {
        const std::wstring wide = AfxWideFromLatin1(text);
        RECT r{0, 0, 0, 0};
        DrawTextW(m_dc, wide.c_str(), int(wide.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        return r.right - r.left;
    }
    int Room(Kind kind) const {
        switch (kind) {
            case Kind::Check:
                return MulDiv(kCheckRoom, m_dpi, 96);
            case Kind::Push:
                return MulDiv(kButtonRoom, m_dpi, 96);
            case Kind::Group:
                return MulDiv(kGroupRoom, m_dpi, 96);
            default:
                return 0;
        }
    }

private:
    int m_dpi;
    HFONT m_font = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    int m_baseX = 0;
};

// "Title: needs 40 px, has 30" for each control whose text does not fit.
std::string CutTexts(const DialogTemplate& t, int dpi) {
    const DialogFont font(t, dpi);
    std::ostringstream cut;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        const Kind kind = KindOf(c);
        if (kind == Kind::Other) continue;
        const int needs = font.TextWidth(c.text) + font.Room(kind);
        const int has = font.Pixels(c.cx);
        if (needs > has)
            cut << "\"" << c.text << "\" needs " << needs << " px, has " << has << "; ";
    }
    return cut.str();
}

struct FitCase {
    const char* name;
    int templateId;
    int dpi;
};

class TextFitsTable : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override { AfxSetResources(&VantorResources()); }
};

TEST_P(TextFitsTable, EveryTextFitsItsControl) {
    const FitCase& c = GetParam();
    const DialogTemplate* t = AfxFindDialogTemplate(c.templateId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CutTexts(*t, c.dpi), "");
}

const FitCase kFitCases[] = {
    {"MainAt100", IDD_VANTOR_DIALOG, 96},  {"MainAt125", IDD_VANTOR_DIALOG, 120},
    {"MainAt150", IDD_VANTOR_DIALOG, 144}, {"MainAt200", IDD_VANTOR_DIALOG, 192},
    {"AboutAt100", IDD_ABOUTBOX, 96},      {"AboutAt125", IDD_ABOUTBOX, 120},
    {"AboutAt150", IDD_ABOUTBOX, 144},     {"AboutAt200", IDD_ABOUTBOX, 192},
};

INSTANTIATE_TEST_SUITE_P(Templates, TextFitsTable, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The measure above against the dialog as the system builds it here: the same font and the same
// control widths.
TEST(TextFits, MeasureMatchesTheBuiltDialog) {
    AfxSetResources(&VantorResources());
    for (int id : {IDD_VANTOR_DIALOG, IDD_ABOUTBOX}) {
        SCOPED_TRACE(id);
        const DialogTemplate* t = AfxFindDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        CDialog dialog{UINT(id)};
        ASSERT_TRUE(dialog.Create());
        const HWND hwnd = dialog.m_hWnd;
        const int dpi = AfxDpiOf(hwnd);
        const DialogFont font(*t, dpi);
        LOGFONTW built{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof built,
                   &built);
        EXPECT_EQ(built.lfHeight, -MulDiv(t->pointSize, dpi, 72));
        int checked = 0;
        HWND item = GetWindow(hwnd, GW_CHILD);
        for (std::size_t i = 0; i < t->controlCount && item; ++i) {
            const ControlTemplate& c = t->controls[i];
            if (KindOf(c) != Kind::Other) {
                RECT r{};
                GetWindowRect(item, &r);
                EXPECT_EQ(r.right - r.left, font.Pixels(c.cx)) << c.text;
                ++checked;
            }
            item = GetWindow(item, GW_HWNDNEXT);
        }
        EXPECT_GT(checked, 0);
        dialog.DestroyWindow();
    }
}

}  // namespace
