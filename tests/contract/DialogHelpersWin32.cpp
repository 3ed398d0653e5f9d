// The main dialog suite's helpers on the Win32 backend.
#include <map>
#include <utility>

#include "DialogHelpers.h"

namespace {

// Thread timers by id; each fires once. Only the dialog's thread touches this.
std::map<UINT_PTR, std::function<void()>>& Pending() {
    static std::map<UINT_PTR, std::function<void()>> pending;
    return pending;
}

void CALLBACK OnLater(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    auto it = Pending().find(id);
    if (it == Pending().end()) return;
    std::function<void()> fn = std::move(it->second);
    Pending().erase(it);
    fn();
}

struct Search {
    HWND owner;
    HWND found;
};

}  // namespace

void RunLater(int ms, std::function<void()> fn) {
    // A thread timer: a modal dialog's loop dispatches it like any other message.
    const UINT_PTR id = ::SetTimer(nullptr, 0, UINT(ms > 0 ? ms : 1), &OnLater);
    if (id) Pending()[id] = std::move(fn);
}

CWnd* ModalDialogAbove(CWnd& owner) {
    if (!owner.m_hWnd) return nullptr;
    // A modal dialog is the enabled, visible dialog window of this thread that the disabled
    // owner stands behind.
    Search search{owner.m_hWnd, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 16);
            if (hwnd != s->owner && ::lstrcmpiW(name, L"#32770") == 0 && ::IsWindowVisible(hwnd) &&
                ::IsWindowEnabled(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found ? CWnd::FromHandle(search.found) : nullptr;
}
