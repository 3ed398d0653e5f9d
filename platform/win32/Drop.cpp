// Files dropped on a window from Explorer: DragAcceptFiles and WM_DROPFILES, the paths UTF-8.
#include "Marshal.h"
#include "Win32Backend.h"
// Needs <windows.h> first, which the line above brings in.
#include <shellapi.h>

void CWnd::DragAcceptFiles(BOOL accept) {
    // Window state belongs to the window's thread; a worker's call is carried there.
    AfxOnGui([&] {
        if (m_hWnd) ::DragAcceptFiles(m_hWnd, accept);
    });
}

std::vector<std::string> AfxDroppedFiles(WPARAM wParam, LPARAM) {
    std::vector<std::string> paths;
    const auto drop = reinterpret_cast<HDROP>(wParam);
    if (!drop) return paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(std::size_t(length) + 1, L'\0');
        const UINT got = ::DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(got);
        if (!path.empty()) paths.push_back(AfxUtf8FromWide(path));
    }
    // The drop's memory is the receiver's to free.
    ::DragFinish(drop);
    return paths;
}
