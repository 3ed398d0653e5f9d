// Fonts and device contexts on Win32: thin wrappers over GDI.
#include "Win32Backend.h"

// A CFont owns one GDI font handle; a CDC records font, text colour and background mode, and
// passes changes to GDI only while m_painter holds a device context. CPaintDC gets that context
// from BeginPaint and gives it back in its destructor.
CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return FALSE;
    // The old font goes first, so a failed creation leaves the object empty.
    DeleteObject();
    m_hObject = ::CreateFontIndirectW(lf);
    return m_hObject != nullptr;
}

// Takes over the handle, which the next Attach, CreateFontIndirect or the destructor deletes.
BOOL CFont::Attach(HFONT font) {
    DeleteObject();
    m_hObject = font;
    return font != nullptr;
}

BOOL CFont::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Stock fonts ignore deletion; our own go back to the system.
    ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return TRUE;
}

CDC::~CDC() = default;

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_pSelectedFont;
    m_pSelectedFont = font;
    m_hFont = font ? font->m_hObject : nullptr;
    // A null font clears only the record; the device context keeps its font.
    if (m_painter && m_hFont) ::SelectObject(static_cast<HDC>(m_painter), m_hFont);
    return old;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF old = m_crText;
    m_crText = colour;
    if (m_painter) ::SetTextColor(static_cast<HDC>(m_painter), colour);
    return old;
}

int CDC::SetBkMode(int mode) {
    const int old = m_nBkMode;
    m_nBkMode = mode;
    if (m_painter) ::SetBkMode(static_cast<HDC>(m_painter), mode);
    return old;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (!m_painter || !icon) return FALSE;
    return ::DrawIcon(static_cast<HDC>(m_painter), x, y, icon);
}

namespace {
struct PaintRecord {
    HWND hwnd;
    PAINTSTRUCT paint;
};
}  // namespace

CPaintDC::CPaintDC(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd) return;
    // EndPaint needs the window and PAINTSTRUCT of BeginPaint, so both are kept until the
    // destructor.
    auto* record = new PaintRecord{wnd->m_hWnd, {}};
    m_painter = ::BeginPaint(record->hwnd, &record->paint);
    m_paint = record;
}

CPaintDC::~CPaintDC() {
    auto* record = static_cast<PaintRecord*>(m_paint);
    if (!record) return;
    ::EndPaint(record->hwnd, &record->paint);
    delete record;
}
