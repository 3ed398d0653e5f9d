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

bool WindowShown(CWnd& dlg) {
    return dlg.m_hWnd && ::IsWindowVisible(dlg.m_hWnd);
}

void ClickCloseBox(CWnd& dlg) {
    // What the close box's click comes to once the frame has handled it.
    if (dlg.m_hWnd) ::SendMessageW(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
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

std::shared_ptr<void> MakeUnwritable(const std::string& path) {
    // Read-only, and held open by a handle that lets others read only: writes are refused even
    // where the read-only attribute is not (Wine run as root writes to read-only files).
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring wide(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), wide.data(), n);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
    ::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    HANDLE held = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        ::SetFileAttributesW(wide.c_str(), attributes);
        return nullptr;
    }
    return std::shared_ptr<void>(held, [wide, attributes](void* h) {
        ::CloseHandle(static_cast<HANDLE>(h));
        ::SetFileAttributesW(wide.c_str(), attributes);
    });
}

int RunTestUnprivileged(const std::string&) {
    // Not needed: the held handle keeps writers out whoever runs the suite.
    return -1;
}
