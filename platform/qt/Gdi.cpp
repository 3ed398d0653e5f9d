// Brushes, fonts, device contexts and icons over QColor, QFont, QPainter and QPixmap.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <cstring>
#include <map>

#include "Internal.h"

// Backs the GDI-style handles with small structs that hold a Qt colour, font or pixmap, and draws
// through QPainter. Ownership differs by kind: a brush lives until DeleteObject, a font belongs to
// the CFont holding it unless it is the stock font, and icons stay in a cache that keeps them. A
// CDC merely remembers the selected font, colour and mode; CPaintDC adds the painter that DrawIcon
// needs.
struct HBRUSH__ {
    QColor colour;
};
struct HFONT__ {
    QFont font;
    // Marks the shared static font, which CFont::DeleteObject must not delete.
    bool stock = false;
};
struct HICON__ {
    QPixmap pixmap;
};

namespace {
QColor FromColorRef(COLORREF c) {
    return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
}
COLORREF ToColorRef(const QColor& c) {
    return RGB(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue()));
}
}  // namespace

QColor AfxBrushColor(HBRUSH brush) {
    return brush ? brush->colour : QColor();
}
QFont AfxFontOf(HFONT font, const QFont& fallback) {
    return font ? font->font : fallback;
}
QPixmap AfxIconPixmap(HICON icon) {
    return icon ? icon->pixmap : QPixmap();
}

COLORREF GetSysColor(int index) {
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
        case COLOR_WINDOWTEXT:
            return ToColorRef(palette.color(QPalette::WindowText));
        case COLOR_WINDOW:
            return ToColorRef(palette.color(QPalette::Base));
        case COLOR_BTNFACE:
            return ToColorRef(palette.color(QPalette::Window));  // the dialog's face
        default:
            return 0;
    }
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return new HBRUSH__{FromColorRef(colour)};
}

BOOL DeleteObject(HBRUSH brush) {
    if (!brush) return FALSE;
    delete brush;
    return TRUE;
}

HFONT GetStockObject(int object) {
    if (object != DEFAULT_GUI_FONT) return nullptr;
    // Created at the first call and shared by all later ones.
    static HFONT__ stock{QFontDatabase::systemFont(QFontDatabase::GeneralFont), true};
    return &stock;
}

int GetObject(HFONT font, int size, LOGFONT* out) {
    if (!font || !out || size < int(sizeof(LOGFONT))) return 0;
    LOGFONT lf{};
    const QFontInfo info(font->font);
    // A negative height means character height rather than cell height. QFontInfo gives pixels
    // even for a font set in points, where QFont::pixelSize would return -1.
    lf.lfHeight = -long(info.pixelSize());
    lf.lfWeight = long(font->font.weight());
    lf.lfItalic = font->font.italic() ? 1 : 0;
    lf.lfUnderline = font->font.underline() ? 1 : 0;
    lf.lfStrikeOut = font->font.strikeOut() ? 1 : 0;
    const QByteArray family = font->font.family().toLatin1();
    // The struct was zeroed and the last byte is never written, so a long family name is cut but
    // still terminated.
    std::strncpy(lf.lfFaceName, family.constData(), sizeof lf.lfFaceName - 1);
    *out = lf;
    return int(sizeof(LOGFONT));
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        default:
            return 0;
    }
}

CFont::~CFont() {
    DeleteObject();
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return FALSE;
    // Comes after the null check, so a call without a LOGFONT leaves the current font in place.
    DeleteObject();
    QFont font(QString::fromLatin1(lf->lfFaceName));
    // -13 and 13 both give 13 pixels; 0 keeps Qt's default size.
    if (lf->lfHeight != 0) font.setPixelSize(int(lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight));
    if (lf->lfWeight > 0) font.setWeight(QFont::Weight(lf->lfWeight));
    font.setItalic(lf->lfItalic != 0);
    font.setUnderline(lf->lfUnderline != 0);
    font.setStrikeOut(lf->lfStrikeOut != 0);
    m_hObject = new HFONT__{font, false};
    return TRUE;
}

BOOL CFont::Attach(HFONT font) {
    DeleteObject();
    // From here on this CFont frees the font, unless it is the stock one.
    m_hObject = font;
    return font != nullptr;
}

BOOL CFont::DeleteObject() {
    if (!m_hObject) return FALSE;
    if (!m_hObject->stock) delete m_hObject;
    m_hObject = nullptr;
    return TRUE;
}

CDC::~CDC() = default;

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_pSelectedFont;
    m_pSelectedFont = font;
    // The handle is copied at this moment: the font must outlive its selection, and recreating it
    // later is not noticed here.
    m_hFont = font ? font->m_hObject : nullptr;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF old = m_crText;
    m_crText = colour;
    return old;
}

int CDC::SetBkMode(int mode) {
    const int old = m_nBkMode;
    m_nBkMode = mode;
    return old;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (!m_painter || !icon) return FALSE;
    static_cast<QPainter*>(m_painter)->drawPixmap(x, y, icon->pixmap);
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* wnd) {
    // Qt allows painting on a widget only during its paint event, so this object belongs inside
    // the paint handler.
    if (wnd && wnd->m_hWnd) m_painter = new QPainter(AfxWidget(wnd->m_hWnd));
}

CPaintDC::~CPaintDC() {
    // Deleting the painter ends the painting; without a window the pointer is null and nothing
    // happens.
    delete static_cast<QPainter*>(m_painter);
}

HICON LoadIconResource(UINT id) {
    static std::map<UINT, HICON__*> icons;
    auto it = icons.find(id);
    if (it != icons.end()) return it->second;
    const ImageResource* image = AfxFindImage(int(id));
    // A failed lookup is not cached, so the next call searches again.
    if (!image) return nullptr;
    auto* icon = new HICON__{QPixmap(image->xpm)};
    // Later calls with this id return the same handle, so no caller may free it.
    icons[id] = icon;
    return icon;
}
