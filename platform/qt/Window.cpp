// Windows: a CWnd is bound to a QWidget, and its operations act on that widget.
#include <QAbstractButton>
#include <QIcon>
#include <QWidget>
#include <memory>
#include <unordered_map>

#include "Internal.h"
#include "Marshal.h"
#include "TextCodec.h"
#include "Widgets.h"

namespace {
// Window objects made on demand for controls that no member is bound to.
std::unordered_map<QWidget*, std::unique_ptr<CWnd>> g_temporaries;

// Built on first use and keyed by the dialog's address. Adding another dialog does not move the
// lists already there, so a reference from ControlsOf holds until ForgetControls.
std::unordered_map<QWidget*, std::vector<QWidget*>>& AllControls() {
    static std::unordered_map<QWidget*, std::vector<QWidget*>> controls;
    return controls;
}

}  // namespace

// Goes by way of UTF-8: the byte E9 becomes the two bytes C3 A9 and then the single character
// U+00E9.
QString Latin1(const std::string& s) {
    return QString::fromStdString(Latin1ToUtf8(s));
}

std::string ToLatin1(const QString& s) {
    return Utf8ToLatin1ForDisplay(s.toStdString());
}

// Asking for a dialog not seen before makes an empty list for it, so lookups simply find no
// control.
std::vector<QWidget*>& ControlsOf(QWidget* dialog) {
    return AllControls()[dialog];
}

// Has to happen when the dialog goes: a later dialog at the same address would otherwise inherit a
// list of dead controls.
void ForgetControls(QWidget* dialog) {
    AllControls().erase(dialog);
}

CWnd::CWnd() = default;

// The handle must be null or name a live widget here. The widget's link is cleared only if it
// still points to this object, so a window object made on demand does not unbind the member that
// is bound.
CWnd::~CWnd() {
    if (m_hWnd) {
        if (ControlInfo* info = AfxControlInfo(AfxWidget(m_hWnd)))
            if (info->bound == this) info->bound = nullptr;
    }
}

// Looks for the bound object first, then for one made earlier on demand, and only then makes one,
// so repeated calls give the same pointer. The map owns a made object: it ends with the widget or
// when SubclassDlgItem binds a member, so callers should not keep it.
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
    QObject::connect(widget, &QObject::destroyed, [widget] {
        // The widget is half gone: the object must not look at it on its way out.
        auto found = g_temporaries.find(widget);
        // Nothing to do if SubclassDlgItem has already erased the entry. An object made again
        // later adds a second connection, and the one that runs second also ends here.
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

// Calls WindowProc directly, with no queue between, so the result is the handler's own and
// pointers in the parameters need to last only for the call.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxOnGui([&]() -> LRESULT {
        if (!m_hWnd) return 0;
        return WindowProc(message, wParam, lParam);
    });
}

// Returns whether the window was disabled before, not whether the call worked. A control also
// counts as disabled while its parent is.
BOOL CWnd::EnableWindow(BOOL enable) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        QWidget* w = AfxWidget(m_hWnd);
        const BOOL wasDisabled = !w->isEnabled();
        w->setEnabled(enable != FALSE);
        return wasDisabled;
    });
}

BOOL CWnd::IsWindowEnabled() const {
    return AfxOnGui([&]() -> BOOL { return m_hWnd && AfxWidget(m_hWnd)->isEnabled(); });
}

void CWnd::SetWindowText(const std::string& text) {
    SendMessage(WM_SETTEXT, 0, LPARAM(text.c_str()));
}

// The kind decides the cast, so it must match the widget's real class. Kinds without text, such as
// a toolbar or a bitmap, give an empty string.
std::string CWnd::GetWindowText() const {
    return AfxOnGui([&]() -> std::string {
        QWidget* w = AfxWidget(m_hWnd);
        ControlInfo* info = w ? AfxControlInfo(w) : nullptr;
        if (!info) return {};
        switch (info->kind) {
            case ControlKind::Edit:
                return ToLatin1(static_cast<QLineEdit*>(w)->text());
            case ControlKind::MultiEdit:
                // Text() rather than the document's plain text, which would lose the original line
                // separators.
                return ToLatin1(static_cast<VMultiEdit*>(w)->Text());
            case ControlKind::Static:
                return ToLatin1(static_cast<QLabel*>(w)->text());
            case ControlKind::PushButton:
            case ControlKind::CheckBox:
                return ToLatin1(static_cast<QAbstractButton*>(w)->text());
            case ControlKind::GroupBox:
                return ToLatin1(static_cast<QGroupBox*>(w)->title());
            case ControlKind::Dialog:
                return ToLatin1(w->windowTitle());
            default:
                return {};
        }
    });
}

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
        // Only 0 and 6 are told apart; another value, say 3, is a plain show().
        if (cmd == 0)
            w->hide();
        else if (cmd == 6)
            w->showMinimized();
        else
            w->show();
        return wasVisible;
    });
}

void CWnd::SetFocus() {
    AfxOnGui([&] {
        if (!m_hWnd) return;
        QWidget* w = AfxWidget(m_hWnd);
        w->activateWindow();
        if (w->isWindow()) {
            // A top-level window hands the focus back to the child that last had it, and takes it
            // itself only if there is none.
            if (QWidget* focus = w->focusWidget())
                focus->setFocus();
            else
                w->setFocus();
        } else {
            w->setFocus();
        }
    });
}

BOOL CWnd::RedrawWindow() {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        // Paints before returning, where update() would wait for the event loop.
        AfxWidget(m_hWnd)->repaint();
        return TRUE;
    });
}

void CWnd::GetClientRect(RECT* rect) const {
    AfxOnGui([&] {
        if (!rect) return;
        // Right and bottom are one past the last pixel: a widget 200 wide and 100 high gives 0, 0,
        // 200, 100. Without a window all four are 0.
        const QRect r = m_hWnd ? AfxWidget(m_hWnd)->rect() : QRect();
        *rect = RECT{0, 0, r.width(), r.height()};
    });
}

// Each SWP_NO flag leaves its part alone, and the matching arguments are then ignored. For the
// order, null or wndTop raises the window; another window puts it just beneath that one, and one
// without a handle changes nothing.
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        QWidget* widget = AfxWidget(m_hWnd);
        if (!(flags & SWP_NOMOVE)) widget->move(x, y);
        if (!(flags & SWP_NOSIZE)) widget->resize(cx, cy);
        if (!(flags & SWP_NOZORDER)) {
            if (!insertAfter || insertAfter == &wndTop) widget->raise();
            else if (insertAfter->m_hWnd) widget->stackUnder(AfxWidget(insertAfter->m_hWnd));
        }
        return TRUE;
    });
}

// The result is null even when an icon was set before, so the former icon cannot be had from it.
HICON CWnd::SetIcon(HICON icon, BOOL) {
    return AfxOnGui([&]() -> HICON {
        if (m_hWnd && icon) AfxWidget(m_hWnd)->setWindowIcon(QIcon(AfxIconPixmap(icon)));
        return nullptr;
    });
}

// The dialog keeps ownership of the menu. The argument is ignored, so TRUE does not reset it.
CMenu* CWnd::GetSystemMenu(BOOL) {
    auto* dialog = dynamic_cast<CDialog*>(this);
    return dialog ? dialog->m_pSysMenu.get() : nullptr;
}

// Stacks the toolbars whose ids lie in first to last, both included, from the top edge at full
// width. Bars 26 and 30 high go to 0 and 26, and a third would start at 56.
void CWnd::RepositionBars(UINT first, UINT last, UINT) {
    AfxOnGui([&] {
        if (!m_hWnd) return;
        QWidget* parent = AfxWidget(m_hWnd);
        int top = 0;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            ControlInfo* info = AfxControlInfo(child);
            if (!info || info->kind != ControlKind::ToolBar) continue;
            // isVisibleTo asks whether the bar would show along with its parent, so this also
            // works before the dialog is on screen.
            if (UINT(info->id) < first || UINT(info->id) > last || !child->isVisibleTo(parent))
                continue;
            const int height = child->sizeHint().height();
            child->setGeometry(0, top, parent->width(), height);
            top += height;
        }
    });
}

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
        // GetDlgItem and SetWindowText run nested in this one call; an unknown id is ignored.
        if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
    });
}

std::string CWnd::GetDlgItemText(int id) const {
    return AfxOnGui([&]() -> std::string {
        CWnd* item = GetDlgItem(id);
        return item ? item->GetWindowText() : std::string();
    });
}

int CWnd::GetDlgItemText(int id, char* buffer, int max) const {
    if (!buffer || max <= 0) return 0;
    const std::string text = GetDlgItemText(id);
    int n = 0;
    // Leaves room for the closing zero, which the count excludes: with max 4, "12345" is stored as
    // "123" and 3 is returned.
    for (; n < max - 1 && std::size_t(n) < text.size(); ++n) buffer[n] = text[std::size_t(n)];
    buffer[n] = 0;
    return n;
}

// An id without a control gives 0, the same as an unchecked box.
UINT CWnd::IsDlgButtonChecked(int id) const {
    return UINT(const_cast<CWnd*>(this)->SendDlgItemMessage(id, BM_GETCHECK));
}

void CWnd::CheckDlgButton(int id, UINT check) {
    SendDlgItemMessage(id, BM_SETCHECK, check);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxOnGui([&]() -> LRESULT {
        CWnd* item = GetDlgItem(id);
        // Sent through the item's own WindowProc, so an object bound to the control sees the
        // message before the default handling.
        return item ? item->SendMessage(message, wParam, lParam) : 0;
    });
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return AfxOnGui([&]() -> BOOL {
        if (!parent || !parent->m_hWnd) return FALSE;
        for (QWidget* control : ControlsOf(AfxWidget(parent->m_hWnd))) {
            ControlInfo* info = AfxControlInfo(control);
            if (info->id != int(id)) continue;
            // The member takes over from the object made on demand; pointers FromHandle gave out
            // for this control end here.
            g_temporaries.erase(control);
            // Both links are needed: this one lets FromHandle find the object, the handle lets the
            // object find its widget.
            info->bound = this;
            m_hWnd = AfxHandle(control);
            return TRUE;
        }
        return FALSE;
    });
}

// Cuts both links but leaves the widget alive, and returns its handle. FromHandle then makes an
// object on demand for it, and the destructor has nothing left to undo.
HWND CWnd::UnsubclassWindow() {
    HWND old = m_hWnd;
    if (old)
        if (ControlInfo* info = AfxControlInfo(AfxWidget(old)))
            if (info->bound == this) info->bound = nullptr;
    m_hWnd = nullptr;
    return old;
}
