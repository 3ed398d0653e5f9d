// The application on Win32: the entry point's work, message boxes, the icon.
#include <vector>

#include "Marshal.h"
#include "Win32Backend.h"
// Needs <windows.h> first, which the line above brings in.
#include <shellapi.h>

HINSTANCE AfxInstance() { return ::GetModuleHandleW(nullptr); }

HWND AfxOwnerWindow() {
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

HWND AfxBoxOwner() {
    HWND owner = AfxOwnerWindow();
    if (HWND active = ::GetActiveWindow(); active && owner && ::GetWindow(active, GW_OWNER) == owner)
        owner = active;
    return owner;
}

std::wstring AfxBoxCaption() {
    CWinApp* app = AfxGetApp();
    return AfxWideFromLatin1(app ? app->m_strAppName : std::string());
}

HICON CWinApp::LoadIcon(UINT id) const {
    // The program's own icon group holds every size Windows asks for, the drawing is the fallback.
    if (HANDLE icon = ::LoadImageW(AfxInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0,
                                   LR_DEFAULTSIZE | LR_SHARED))
        return static_cast<HICON>(icon);
    return AfxIconFromImage(int(id));
}

int AfxWinMain(int, char**) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    // The wide command line, so that any file name arrives whatever the code page.
    app->m_arguments.clear();
    int count = 0;
    if (LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) app->m_arguments.push_back(AfxUtf8FromWide(args[i]));
        ::LocalFree(args);
    }
    std::vector<wchar_t> path(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    app->SetNamesFromExecutable(AfxUtf8FromWide(std::wstring(path.data(), length)));
    AfxEnsureCarrier();
    if (!app->InitInstance()) return app->ExitInstance();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    app->ExitInstance();
    return int(msg.wParam);
}

int AfxMessageBox(const std::string& text, UINT type) {
    // While the program ends, nobody is left to answer a box.
    if (AfxIsEnding()) return IDOK;
    return AfxOnGui([&]() -> int {
        const std::wstring caption = AfxBoxCaption();
        const HWND owner = AfxBoxOwner();
        UINT style = type;
        if ((type & MB_ICONMASK) == 0) style |= MB_ICONEXCLAMATION;
        const int answer = ::MessageBoxW(owner, AfxWideFromLatin1(text).c_str(), caption.c_str(), style);
        return answer ? answer : IDOK;
    });
}
