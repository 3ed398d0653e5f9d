// CWnd on Win32: every operation is the system's own, carried out on the dialog's thread.
#include <memory>
#include <unordered_map>
#include <vector>

#include "Backend.h"
#include "Marshal.h"
#include "Win32Backend.h"

namespace {

// Binds one window handle to the object that answers for it. The pointer is borrowed: nothing in
// this table deletes the object, so it must be detached before it dies, or SubclassProc would call
// into freed memory.
struct Attachment {
    CWnd* wnd;
    WNDPROC super;  // the procedure the window had before ours; null when not subclassed
};

// Dialog's thread only.
std::unordered_map<HWND, Attachment>& Attachments() {
    static std::unordered_map<HWND, Attachment> attachments;
    return attachments;
}

// Window objects made on demand for windows that no object is bound to.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& Temporaries() {
    // The table owns these objects, so a pointer taken from it dies with its entry.
    static std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaries;
    return temporaries;
}

// The length leaves out the terminator, so a five-character text gets a buffer of six, and the
// result is cut back to what was really copied. The reported length may be larger than the text,
// which is why the second count decides. A null handle, an empty text or a failed call gives an
// empty string.
std::wstring WindowTextOf(HWND hwnd) {
    if (!hwnd) return {};
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::wstring text(std::size_t(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(std::size_t(got > 0 ? got : 0));
    return text;
}

// For these messages lParam is the handle of the child control. WM_CTLCOLORDLG is left out because
// there it names the dialog itself, so no child could be looked up.
bool IsControlColour(UINT message) {
    return message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORBTN ||
           message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORSCROLLBAR;
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto found = Attachments().find(hwnd);
    // Without an entry there is neither an object nor a saved procedure to pass the message to.
    if (found == Attachments().end()) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // Both values are copied out because the handlers below may attach or detach windows, which
    // can invalidate the entry found here.
    CWnd* wnd = found->second.wnd;
    const WNDPROC super = found->second.super;

    if (IsControlColour(message)) {
        // The control asks for its colours: its own object answers first, as a reflected message.
        auto child = Attachments().find(reinterpret_cast<HWND>(lParam));
        if (child != Attachments().end()) {
            CDC dc;
            // The painter is the HDC that came with the message. Both it and dc are good for this
            // one call, so a handler must not keep the pointer it receives.
            dc.m_painter = reinterpret_cast<void*>(wParam);
            LRESULT brush = 0;
            // The distance from WM_CTLCOLORMSGBOX is the CTLCOLOR_ code: WM_CTLCOLORSTATIC,
            // 0x0138, less 0x0132 gives 6, which is CTLCOLOR_STATIC.
            const UINT kind = message - WM_CTLCOLORMSGBOX;
            // Only a handled message with a non-null brush ends here. Otherwise the parent's own
            // WindowProc gets its turn with the same message.
            if (child->second.wnd->OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, WPARAM(&dc), LPARAM(kind), &brush) &&
                brush)
                return brush;
        }
    }
    // Moved to a screen of another scale: the pictures follow, the rest goes on as usual.
    if (message == WM_DPICHANGED) AfxDpiChanged(hwnd, LOWORD(wParam));
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    // For a dialog WM_DESTROY ends here and does not reach WindowProc; for other windows it goes
    // on as an ordinary message.
    if (message == WM_DESTROY && dialog) {
        AfxDialogDestroying(dialog);
        return 0;
    }
    // This is the last message a window receives. The earlier procedure finishes first, while the
    // entry is still in place, and only then is the object unbound. The handle comparison leaves
    // the object alone if it has been detached already or bound to another window meanwhile.
    if (message == WM_NCDESTROY) {
        const LRESULT result = ::CallWindowProcW(super, hwnd, message, wParam, lParam);
        if (dialog) AfxDialogDestroyed(dialog, hwnd);
        if (wnd->m_hWnd == hwnd) AfxDetachWindow(wnd);
        return result;
    }
    return wnd->WindowProc(message, wParam, lParam);
}

// Callers capture their locals by reference and use the result at once, so the work has to be
// finished when this returns.
template <class F>
auto OnGui(F&& f) -> decltype(f()) {
    return AfxOnGui(std::forward<F>(f));
}

}  // namespace

// Makes wnd the object for hwnd, on the dialog's thread. A temporary object for the same window is
// dropped first, so pointers that FromHandle gave out for it earlier are no longer valid. Its
// handle is cleared before the erase so that its destructor returns at once.
void AfxAttachWindow(CWnd* wnd, HWND hwnd, bool subclass) {
    if (!wnd || !hwnd) return;
    auto temporary = Temporaries().find(hwnd);
    if (temporary != Temporaries().end()) {
        temporary->second->m_hWnd = nullptr;
        Temporaries().erase(temporary);
    }
    WNDPROC super = nullptr;
    // The call returns the procedure it replaces, which DefWindowProc needs later to reach the
    // control's own behaviour.
    if (subclass)
        super = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    Attachments()[hwnd] = Attachment{wnd, super};
    wnd->m_hWnd = hwnd;
}

// Undoes AfxAttachWindow without destroying the window. If the table binds the handle to another
// object, that binding stays and only this object's handle is cleared.
void AfxDetachWindow(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd) return;
    const HWND hwnd = wnd->m_hWnd;
    auto found = Attachments().find(hwnd);
    if (found != Attachments().end() && found->second.wnd == wnd) {
        // The old procedure goes back only while ours is still the current one. If someone
        // subclassed the window after us, writing it back would cut their procedure out too.
        if (found->second.super && ::IsWindow(hwnd) &&
            ::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassProc))
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.super));
        Attachments().erase(found);
    }
    wnd->m_hWnd = nullptr;
}

// Drops the temporaries for windows that are gone, for the dialog and for its descendants at any
// depth. With a null dialog only the dead windows are swept. Pointers from FromHandle for these
// windows must not be used afterwards.
void AfxForgetTemporaries(HWND dialog) {
    auto& temporaries = Temporaries();
    for (auto it = temporaries.begin(); it != temporaries.end();) {
        const HWND hwnd = it->first;
        if (!::IsWindow(hwnd) || hwnd == dialog || (dialog && ::IsChild(dialog, hwnd))) {
            it->second->m_hWnd = nullptr;
            it = temporaries.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Menu hooks: the system menu follows the platform's bookkeeping -------------------------

void AfxMenuAppended(CMenu& menu, const CMenu::Item& item) {
    // A menu without a system handle exists in the bookkeeping alone, so there is nothing to
    // mirror.
    if (!menu.m_hMenu) return;
    const HMENU hmenu = static_cast<HMENU>(menu.m_hMenu);
    if (item.flags & MF_SEPARATOR) {
        ::AppendMenuW(hmenu, MF_SEPARATOR, 0, nullptr);
    } else {
        const std::wstring text = AfxWideFromLatin1(item.text);
        ::AppendMenuW(hmenu, item.flags, item.id, text.c_str());
    }
}

void AfxMenuItemEnabled(CMenu& menu, UINT id, UINT flags) {
    // Only the MF_GRAYED bit is passed on: set, it greys the item, and clear, it enables it. The
    // id is a command, not a position.
    if (menu.m_hMenu) ::EnableMenuItem(static_cast<HMENU>(menu.m_hMenu), id, MF_BYCOMMAND | (flags & MF_GRAYED));
}

// ---- CWnd ------------------------------------------------------------------------------------

CWnd::CWnd() = default;

// The table belongs to the dialog's thread, so the lookup moves there. Temporaries have no entry
// in it and pass through untouched.
CWnd::~CWnd() {
    if (!m_hWnd) return;
    OnGui([&] {
        auto found = Attachments().find(m_hWnd);
        if (found != Attachments().end() && found->second.wnd == this) AfxDetachWindow(this);
    });
}

// Looks for a bound object first, then for an existing temporary, and makes a new one only for a
// live window. Repeated calls therefore give the same pointer until the window is attached or its
// temporary is forgotten. The caller neither deletes the result nor keeps it for long.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    return OnGui([&]() -> CWnd* {
        auto found = Attachments().find(hwnd);
        if (found != Attachments().end()) return found->second.wnd;
        auto& temporaries = Temporaries();
        auto temporary = temporaries.find(hwnd);
        if (temporary != temporaries.end()) return temporary->second.get();
        if (!::IsWindow(hwnd)) return nullptr;
        auto wnd = std::make_unique<CWnd>();
        wnd->m_hWnd = hwnd;
        CWnd* raw = wnd.get();
        temporaries.emplace(hwnd, std::move(wnd));
        return raw;
    });
}

// Meant for use while a message is being handled, so it reads the table directly without changing
// threads. A subclassed control goes on to its saved procedure, the rest to the system default.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return 0;
    auto found = Attachments().find(m_hWnd);
    if (found != Attachments().end() && found->second.super)
        return ::CallWindowProcW(found->second.super, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// The handle is tested inside the lambda, on the dialog's thread, so a detach there cannot fall
// between test and use. The wrappers below follow the same pattern and return zero, false or
// nothing without a window.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return OnGui([&]() -> LRESULT { return m_hWnd ? ::SendMessageW(m_hWnd, message, wParam, lParam) : 0; });
}

// The result says whether the window was disabled before, not whether the call succeeded.
BOOL CWnd::EnableWindow(BOOL enable) {
    return OnGui([&]() -> BOOL { return m_hWnd ? ::EnableWindow(m_hWnd, enable) : FALSE; });
}

BOOL CWnd::IsWindowEnabled() const {
    return OnGui([&]() -> BOOL { return m_hWnd && ::IsWindowEnabled(m_hWnd); });
}

void CWnd::SetWindowText(const std::string& text) {
    OnGui([&] {
        if (m_hWnd) ::SetWindowTextW(m_hWnd, AfxWideFromLatin1(text).c_str());
    });
}

std::string CWnd::GetWindowText() const {
    return OnGui([&]() -> std::string { return AfxLatin1FromWide(WindowTextOf(m_hWnd)); });
}

int CWnd::GetDlgCtrlID() const {
    return OnGui([&]() -> int { return m_hWnd ? ::GetDlgCtrlID(m_hWnd) : 0; });
}

BOOL CWnd::IsIconic() const {
    return OnGui([&]() -> BOOL { return m_hWnd && ::IsIconic(m_hWnd); });
}

// The result says whether the window was visible before the call.
BOOL CWnd::ShowWindow(int cmd) {
    return OnGui([&]() -> BOOL { return m_hWnd ? ::ShowWindow(m_hWnd, cmd) : FALSE; });
}

void CWnd::SetFocus() {
    OnGui([&] {
        if (m_hWnd) ::SetFocus(m_hWnd);
    });
}

// RDW_UPDATENOW paints before the call returns, so new contents show even while long work keeps
// the message loop from running.
BOOL CWnd::RedrawWindow() {
    return OnGui([&]() -> BOOL {
        return m_hWnd && ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    });
}

// Without a window, or when the system call fails, the caller gets an empty rectangle instead of
// uninitialised values.
void CWnd::GetClientRect(RECT* rect) const {
    OnGui([&] {
        if (!rect) return;
        if (!m_hWnd || !::GetClientRect(m_hWnd, rect)) *rect = RECT{0, 0, 0, 0};
    });
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return AfxOnGui([&]() -> BOOL {
        if (!m_hWnd) return FALSE;
        // wndTop is recognised by its address. An object without a window also means the top,
        // because HWND_TOP is the null handle.
        const HWND after = insertAfter == &wndTop || !insertAfter ? HWND_TOP : insertAfter->m_hWnd;
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    });
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return OnGui([&]() -> HICON {
        if (!m_hWnd) return nullptr;
        return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                                                      reinterpret_cast<LPARAM>(icon)));
    });
}

// Only a dialog has a menu to give, and it keeps ownership. The argument is ignored.
CMenu* CWnd::GetSystemMenu(BOOL) {
    return OnGui([&]() -> CMenu* {
        auto* dialog = dynamic_cast<CDialog*>(this);
        return dialog ? dialog->m_pSysMenu.get() : nullptr;
    });
}

void CWnd::RepositionBars(UINT, UINT, UINT) {
    OnGui([&] {
        if (m_hWnd) AfxRepositionToolBars(m_hWnd);
    });
}

// With no callback given, the ticks arrive as WM_TIMER. Using an id again replaces that timer on
// the window.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
    return OnGui([&]() -> UINT_PTR { return m_hWnd ? ::SetTimer(m_hWnd, id, elapse, nullptr) : 0; });
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    // KillTimer also takes back a WM_TIMER already waiting in the queue.
    return OnGui([&]() -> BOOL { return m_hWnd && ::KillTimer(m_hWnd, id); });
}

CWnd* CWnd::GetDlgItem(int id) const {
    return OnGui([&]() -> CWnd* {
        const HWND item = m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr;
        return item ? CWnd::FromHandle(item) : nullptr;
    });
}

void CWnd::SetDlgItemText(int id, const std::string& text) {
    OnGui([&] {
        if (m_hWnd) ::SetDlgItemTextW(m_hWnd, id, AfxWideFromLatin1(text).c_str());
    });
}

std::string CWnd::GetDlgItemText(int id) const {
    return OnGui([&]() -> std::string {
        return AfxLatin1FromWide(WindowTextOf(m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr));
    });
}

// max counts the terminator: with max 4 the text "12345" becomes "123" and the result is 3. The
// buffer is terminated even when the text is cut or empty.
int CWnd::GetDlgItemText(int id, char* buffer, int max) const {
    if (!buffer || max <= 0) return 0;
    const std::string text = GetDlgItemText(id);
    int n = 0;
    for (; n < max - 1 && n < int(text.size()); ++n) buffer[n] = text[std::size_t(n)];
    buffer[n] = 0;
    return n;
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    return OnGui([&]() -> UINT { return m_hWnd ? ::IsDlgButtonChecked(m_hWnd, id) : 0; });
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check); }

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return OnGui([&]() -> LRESULT {
        return m_hWnd ? ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam) : 0;
    });
}

// Fails without changing anything when the parent has no window or no such item. On success the
// control's messages come to this object first.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return OnGui([&]() -> BOOL {
        if (!parent || !parent->m_hWnd) return FALSE;
        const HWND item = ::GetDlgItem(parent->m_hWnd, int(id));
        if (!item) return FALSE;
        AfxAttachWindow(this, item, true);
        return TRUE;
    });
}

// The handle is read before detaching, which clears it. The window itself lives on and belongs to
// the caller.
HWND CWnd::UnsubclassWindow() {
    return OnGui([&]() -> HWND {
        const HWND hwnd = m_hWnd;
        AfxDetachWindow(this);
        return hwnd;
    });
}
