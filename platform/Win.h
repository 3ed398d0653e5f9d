// Win32-style types, constants and small helpers that the dialogs are written against.
// On Windows they are the system's own; elsewhere this file declares the same names.
// Nothing here depends on Qt.
#pragma once

#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>
#include <commctrl.h>

// Names the system headers leave to the application framework.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
// Win32 sends WM_CTLCOLORSTATIC and its siblings instead of this single message, so the system
// headers do not define it. Both values here must stay equal to those in the #else branch.
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_REFLECT_BASE = 0xBC00;
#else

using BOOL = int;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;
using UINT_PTR = std::uintptr_t;
// BOOL is a plain int, so test a result for non-zero and not for equality with TRUE: a 2 counts as
// true yet differs from TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// The handle structs are only declared. Giving each its own type lets the compiler refuse a font
// where a brush is wanted; cursors and icons share one type and stay interchangeable.
struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;

// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. XpmImage pixels hold red above
// blue, so a value must have its channels swapped when it passes between the two. Channels are
// masked and not clamped, so 256 becomes 0.
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return COLORREF((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// The result is unsigned and 16 bits wide, so an identifier of -1 packed with MAKEWPARAM comes
// back as 65535.
constexpr UINT LOWORD(WPARAM w) { return UINT(w & 0xFFFF); }
constexpr UINT HIWORD(WPARAM w) { return UINT((w >> 16) & 0xFFFF); }
// Packs as LOWORD and HIWORD unpack: MAKEWPARAM(5, EN_CHANGE) is 0x03000005, the identifier low
// and the notification code high.
constexpr WPARAM MAKEWPARAM(UINT lo, UINT hi) { return WPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }

// Dialog results and standard identifiers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1;

// Window styles.
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_DISABLED = 0x08000000u;
// Two bits, one of them WS_BORDER. Test with (style & WS_CAPTION) == WS_CAPTION, or a window that
// merely has a border passes too.
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
constexpr std::uint32_t WS_BORDER = 0x00800000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
constexpr std::uint32_t WS_GROUP = 0x00020000u;
constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;  // same bit as WS_GROUP, top-level only
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;  // same bit as WS_TABSTOP, top-level only
constexpr std::uint32_t WS_EX_TRANSPARENT = 0x00000020u;
constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000u;
constexpr std::uint32_t DS_SETFONT = 0x40u;
constexpr std::uint32_t DS_MODALFRAME = 0x80u;
constexpr std::uint32_t DS_CENTER = 0x800u;

// Control styles.
constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr std::uint32_t BS_GROUPBOX = 0x7;
// Button types are numbers within this mask, not flags: BS_AUTOCHECKBOX (3) contains the bit of
// BS_DEFPUSHBUTTON (1). Mask first, then compare for equality.
constexpr std::uint32_t BS_TYPEMASK = 0xF;
constexpr std::uint32_t ES_MULTILINE = 0x4;
// The low style bits depend on the kind of window: 0x80 is also SS_NOPREFIX on a static and
// DS_MODALFRAME on a dialog.
constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;
constexpr std::uint32_t ES_READONLY = 0x800;
constexpr std::uint32_t SS_LEFT = 0x0;
constexpr std::uint32_t SS_BITMAP = 0xE;
constexpr std::uint32_t SS_TYPEMASK = 0x1F;
constexpr std::uint32_t SS_NOPREFIX = 0x80;

// Messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_REFLECT_BASE = 0xBC00;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
// Numbers from WM_USER up are private to a window class, so this one means enabling a button only
// when a toolbar receives it.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;

// Notification codes.
constexpr UINT BN_CLICKED = 0;
constexpr UINT EN_CHANGE = 0x0300;
// Wraps below zero to 0xFFFFFDF8. It needs all 32 bits, so it travels in NMHDR::code and would be
// cut short in a HIWORD.
constexpr UINT TTN_NEEDTEXTA = UINT(0u - 520u);
constexpr UINT TTN_NEEDTEXTW = UINT(0u - 530u);
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// System commands and menu flags.
constexpr UINT SC_SIZE = 0xF000;
// Win32 keeps the low four bits of a system command for itself; mask wParam with 0xFFF0 before
// comparing it with these.
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT MF_STRING = 0x0;
// MF_STRING, MF_BYCOMMAND and MF_ENABLED are all 0 and cannot be tested with &; an item is enabled
// when MF_GRAYED is absent.
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_SEPARATOR = 0x800;

// Colours, painting and metrics.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int CTLCOLOR_STATIC = 6;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

constexpr int MB_OK = 0x0;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_ICONQUESTION = 0x20;
// Contains the bit of MB_ICONQUESTION (0x20), so the icon has to be compared as the whole field
// type & 0xF0.
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int SW_SHOW = 5;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// Tooltip notification blocks.
struct NMHDR {
    HWND hwndFrom;
    std::uintptr_t idFrom;
    UINT code;
};
struct TOOLTIPTEXTA {
    // Must stay the first member: a WM_NOTIFY handler receives an NMHDR pointer and casts it to
    // this struct once the code matches.
    NMHDR hdr;
    char* lpszText;
    char szText[80];
    void* hinst;
    UINT uFlags;
    LPARAM lParam;
};
struct TOOLTIPTEXTW {
    NMHDR hdr;
    wchar_t* lpszText;
    // Counted in characters, terminator included. wchar_t is commonly four bytes outside Windows,
    // so a size in bytes must come from sizeof.
    wchar_t szText[80];
    void* hinst;
    UINT uFlags;
    LPARAM lParam;
};

struct RECT {
    int left, top, right, bottom;
};
#endif  // _WIN32
