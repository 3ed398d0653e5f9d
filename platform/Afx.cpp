/*
 * Carries a subset of the MFC classes (windows, dialogs, tool bars, menus, fonts, the application)
 * on Qt widgets. A CWnd holds the handle of a widget and the widget's ControlInfo points back to
 * the CWnd bound to it; both ends must be cut before either goes away. BuildWindow makes a dialog
 * and its controls from a template, and FinishWindow unlinks and deletes them. Messages pass
 * through WindowProc, where dialogs turn a close request into an IDCANCEL command. Control lists
 * and temporary window objects are kept in maps keyed by widget address, so entries must go when
 * the widget does.
 */
#include "Afx.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Backend.h"
#include "Marshal.h"
#include "QtBridge.h"
#include "Widgets.h"

// ---- GDI ----------------------------------------------------------------------------------------

struct HBRUSH__ {
    QColor colour;
};
// stock marks the shared font from GetStockObject, which CFont::DeleteObject lets go of without
// deleting.
struct HFONT__ {
    QFont font;
    bool stock = false;
};
struct HICON__ {
    QPixmap pixmap;
};

namespace {
QColor FromColorRef(COLORREF c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }
// A COLORREF has no room for alpha, so a translucent colour loses it here.
COLORREF ToColorRef(const QColor& c) { return RGB(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue())); }
}  // namespace

// A null brush gives an invalid QColor, which a caller can tell from black with isValid().
QColor AfxBrushColor(HBRUSH brush) { return brush ? brush->colour : QColor(); }
QFont AfxFontOf(HFONT font, const QFont& fallback) { return font ? font->font : fallback; }

COLORREF GetSysColor(int index) {
    const QPalette palette = QGuiApplication::palette();
    // An index not listed gives 0, which is also the value of black.
    switch (index) {
        case COLOR_WINDOWTEXT: return ToColorRef(palette.color(QPalette::WindowText));
        case COLOR_WINDOW: return ToColorRef(palette.color(QPalette::Base));
        case COLOR_BTNFACE: return ToColorRef(palette.color(QPalette::Window));  // the dialog's face
        default: return 0;
    }
}

// The caller owns the brush until it hands it to DeleteObject.
HBRUSH CreateSolidBrush(COLORREF colour) { return new HBRUSH__{FromColorRef(colour)}; }

BOOL DeleteObject(HBRUSH brush) {
    if (!brush) return FALSE;
    delete brush;
    return TRUE;
}

// The font is made on the first call and shared from then on, so a later change of the system font
// does not show in it.
HFONT GetStockObject(int object) {
    if (object != DEFAULT_GUI_FONT) return nullptr;
    static HFONT__ stock{QFontDatabase::systemFont(QFontDatabase::GeneralFont), true};
    return &stock;
}

// Fills out and returns the size of the structure, or returns 0 and leaves out alone when a
// pointer is null or size is too small.
int GetObject(HFONT font, int size, LOGFONT* out) {
    if (!font || !out || size < int(sizeof(LOGFONT))) return 0;
    LOGFONT lf{};
    // A font set in points reports -1 as its own pixel size; QFontInfo gives the size really used.
    const QFontInfo info(font->font);
    // A negative height means character height rather than cell height: a 12-pixel font gives -12,
    // which CreateFontIndirect turns back into 12.
    lf.lfHeight = -long(info.pixelSize());
    lf.lfWeight = long(font->font.weight());
    lf.lfItalic = font->font.italic() ? 1 : 0;
    lf.lfUnderline = font->font.underline() ? 1 : 0;
    lf.lfStrikeOut = font->font.strikeOut() ? 1 : 0;
    const QByteArray family = font->font.family().toLatin1();
    // lf starts out zeroed and the last byte is never written, so a family name that is too long
    // is cut but still terminated.
    std::strncpy(lf.lfFaceName, family.constData(), sizeof lf.lfFaceName - 1);
    *out = lf;
    return int(sizeof(LOGFONT));
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON: return 32;
        default: return 0;
    }
}

CFont::~CFont() { DeleteObject(); }

// A null lf is refused before the old font is dropped, so a failed call keeps it.
BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return FALSE;
    DeleteObject();
    QFont font(QString::fromLatin1(lf->lfFaceName));
    // Both signs of the height are taken as pixels; 0 keeps Qt's default size, just as a weight of
    // 0 below keeps the default weight.
    if (lf->lfHeight != 0) font.setPixelSize(int(lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight));
    if (lf->lfWeight > 0) font.setWeight(QFont::Weight(lf->lfWeight));
    font.setItalic(lf->lfItalic != 0);
    font.setUnderline(lf->lfUnderline != 0);
    font.setStrikeOut(lf->lfStrikeOut != 0);
    m_hObject = new HFONT__{font, false};
    return TRUE;
}

// Takes ownership: the font held so far is released first, and the new one is deleted by
// DeleteObject later unless it is the stock font.
BOOL CFont::Attach(HFONT font) {
    DeleteObject();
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

// The handle is copied at this moment. A CFont that is rebuilt afterwards must be selected again,
// or m_hFont still names the old font. The return value lets the caller put the earlier font back.
CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_pSelectedFont;
    m_pSelectedFont = font;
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

// Qt lets a painter work on a widget only while that widget handles its paint event, so this
// object belongs inside the paint handler. Without a window no painter is made here.
CPaintDC::CPaintDC(CWnd* wnd) {
    if (wnd && wnd->m_hWnd) m_painter = new QPainter(AfxWidget(wnd->m_hWnd));
}

// Deleting the painter ends the painting, which has to happen before the paint event returns.
CPaintDC::~CPaintDC() { delete static_cast<QPainter*>(m_painter); }

namespace {
// Each icon is made once per id and kept until the program ends, so repeated calls return the same
// handle and callers must not delete it. An id without an image is not remembered and gives null.
HICON LoadIconResource(UINT id) {
    static std::map<UINT, HICON__*> icons;
    auto it = icons.find(id);
    if (it != icons.end()) return it->second;
    const ImageResource* image = AfxFindImage(int(id));
    if (!image) return nullptr;
    auto* icon = new HICON__{QPixmap(image->xpm)};
    icons[id] = icon;
    return icon;
}
}  // namespace

// ---- Windows ------------------------------------------------------------------------------------

namespace {
// Window objects made on demand for controls that no member is bound to.
std::unordered_map<QWidget*, std::unique_ptr<CWnd>> g_temporaries;

// Maps each dialog widget to its template controls, in template order. The pointers do not own:
// the controls are children of the dialog and die with it.
std::unordered_map<QWidget*, std::vector<QWidget*>>& AllControls() {
    static std::unordered_map<QWidget*, std::vector<QWidget*>> controls;
    return controls;
}

// Asking for an unknown dialog adds an empty list. References stay valid when other dialogs are
// added, because an unordered_map does not move its elements; BuildWindow relies on that while
// OnInitDialog runs.
std::vector<QWidget*>& ControlsOf(QWidget* dialog) { return AllControls()[dialog]; }

// Has to run before the address of the widget can be used again, or a new dialog would inherit
// dead controls.
void ForgetControls(QWidget* dialog) { AllControls().erase(dialog); }

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
// Characters past U+00FF have no Latin-1 byte and do not survive the conversion.
std::string ToLatin1(const QString& s) {
    const QByteArray bytes = s.toLatin1();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Removes mnemonic marks: "Save && e&xit" becomes "Save & exit". The character after an ampersand
// is copied unseen, which is what keeps one of a pair; a lone ampersand at the very end stays.
QString StripAmpersands(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}
}  // namespace

CWnd::CWnd() = default;

// The widget lives on. Its link is cleared only if it still points here, since another object may
// have been bound to it in the meantime.
CWnd::~CWnd() {
    if (m_hWnd) {
        if (ControlInfo* info = AfxControlInfo(AfxWidget(m_hWnd)))
            if (info->bound == this) info->bound = nullptr;
    }
}

// Prefers the object bound to the widget, then a temporary made earlier, and makes a new temporary
// last, so repeated calls give the same pointer. A temporary lasts until its widget is destroyed
// or SubclassDlgItem takes the control over; callers must not keep it longer.
CWnd* CWnd::FromHandle(HWND hwnd) {
    QWidget* widget = AfxWidget(hwnd);
    if (!widget) return nullptr;
    ControlInfo* info = AfxControlInfo(widget);
    if (info && info->bound) return info->bound;
    auto it = g_temporaries.find(widget);
    if (it != g_temporaries.end()) return it->second.get();
    auto wnd = std::make_unique<CWnd>();
    wnd->m_hWnd = hwnd;
    CWnd* raw = wnd.get();
    g_temporaries.emplace(widget, std::move(wnd));
    // Without this the map would keep an entry for a dead widget, and a later widget at the same
    // address would get the wrong object. The pointer serves only as a key here.
    QObject::connect(widget, &QObject::destroyed, [widget] {
        // The widget is half gone: the object must not look at it on its way out.
        auto found = g_temporaries.find(widget);
        // SubclassDlgItem may have removed the temporary already.
        if (found == g_temporaries.end()) return;
        found->second->m_hWnd = nullptr;
        g_temporaries.erase(found);
    });
    return raw;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return 0;
    return AfxControlProc(AfxWidget(m_hWnd), message, wParam, lParam);
}

// The handle is tested inside the closure, next to its use. The message goes to WindowProc rather
// than straight to DefWindowProc, so a class with its own handling sees it first.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxOnGui([&]() -> LRESULT {
        if (!m_hWnd) return 0;
        return WindowProc(message, wParam, lParam);
    });
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        QWidget* w = AfxWidget(m_hWnd);
        // As in Win32, the result tells whether the window was disabled before the call. Qt also
        // counts a widget as disabled while its parent is.
        const BOOL wasDisabled = !w->isEnabled();
        w->setEnabled(enable != FALSE);
        return wasDisabled;
    });
}

BOOL CWnd::IsWindowEnabled() const {
    return AfxOnGui([&]() -> BOOL { return m_hWnd && AfxWidget(m_hWnd)->isEnabled(); });
}

// The pointer in lParam is good only while this call runs, so the receiver has to copy the text. A
// zero byte inside it ends the text early.
void CWnd::SetWindowText(const std::string& text) {
    SendMessage(WM_SETTEXT, 0, LPARAM(text.c_str()));
}

std::string CWnd::GetWindowText() const {
    return AfxOnGui([&]() -> std::string {
        QWidget* w = AfxWidget(m_hWnd);
        ControlInfo* info = w ? AfxControlInfo(w) : nullptr;
        if (!info) return {};
        // The casts are unchecked: kind must name the real widget class. Button texts and group
        // titles come back with their ampersands, and kinds without text, such as tool bars, give
        // an empty string.
        switch (info->kind) {
            case ControlKind::Edit: return ToLatin1(static_cast<QLineEdit*>(w)->text());
            case ControlKind::MultiEdit: return ToLatin1(static_cast<VMultiEdit*>(w)->Text());
            case ControlKind::Static: return ToLatin1(static_cast<QLabel*>(w)->text());
            case ControlKind::PushButton:
            case ControlKind::CheckBox: return ToLatin1(static_cast<QAbstractButton*>(w)->text());
            case ControlKind::GroupBox: return ToLatin1(static_cast<QGroupBox*>(w)->title());
            case ControlKind::Dialog: return ToLatin1(w->windowTitle());
            default: return {};
        }
    });
}

// 0 stands for no window or no ControlInfo, but it is also the id that BuildWindow gives a dialog
// itself.
int CWnd::GetDlgCtrlID() const {
    return AfxOnGui([&]() -> int {
        ControlInfo* info = m_hWnd ? AfxControlInfo(AfxWidget(m_hWnd)) : nullptr;
        return info ? info->id : 0;
    });
}

BOOL CWnd::IsIconic() const {
    return AfxOnGui([&]() -> BOOL { return m_hWnd && AfxWidget(m_hWnd)->isMinimized(); });
}

BOOL CWnd::ShowWindow(int cmd) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        QWidget* w = AfxWidget(m_hWnd);
        const BOOL wasVisible = w->isVisible();
        // 0 hides and 6 minimises; any other command simply shows the window. The result is the
        // visibility before the change.
        if (cmd == 0) w->hide();
        else if (cmd == 6) w->showMinimized();
        else w->show();
        return wasVisible;
    });
}

void CWnd::SetFocus() {
    AfxOnGui([&] {
        if (!m_hWnd) return;
        QWidget* w = AfxWidget(m_hWnd);
        w->activateWindow();
        // A top-level window passes the focus on to the child that last had it, so coming back to
        // a dialog does not lose the user's place.
        if (w->isWindow()) {
            if (QWidget* focus = w->focusWidget()) focus->setFocus();
            else w->setFocus();
        } else {
            w->setFocus();
        }
    });
}

BOOL CWnd::RedrawWindow() {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        // repaint() paints before it returns, where update() would wait for the event loop.
        AfxWidget(m_hWnd)->repaint();
        return TRUE;
    });
}

void CWnd::GetClientRect(RECT* rect) const {
    AfxOnGui([&] {
        if (!rect) return;
        // Width and height are used because QRect::right() is one less than the Win32 right edge.
        // With no window the rectangle is empty.
        const QRect r = m_hWnd ? AfxWidget(m_hWnd)->rect() : QRect();
        *rect = RECT{0, 0, r.width(), r.height()};
    });
}

// The result is always null; the icon set before is not reported.
HICON CWnd::SetIcon(HICON icon, BOOL) {
    return AfxOnGui([&]() -> HICON {
        if (m_hWnd && icon) AfxWidget(m_hWnd)->setWindowIcon(QIcon(icon->pixmap));
        return nullptr;
    });
}

namespace {
const char kTimerProperty[] = "vantor.timerId";

// Timers are direct children of the widget, marked with their id in a property, so the same id can
// be used in different windows without a clash.
QTimer* FindTimer(QWidget* widget, UINT_PTR id) {
    for (QTimer* timer : widget->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->property(kTimerProperty).toULongLong() == id) return timer;
    return nullptr;
}
}  // namespace

// Starting an id that already runs restarts the same timer with the new interval; no second timer
// or connection is made.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
    return AfxOnGui([&]() -> UINT_PTR {
        // Id 0 is refused because a QTimer without the property also reads as 0 in FindTimer.
        if (!m_hWnd || id == 0) return 0;
        QWidget* widget = AfxWidget(m_hWnd);
        QTimer* timer = FindTimer(widget, id);
        if (!timer) {
            // The widget owns the timer, so the timer ends with it and the widget pointer in the
            // closure cannot outlive its target. The CWnd is looked up at each timeout since it
            // can change.
            timer = new QTimer(widget);
            timer->setProperty(kTimerProperty, qulonglong(id));
            QObject::connect(timer, &QTimer::timeout, widget, [widget, id] {
                // Whoever is bound to the window now gets it.
                if (CWnd* wnd = CWnd::FromHandle(AfxHandle(widget)))
                    wnd->WindowProc(WM_TIMER, id, 0);
            });
        }
        timer->start(int(elapse));
        return id;
    });
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        QTimer* timer = FindTimer(AfxWidget(m_hWnd), id);
        if (!timer) return FALSE;
        // Deleting the timer also drops a timeout already queued for it.
        delete timer;
        return TRUE;
    });
}

// The menu stays the dialog's property. Null comes back for other windows and for dialogs whose
// template lacks WS_SYSMENU.
CMenu* CWnd::GetSystemMenu(BOOL) {
    auto* dialog = dynamic_cast<CDialog*>(this);
    return dialog ? dialog->m_pSysMenu.get() : nullptr;
}

// Stacks the visible tool bars with ids from first to last under each other, each as wide as the
// parent. With heights of 28 and 30 the second lands at y = 28. isVisibleTo also works while the
// dialog itself is not shown yet, as in OnInitDialog.
void CWnd::RepositionBars(UINT first, UINT last, UINT) {
    AfxOnGui([&] {
        if (!m_hWnd) return;
        QWidget* parent = AfxWidget(m_hWnd);
        int top = 0;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            ControlInfo* info = AfxControlInfo(child);
            if (!info || info->kind != ControlKind::ToolBar) continue;
            if (UINT(info->id) < first || UINT(info->id) > last || !child->isVisibleTo(parent)) continue;
            const int height = child->sizeHint().height();
            child->setGeometry(0, top, parent->width(), height);
            top += height;
        }
    });
}

// Searches only the controls made from the template, in template order, so the first of several
// equal ids wins and a tool bar is not found. The ControlInfo needs no null test because
// BuildWindow has used it for each control it lists.
CWnd* CWnd::GetDlgItem(int id) const {
    return AfxOnGui([&]() -> CWnd* {
        if (!m_hWnd) return nullptr;
        for (QWidget* control : ControlsOf(AfxWidget(m_hWnd)))
            if (AfxControlInfo(control)->id == id) return CWnd::FromHandle(AfxHandle(control));
        return nullptr;
    });
}

void CWnd::SetDlgItemText(int id, const std::string& text) {
    AfxOnGui([&] {
        if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
    });
}

std::string CWnd::GetDlgItemText(int id) const {
    return AfxOnGui([&]() -> std::string {
        CWnd* item = GetDlgItem(id);
        return item ? item->GetWindowText() : std::string();
    });
}

// Copies at most max - 1 characters and always terminates: "Hello" with max 4 leaves "Hel" and
// returns 3.
int CWnd::GetDlgItemText(int id, char* buffer, int max) const {
    if (!buffer || max <= 0) return 0;
    const std::string text = GetDlgItemText(id);
    int n = 0;
    for (; n < max - 1 && std::size_t(n) < text.size(); ++n) buffer[n] = text[std::size_t(n)];
    buffer[n] = 0;
    return n;
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    return UINT(const_cast<CWnd*>(this)->SendDlgItemMessage(id, BM_GETCHECK));
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check); }

// An unknown id gives 0, which for BM_GETCHECK looks the same as an unchecked box.
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxOnGui([&]() -> LRESULT {
        CWnd* item = GetDlgItem(id);
        return item ? item->SendMessage(message, wParam, lParam) : 0;
    });
}

// Binds this object to an existing control, so that FromHandle and GetDlgItem return it from then
// on. False means that the parent has no window or no control with that id.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return AfxOnGui([&]() -> BOOL {
        if (!parent || !parent->m_hWnd) return FALSE;
        for (QWidget* control : ControlsOf(AfxWidget(parent->m_hWnd))) {
            ControlInfo* info = AfxControlInfo(control);
            if (info->id != int(id)) continue;
            // Ends the temporary for this control; pointers to it that GetDlgItem gave out earlier
            // are dead from here on.
            g_temporaries.erase(control);
            info->bound = this;
            m_hWnd = AfxHandle(control);
            return TRUE;
        }
        return FALSE;
    });
}

// Separates object and widget without destroying either. The link back is cleared only if it is
// still ours, and the control gets a temporary object the next time it is asked for.
HWND CWnd::UnsubclassWindow() {
    HWND old = m_hWnd;
    if (old)
        if (ControlInfo* info = AfxControlInfo(AfxWidget(old)))
            if (info->bound == this) info->bound = nullptr;
    m_hWnd = nullptr;
    return old;
}

// ---- Menus ----------------------------------------------------------------------------------

// The dialog's context menu is drawn from m_items each time it opens: nothing to mirror.
void AfxMenuAppended(CMenu&, const CMenu::Item&) {}
void AfxMenuItemEnabled(CMenu&, UINT, UINT) {}

// ---- Toolbar ---------------------------------------------------------------------------------

BOOL CToolBar::Create(CWnd* parent, std::uint32_t style, UINT id) {
    return AfxOnGui([&]() -> BOOL {
        if (!parent || !parent->m_hWnd) return FALSE;
        // The parent widget owns the bar. It is not entered in ControlsOf, so FinishWindow reaches
        // it by walking the child widgets.
        auto* bar = new VToolBar(AfxWidget(parent->m_hWnd));
        bar->id = int(id);
        bar->notify = parent;
        bar->bound = this;
        m_hWnd = AfxHandle(bar);
        // The low 16 bits are kept as the bar's style; window styles such as WS_VISIBLE are read
        // from the full value below.
        m_dwStyle = style & 0xFFFF;
        bar->barStyle = m_dwStyle;
        bar->setVisible((style & WS_VISIBLE) != 0);
        return TRUE;
    });
}

// Needs Create first, and both a button list and an image under the same id. If one is missing it
// returns FALSE before a button is added.
BOOL CToolBar::LoadToolBar(UINT id) {
    return AfxOnGui([&]() -> BOOL {
        const ToolBarTemplate* t = AfxFindToolBar(int(id));
        const ImageResource* image = AfxFindImage(int(id));
        if (!m_hWnd || !t || !image) return FALSE;
        auto* bar = static_cast<VToolBar*>(AfxWidget(m_hWnd));
        QPixmap strip(image->xpm);
        // Light grey is the button face: let the bar's own colour show through.
        strip.setMask(strip.createMaskFromColor(QColor(192, 192, 192), Qt::MaskInColor));
        bar->setIconSize(QSize(t->buttonWidth, t->buttonHeight));
        int image_index = 0;
        for (std::size_t i = 0; i < t->commandCount; ++i) {
            const UINT command = t->commands[i];
            if (command == 0) {
                bar->addSeparator();
                continue;
            }
            // The strip holds pictures for commands only, separators take none. With commands {A,
            // 0, B} and a width of 16, A is cut at x = 0 and B at x = 16.
            const QPixmap picture =
                strip.copy(image_index++ * t->buttonWidth, 0, t->buttonWidth, t->buttonHeight);
            QAction* action = bar->addAction(QIcon(picture), QString());
            action->setData(command);
            // notify is read at the click, not captured, because FinishWindow clears it when the
            // dialog goes away.
            QObject::connect(action, &QAction::triggered, bar, [bar, command] {
                if (bar->notify)
                    bar->notify->WindowProc(WM_COMMAND, MAKEWPARAM(command, 0), LPARAM(AfxHandle(bar)));
            });
            if (QWidget* button = bar->widgetForAction(action)) {
                button->installEventFilter(bar);
                // Screen readers get the same words as the tooltip.
                button->setAccessibleName(bar->ToolTipFor(command));
            }
        }
        // Done last, since the size hint depends on the buttons just added.
        bar->resize(bar->sizeHint());
        return TRUE;
    });
}

// The style is held twice, here and in the widget, and both must agree. Create overwrites it, so a
// style set before Create is lost.
void CToolBar::SetBarStyle(std::uint32_t style) {
    AfxOnGui([&] {
        m_dwStyle = style;
        if (m_hWnd) static_cast<VToolBar*>(AfxWidget(m_hWnd))->barStyle = style;
    });
}

// ---- Dialogs ---------------------------------------------------------------------------------

DialogBaseUnits AfxDialogBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    // The horizontal unit is the average width of the 52 letters, rounded to the nearest pixel: an
    // advance of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7.
    const int advance =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBaseUnits{(advance / 26 + 1) / 2, fm.height()};
}

// The derived part of the object is gone by now, so its handlers do not see the WM_DESTROY sent
// from here. No wait for workers takes place either; DestroyWindow does both while the object is
// whole.
CDialog::~CDialog() {
    if (m_hWnd) FinishWindow(false);
}

namespace {
// The label an edit field is known by: the text right above it at the same left edge, else the
// innermost group box around it.
QString LabelFor(const DialogTemplate& t, const ControlTemplate& edit) {
    const ControlTemplate* best = nullptr;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (std::strcmp(c.windowClass, "STATIC") != 0 || (c.style & SS_TYPEMASK) == SS_BITMAP) continue;
        if (!c.text || !*c.text) continue;
        // Distances are in dialog units. For an edit field at y = 30 a text at y = 20 qualifies,
        // one at y = 10 is too far up, and one at y = 30 is beside it, not above.
        if (std::abs(c.x - edit.x) > 2 || c.y >= edit.y || edit.y - c.y > 16) continue;
        // Of several texts above, the lowest is the nearest to the field.
        if (!best || c.y > best->y) best = &c;
    }
    if (best) return QString::fromLatin1(best->text);
    const ControlTemplate* group = nullptr;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (std::strcmp(c.windowClass, "BUTTON") != 0 || (c.style & BS_TYPEMASK) != BS_GROUPBOX) continue;
        // The field must lie wholly inside the frame; of nested frames the one with the smallest
        // area is the innermost.
        const bool inside = edit.x >= c.x && edit.y >= c.y && edit.x + edit.cx <= c.x + c.cx &&
                            edit.y + edit.cy <= c.y + c.cy;
        if (inside && (!group || c.cx * c.cy < group->cx * group->cy)) group = &c;
    }
    return group ? QString::fromLatin1(group->text) : QString();
}
}  // namespace

// Builds the dialog hidden; Create or DoModal shows it. Without a template or a QApplication it
// fails before anything is made. OnInitDialog runs after the controls and the system menu exist,
// so that it can use them.
BOOL CDialog::BuildWindow() {
    const DialogTemplate* t = AfxFindDialogTemplate(int(m_nIDTemplate));
    if (!t || !QApplication::instance()) return FALSE;
    AfxEnsureCarrier();

    // The given parent comes first, then the main window. The main dialog must not own itself, so
    // it ends up with no owner and is centred below.
    QWidget* owner = nullptr;
    if (m_pParentWnd && m_pParentWnd->m_hWnd) owner = AfxWidget(m_pParentWnd->m_hWnd);
    else if (CWnd* main = AfxGetMainWnd(); main && main != this && main->m_hWnd) owner = AfxWidget(main->m_hWnd);

    auto* dlg = new VDialog(this, owner);
    m_hWnd = AfxHandle(dlg);
    dlg->id = 0;
    QFont font = QApplication::font();
    if ((t->style & DS_SETFONT) && t->fontName) {
        font = QFont(QString::fromLatin1(t->fontName), t->pointSize);
    }
    dlg->setFont(font);
    // Must be measured in the font the dialog shows, or positions and sizes would not fit the
    // texts.
    const DialogBaseUnits units = AfxDialogBaseUnits(font);

    // CustomizeWindowHint switches off Qt's default title bar and buttons, so that only what the
    // template asks for is added.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if (t->style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (t->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((t->style & WS_SYSMENU) && (t->style & WS_MINIMIZEBOX)) flags |= Qt::WindowMinimizeButtonHint;
    dlg->setWindowFlags(flags);
    dlg->setWindowTitle(QString::fromLatin1(t->caption ? t->caption : ""));
    dlg->setFixedSize(units.X(t->cx), units.Y(t->cy));

    // This reference is used again after OnInitDialog, which may open further dialogs; adding
    // their lists leaves it valid.
    std::vector<QWidget*>& controls = ControlsOf(dlg);
    controls.clear();
    QWidget* previousTab = nullptr;
    for (std::size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        const QString text = QString::fromLatin1(c.text ? c.text : "");
        QWidget* widget = nullptr;
        if (std::strcmp(c.windowClass, "STATIC") == 0) {
            const bool bitmap = (c.style & SS_TYPEMASK) == SS_BITMAP;
            auto* label = new VLabel(bitmap ? ControlKind::Bitmap : ControlKind::Static, dlg);
            label->setFocusPolicy(Qt::NoFocus);
            if (bitmap) {
                const ImageResource* image = AfxFindImage(c.imageId);
                if (image) label->setPixmap(QPixmap(image->xpm));
            } else {
                label->setText(text);
                label->setAccessibleName(text);
            }
            widget = label;
        } else if (std::strcmp(c.windowClass, "EDIT") == 0) {
            if (c.style & ES_MULTILINE) {
                auto* edit = new VMultiEdit(dlg);
                edit->setReadOnly(c.style & ES_READONLY);
                if (!(c.style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
                edit->SetTextFromProgram(text);
                widget = edit;
            } else {
                auto* edit = new VEdit(dlg);
                edit->setReadOnly(c.style & ES_READONLY);
                edit->setFrame(c.style & WS_BORDER);
                edit->SetTextFromProgram(text);
                widget = edit;
            }
            // An edit field has no caption of its own, so a screen reader gets the text of its
            // label or its group.
            widget->setAccessibleName(LabelFor(*t, c));
            // Without WS_TABSTOP the field can still be clicked into but Tab passes it by.
            widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        } else if (std::strcmp(c.windowClass, "BUTTON") == 0) {
            const std::uint32_t type = c.style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                auto* group = new VGroupBox(dlg);
                group->setTitle(text);
                group->setAccessibleName(StripAmpersands(text));
                widget = group;
            } else if (type == BS_AUTOCHECKBOX) {
                auto* box = new VCheckBox(dlg);
                box->setText(text);
                box->setAccessibleName(StripAmpersands(text));
                widget = box;
            } else {
                auto* button = new VPushButton(dlg);
                button->setText(text);
                button->setAccessibleName(StripAmpersands(text));
                button->setDefault(type == BS_DEFPUSHBUTTON);
                widget = button;
            }
            if (type != BS_GROUPBOX)
                widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        } else {
            // A window class not handled here gets no widget and no place in the control list.
            continue;
        }
        ControlInfo* info = AfxControlInfo(widget);
        // Notifications go to the dialog. bound is left alone: SubclassDlgItem sets it if a member
        // takes over the control.
        info->id = c.id;
        info->notify = this;
        widget->setGeometry(units.X(c.x), units.Y(c.y), units.X(c.cx), units.Y(c.cy));
        // A picture takes its own pixel size instead of the template's, which is scaled by the
        // font.
        if (info->kind == ControlKind::Bitmap) widget->resize(widget->sizeHint());
        // The substitute font is wider than the one the layout was made for: a label grows to
        // its text rather than cutting it.
        if (info->kind == ControlKind::Static && widget->sizeHint().width() > widget->width())
            widget->resize(widget->sizeHint().width(), widget->height());
        widget->setEnabled(!(c.style & WS_DISABLED));
        widget->setVisible(c.style & WS_VISIBLE);
        if (widget->focusPolicy() & Qt::TabFocus) {
            // Chains the controls in template order, leaving out those that Tab does not reach.
            if (previousTab) QWidget::setTabOrder(previousTab, widget);
            previousTab = widget;
        }
        controls.push_back(widget);
    }
    // Group boxes are frames behind their controls, never in front.
    for (QWidget* control : controls)
        if (AfxControlInfo(control)->kind == ControlKind::GroupBox) control->lower();

    if (t->style & WS_SYSMENU) {
        // The entries carry WM_SYSCOMMAND ids. CDialog::DefWindowProc acts on restore, move,
        // minimise and close; size and maximise do nothing there, as the dialog has a fixed size.
        m_pSysMenu = std::make_unique<CMenu>();
        const bool minimise = (t->style & WS_MINIMIZEBOX) != 0;
        m_pSysMenu->AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "&Restore");
        m_pSysMenu->AppendMenu(MF_STRING, SC_MOVE, "&Move");
        m_pSysMenu->AppendMenu(MF_STRING, SC_SIZE, "&Size");
        m_pSysMenu->AppendMenu(MF_STRING | (minimise ? MF_ENABLED : MF_GRAYED), SC_MINIMIZE, "Mi&nimize");
        m_pSysMenu->AppendMenu(MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        m_pSysMenu->AppendMenu(MF_SEPARATOR);
        m_pSysMenu->AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        // The widget only borrows the menu, so FinishWindow has to clear this pointer.
        dlg->systemMenu = m_pSysMenu.get();
    }

    // TRUE asks for the default focus, the first control that Tab reaches and that is enabled and
    // visible; FALSE leaves the focus as the handler set it. isVisibleTo is needed because the
    // dialog is still hidden.
    if (OnInitDialog()) {
        for (QWidget* control : controls) {
            if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && control->isVisibleTo(dlg)) {
                control->setFocus();
                break;
            }
        }
    }
    if (!owner) {
        // Centred in the work area of the screen.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Example: a 1920 x 1040 area at the origin has its centre at (959, 519) and a 400 x
            // 300 dialog at (199, 149), so it moves to (760, 370).
            dlg->move(area.center() - dlg->rect().center());
        }
    }
    return TRUE;
}

// Returns at once with the window open; it stays until DestroyWindow or the destructor ends it.
BOOL CDialog::Create() {
    if (!BuildWindow()) return FALSE;
    AfxWidget(m_hWnd)->show();
    return TRUE;
}

// Returns -1 when the object already has a window or none can be built, otherwise the value given
// to EndDialog. The widget is deleted before the return, so results must be in members by then.
std::intptr_t CDialog::DoModal() {
    if (m_hWnd || !BuildWindow()) return -1;
    // Remains the result if the loop ends without a call to EndDialog.
    m_nModalResult = -1;
    static_cast<QDialog*>(AfxWidget(m_hWnd))->exec();
    // Only the main dialog waits for workers here. The comparison is made before the call, which
    // clears m_pMainWnd.
    FinishWindow(AfxGetMainWnd() == this);
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    AfxOnGui([&] {
        m_nModalResult = result;
        // done() hides the dialog and ends exec(); the widget itself stays until DoModal calls
        // FinishWindow.
        if (m_hWnd) static_cast<QDialog*>(AfxWidget(m_hWnd))->done(result);
    });
}

void CDialog::DestroyWindow() {
    if (m_hWnd) FinishWindow(true);
}

// The order matters. WM_DESTROY goes out while the handle and the controls still work, then links
// are cut in both directions, and only then is the widget deleted. Bound objects often outlive it,
// and one that kept its handle would touch freed memory in its own destructor.
void CDialog::FinishWindow(bool waitForWorkers) {
    QWidget* widget = AfxWidget(m_hWnd);
    widget->hide();
    WindowProc(WM_DESTROY, 0, 0);
    // A load still running reaches the controls; they stay until it has returned.
    if (waitForWorkers) AfxWaitForWorkers();
    for (QWidget* control : ControlsOf(widget)) {
        ControlInfo* info = AfxControlInfo(control);
        if (info->bound && info->bound != this) info->bound->m_hWnd = nullptr;
        info->bound = nullptr;
        info->notify = nullptr;
    }
    // Catches children outside the template list, such as tool bars.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (ControlInfo* info = AfxControlInfo(child)) {
            if (info->bound && info->bound != this) info->bound->m_hWnd = nullptr;
            info->bound = nullptr;
            info->notify = nullptr;
        }
    }
    static_cast<VDialog*>(widget)->notify = nullptr;
    static_cast<VDialog*>(widget)->bound = nullptr;
    static_cast<VDialog*>(widget)->systemMenu = nullptr;
    // Comes after the loop over the list, which it destroys.
    ForgetControls(widget);
    // Cleared before the delete, so whatever reaches this object while the widgets go down finds
    // no window.
    m_hWnd = nullptr;
    delete widget;
    // The main window is gone: boxes shown from now on have no owner.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = AfxWidget(m_hWnd);
    switch (message) {
        case WM_SYSCOMMAND:
            if (!widget) return 0;
            // Windows uses the low four bits of a system command itself, so they are masked off:
            // 0xF063 still counts as SC_CLOSE, 0xF060.
            switch (UINT(wParam) & 0xFFF0) {
                // Closing goes by stages, from SC_CLOSE to WM_CLOSE to WM_COMMAND with IDCANCEL,
                // each through WindowProc, so a dialog can step in at any of them.
                case SC_CLOSE: return WindowProc(WM_CLOSE, 0, 0);
                case SC_MINIMIZE:
                    // The command can arrive without the menu, so the template's choice of a
                    // minimise box is tested here too.
                    if (widget->windowFlags() & Qt::WindowMinimizeButtonHint) widget->showMinimized();
                    return 0;
                case SC_RESTORE: widget->showNormal(); return 0;
                case SC_MOVE:
                    // There is no native window to move until the widget has first been shown or
                    // otherwise created one.
                    if (QWindow* window = widget->windowHandle()) window->startSystemMove();
                    return 0;
                default: return 0;
            }
        case WM_CLOSE: return WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---- Application -----------------------------------------------------------------------------

HICON CWinApp::LoadIcon(UINT id) const { return LoadIconResource(id); }

// Must run before any profile call: until m_strProfileName is set, reads give the default and
// writes fail. An application name set earlier is kept, but the path of the .ini file is always
// derived from the program's file name.
void CWinApp::SetNamesFromExecutable(const std::string& exePath) {
    const QFileInfo info(QString::fromLocal8Bit(exePath.c_str()));
    const QString base = info.completeBaseName();
    if (m_strAppName.empty()) m_strAppName = base.toStdString();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    m_strProfileName = (folder + QLatin1Char('/') + base + QStringLiteral(".ini")).toLocal8Bit().toStdString();
}

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) {
    return AfxOnGui([&]() -> std::string {
        // A null default counts as empty, so the result is always a usable string.
        const std::string fallback = defaultValue ? defaultValue : "";
        if (m_strProfileName.empty() || !section || !entry) return fallback;
        QSettings settings(QString::fromLocal8Bit(m_strProfileName.c_str()), QSettings::IniFormat);
        const QString key = QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
        if (!settings.contains(key)) return fallback;
        return settings.value(key).toString().toLocal8Bit().toStdString();
    });
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return AfxOnGui([&]() -> BOOL {
        if (m_strProfileName.empty() || !section || !entry) return FALSE;
        QSettings settings(QString::fromLocal8Bit(m_strProfileName.c_str()), QSettings::IniFormat);
        const QString key = QString::fromLatin1(section) + QLatin1Char('/') + QString::fromLatin1(entry);
        // A null value deletes the entry, while an empty string is stored as such.
        if (value) settings.setValue(key, QString::fromLocal8Bit(value));
        else settings.remove(key);
        // Writes the file now; without it status() could not yet tell of a failed write.
        settings.sync();
        return settings.status() == QSettings::NoError;
    });
}

// Runs the application object that must already exist, as none is made here. If InitInstance
// returns FALSE no event loop starts and ExitInstance gives the exit code; otherwise the code
// comes from the loop.
int AfxWinMain(int argc, char** argv) {
    // The program takes no arguments. Qt sees only the program's name, so that none of its own
    // options ("-platform nosuch", "-style", "-reverse", ...) can change or stop the program;
    // QT_QPA_PLATFORM and the other environment variables still work.
    static char fallbackName[] = "vantor";
    // QApplication keeps references to the count and the array, so both are declared before it and
    // outlive it.
    char* qtArgv[] = {argc > 0 && argv && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantor"));
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return 1;
    pApp->SetNamesFromExecutable(QCoreApplication::applicationFilePath().toLocal8Bit().toStdString());
    if (!pApp->InitInstance()) return pApp->ExitInstance();
    const int code = QApplication::exec();
    pApp->ExitInstance();
    return code;
}

int AfxMessageBox(const std::string& text, UINT type) {
    // While the program ends, nobody is left to answer a box.
    if (AfxIsEnding()) return IDOK;
    return AfxOnGui([&]() -> int {
        CWnd* main = AfxGetMainWnd();
        // A modal dialog that is already open has to own the box, or the box could end up behind
        // it; the main window is the second choice.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner && main && main->m_hWnd) owner = AfxWidget(main->m_hWnd);
        const QString caption = QString::fromLatin1(AfxGetApp() ? AfxGetApp()->m_strAppName.c_str() : "");
        VMessageBox box(owner);
        box.setWindowTitle(caption);
        box.setText(Latin1(text));
        // The mask picks the icon bits. No icon at all is treated like an exclamation mark; any
        // other icon shows as information.
        box.setIcon((type & 0xF0) == 0 || (type & 0xF0) == MB_ICONEXCLAMATION ? QMessageBox::Warning
                                                                          : QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        box.exec();
        return IDOK;
    });
}

BOOL AfxOpenUrl(const std::string& url) {
    return AfxOnGui([&]() -> BOOL {
        // Expects an address that is already percent-encoded; strict parsing rejects a malformed
        // one instead of mending it. TRUE means that the desktop accepted the request, not that a
        // page opened.
        const QUrl address = QUrl::fromEncoded(QByteArray(url.data(), qsizetype(url.size())), QUrl::StrictMode);
        return address.isValid() && QDesktopServices::openUrl(address);
    });
}

// ---- File-open dialog ------------------------------------------------------------------------

namespace {
// When set, it answers every file dialog in place of the Qt one.
CFileDialog::Responder g_fileResponder;
}

void CFileDialog::SetResponder(Responder responder) { g_fileResponder = std::move(responder); }

// Null texts leave the members empty. The file name given here sits in m_strPathName until a
// choice replaces it, and the parent is ignored because DoModal finds the owner itself.
CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName,
                         std::uint32_t flags, const char* filter, CWnd*)
    : m_bOpenFileDialog(openFileDialog) {
    m_ofn.Flags = flags;
    if (defExt) m_strDefExt = defExt;
    if (fileName) m_strPathName = fileName;
    if (filter) m_strFilter = filter;
}

std::string CFileDialog::GetFileName() const {
    // Qt returns paths with forward slashes on every platform, so this one separator is enough for
    // a chosen file.
    const std::size_t slash = m_strPathName.find_last_of('/');
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

// Turns "Images (*.cue;*.iso)|*.cue;*.iso|All files (*.*)|*.*||" into "Images (*.cue *.iso)" and
// "All files (*)". Parts are taken in pairs of description and patterns; a description without a
// partner, or an empty one, ends the list.
std::vector<std::string> AfxQtNameFilters(const std::string& mfcFilter) {
    std::vector<std::string> parts;
    std::string current;
    for (char ch : mfcFilter) {
        if (ch == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) parts.push_back(current);
    std::vector<std::string> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        if (description.empty()) break;
        const std::size_t paren = description.rfind(" (");
        // The patterns are put in brackets again below, so a list already in the description would
        // show twice.
        if (paren != std::string::npos && description.back() == ')') description.erase(paren);
        std::string patterns;
        std::string pattern;
        // The added semicolon makes the loop store the last pattern as well.
        const std::string list = parts[i + 1] + ";";
        for (char ch : list) {
            if (ch != ';') {
                pattern += ch;
                continue;
            }
            // To Qt "*.*" demands a dot in the name; "*" also matches names without one.
            if (pattern == "*.*") pattern = "*";
            if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
            pattern.clear();
        }
        filters.push_back(description + " (" + patterns + ")");
    }
    return filters;
}

std::intptr_t CFileDialog::DoModal() {
    // The responder gets this object and supplies the result itself; no window is opened.
    if (g_fileResponder) return g_fileResponder(*this);
    return AfxOnGui([&]() -> std::intptr_t {
        CWnd* main = AfxGetMainWnd();
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner && main && main->m_hWnd) owner = AfxWidget(main->m_hWnd);
        QFileDialog dialog(owner, QString::fromLatin1(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : ""),
                           QString::fromLocal8Bit(m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : ""));
        dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // Without this flag the user may type the name of a file that does not exist.
        if (m_ofn.Flags & OFN_FILEMUSTEXIST) dialog.setFileMode(QFileDialog::ExistingFile);
        QStringList filters;
        for (const std::string& f : AfxQtNameFilters(m_strFilter)) filters << QString::fromLatin1(f.c_str());
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        // Cancelling leaves m_strPathName as it was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
        m_strPathName = dialog.selectedFiles().first().toLocal8Bit().toStdString();
        return IDOK;
    });
}

// ---- Bridge for tests --------------------------------------------------------------------------

QWidget* AfxDlgItemWidget(const CWnd* dialog, int id) {
    // Hands out the widget itself and makes no temporary CWnd. The search runs directly in the
    // calling thread, so it belongs on the GUI thread.
    if (!dialog || !dialog->m_hWnd) return nullptr;
    for (QWidget* control : ControlsOf(AfxWidget(dialog->m_hWnd)))
        if (AfxControlInfo(control)->id == id) return control;
    return nullptr;
}

QAction* AfxToolBarAction(const CWnd* toolbar, UINT command) {
    if (!toolbar || !toolbar->m_hWnd) return nullptr;
    auto* bar = qobject_cast<QToolBar*>(AfxWidget(toolbar->m_hWnd));
    if (!bar) return nullptr;
    // Separators carry no data and read as command 0, so look only for real commands.
    for (QAction* action : bar->actions())
        if (action->data().toUInt() == command) return action;
    return nullptr;
}

QString AfxToolTipFor(const CWnd* toolbar, UINT command) {
    if (!toolbar || !toolbar->m_hWnd) return {};
    auto* bar = dynamic_cast<VToolBar*>(AfxWidget(toolbar->m_hWnd));
    return bar ? bar->ToolTipFor(command) : QString();
}

// One text per entry, with ampersands and shortcut kept: a separator gives "-", a greyed entry
// "&Restore [grey]". The list is empty without a system menu.
QStringList AfxSystemMenuTexts(const CWnd* dialog) {
    QStringList texts;
    auto* d = dynamic_cast<const CDialog*>(dialog);
    if (!d) return texts;
    CMenu* menu = const_cast<CDialog*>(d)->GetSystemMenu(FALSE);
    if (!menu) return texts;
    for (const CMenu::Item& item : menu->m_items)
        texts << ((item.flags & MF_SEPARATOR) ? QStringLiteral("-")
                                              : QString::fromLatin1(item.text.c_str()) +
                                                    ((item.flags & MF_GRAYED) ? QStringLiteral(" [grey]") : QString()));
    return texts;
}

// Sends the same WM_SYSCOMMAND as the menu entry stands for. The text must match in full, as in
// "&Close\tAlt+F4"; greyed entries and separators cannot be chosen and give false.
bool AfxChooseSystemMenuEntry(CWnd* dialog, const QString& text) {
    auto* d = dynamic_cast<CDialog*>(dialog);
    CMenu* menu = d ? d->GetSystemMenu(FALSE) : nullptr;
    if (!menu) return false;
    for (const CMenu::Item& item : menu->m_items) {
        if ((item.flags & (MF_SEPARATOR | MF_GRAYED)) || QString::fromLatin1(item.text.c_str()) != text) continue;
        dialog->WindowProc(WM_SYSCOMMAND, item.id, 0);
        return true;
    }
    return false;
}
