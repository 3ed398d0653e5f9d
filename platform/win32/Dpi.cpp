// Pictures at the scale of the monitor a window is on, and again when it moves to another.
// The manifest makes the program per-monitor aware: the system scales the dialogs' layout and
// fonts itself; the pictures are ours, drawn at 100, 125, 150 and 200 % (res/draw_images.py).
#include <cstring>
#include <unordered_map>

#include "Win32Backend.h"
#include "Xpm.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr int kBaseDpi = 96;

// What a picture static or tool bar shows, so that a change of scale can draw it again.
struct Drawn {
    int imageId;
    int buttonWidth, buttonHeight;  // tool bars: the template's button at 100 %; else 0
};
// Dialog's thread only. Windows gone are dropped as others are added (a handle can come back).
std::unordered_map<HWND, Drawn>& DrawnWindows() {
    static std::unordered_map<HWND, Drawn> drawn;
    return drawn;
}
void Remember(HWND hwnd, const Drawn& drawn) {
    auto& windows = DrawnWindows();
    for (auto it = windows.begin(); it != windows.end();)
        it = ::IsWindow(it->first) ? std::next(it) : windows.erase(it);
    windows[hwnd] = drawn;
}

// GetDpiForWindow exists from Windows 10 1607 on; before, every window has the screen's scale.
using DpiForWindow = UINT(WINAPI*)(HWND);
DpiForWindow WindowDpiFunction() {
    static const DpiForWindow function = [] {
        const HMODULE user = ::GetModuleHandleW(L"user32.dll");
        FARPROC found = user ? ::GetProcAddress(user, "GetDpiForWindow") : nullptr;
        DpiForWindow typed = nullptr;
        static_assert(sizeof typed == sizeof found, "function pointers of one size");
        std::memcpy(&typed, &found, sizeof typed);
        return typed;
    }();
    return function;
}

int ScreenDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

// The picture of id drawn for a base height of `base` pixels at dpi.
const ImageResource* PictureFor(int id, int dpi) {
    const ImageResource* base = AfxFindImage(id);
    if (!base) return nullptr;
    return AfxFindImageForHeight(id, AfxScaleToDpi(XpmHeight(*base), dpi));
}

BOOL CALLBACK Redraw(HWND child, LPARAM dpi) {
    const auto found = DrawnWindows().find(child);
    if (found == DrawnWindows().end()) return TRUE;
    const Drawn drawn = found->second;
    if (drawn.buttonWidth > 0)
        AfxScaleToolBar(child, drawn.imageId, drawn.buttonWidth, drawn.buttonHeight, int(dpi));
    else
        AfxSetPicture(child, drawn.imageId, int(dpi));
    return TRUE;
}

}  // namespace

int AfxDpiOf(HWND hwnd) {
    if (DpiForWindow function = WindowDpiFunction(); function && hwnd)
        if (const UINT dpi = function(hwnd)) return int(dpi);
    return ScreenDpi();
}

int AfxScaleToDpi(int pixels, int dpi) {
    return ::MulDiv(pixels, dpi > 0 ? dpi : kBaseDpi, kBaseDpi);
}

void AfxSetPicture(HWND picture, int imageId, int dpi) {
    const ImageResource* image = PictureFor(imageId, dpi);
    HBITMAP bitmap = image ? AfxBitmapOf(*image) : nullptr;
    if (!picture || !bitmap) return;
    Remember(picture, Drawn{imageId, 0, 0});
    // The bitmaps are shared and live as long as the process: the one replaced is not deleted.
    ::SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

bool AfxScaleToolBar(HWND bar, int imageId, int buttonWidth, int buttonHeight, int dpi) {
    if (!bar || buttonWidth <= 0 || buttonHeight <= 0) return false;
    const ImageResource* image = AfxFindImageForHeight(imageId, AfxScaleToDpi(buttonHeight, dpi));
    const int height = image ? XpmHeight(*image) : 0;
    if (height <= 0) return false;
    // The pictures keep the template's proportions: a strip of height h holds w * h / 16 wide ones.
    const int width = ::MulDiv(buttonWidth, height, buttonHeight);
    HIMAGELIST images = AfxImageListOf(*image, width, height);
    if (!images) return false;
    Remember(bar, Drawn{imageId, buttonWidth, buttonHeight});
    ::SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(width, height));
    ::SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    ::SendMessageW(bar, TB_AUTOSIZE, 0, 0);
    return true;
}

void AfxDpiChanged(HWND window, int dpi) {
    if (!window || dpi <= 0) return;
    ::EnumChildWindows(window, Redraw, LPARAM(dpi));
    // A tool bar's height follows its pictures; it spans the top again.
    AfxRepositionToolBars(window);
}
