// No text of the dialogs is cut on Windows (the rule and cases: TextFitsSuite.h). The widths
// follow the dialog manager (dialog units from the font's average letter width); the check
// against the dialog as the system builds it keeps that model honest at this machine's scale.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Afx.h"
#include "TextFitsSuite.h"
#include "VantorResources.h"
#include "Win32Backend.h"
#include "resource.h"

namespace textfits {
namespace {

// Room a control needs besides its text, in pixels at 100 %: a check box's box and the gap after
// it; a push button's edges and focus frame; a group box's title indent on both sides.
constexpr int kCheckRoom = 17;
constexpr int kButtonRoom = 8;
constexpr int kGroupRoom = 18;

// The dialog's font at dpi, as the dialog manager makes it from the template.
class DialogFont final : public CTextMeasure {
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

    int Pixels(int dialogUnits) const override { return MulDiv(dialogUnits, m_baseX, 4); }
    // The text's width as a control draws it: one line, "&x" shows as an underlined x.
    int TextWidth(const char* text) const override {
        const std::wstring wide = AfxWideFromLatin1(text);
        RECT r{0, 0, 0, 0};
        DrawTextW(m_dc, wide.c_str(), int(wide.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        return r.right - r.left;
    }
    int Room(Kind kind) const override {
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

}  // namespace

std::unique_ptr<CTextMeasure> MeasureAt(const DialogTemplate& t, int dpi) {
    return std::make_unique<DialogFont>(t, dpi);
}

namespace {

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
}  // namespace textfits
