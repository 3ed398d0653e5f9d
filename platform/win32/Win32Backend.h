// What the files of the Win32 backend share. Internal to the platform.
#pragma once

#include <cstddef>
#include <string>

#include "Afx.h"

// The module the dialogs and resources belong to.
HINSTANCE AfxInstance();

// Paths and other outside text are UTF-8 in the program and UTF-16 for the system.
std::wstring AfxWideFromUtf8(const std::string& utf8);
std::string AfxUtf8FromWide(const std::wstring& wide);
// Field and label text is Latin-1: each byte is its own code point; a character outside
// Latin-1 becomes '?'.
std::wstring AfxWideFromLatin1(const std::string& latin1);
std::string AfxLatin1FromWide(const std::wstring& wide);

// Images of the resource table (XPM) as system objects, made once and kept for the process.
// The light grey 192,192,192 of a toolbar strip is its see-through colour.
HBITMAP AfxBitmapFromImage(int id);
HICON AfxIconFromImage(int id);

// Places the dialog's tool bars at the top of its client area.
void AfxRepositionToolBars(HWND dialog);

// The window a box or dialog shown now belongs to: the main window, if it still exists.
HWND AfxOwnerWindow();
// The owner of a message or question box: the main window, or a modal dialog over it (the
// About box) when that is active. Dialog's thread only.
HWND AfxBoxOwner();
// A box's caption: the application's name.
std::wstring AfxBoxCaption();

// Binds wnd to hwnd, so that CWnd::FromHandle finds it; with subclass, the window's messages
// run through wnd's message table first. Dialog's thread only.
void AfxAttachWindow(CWnd* wnd, HWND hwnd, bool subclass);
// Undoes AfxAttachWindow (the window procedure goes back) and clears wnd->m_hWnd.
void AfxDetachWindow(CWnd* wnd);
// Forgets the window objects made on demand for windows that are gone or belong to dialog.
void AfxForgetTemporaries(HWND dialog);

// A dialog's end: its handlers run (and the workers are waited for where the dialog says so)
// while the controls exist; then what referred to its windows is forgotten.
void AfxDialogDestroying(CDialog* dialog);
void AfxDialogDestroyed(CDialog* dialog, HWND hwnd);

// ---- Pictures (Images.cpp) --------------------------------------------------------------------

struct XpmImage;
struct ImageResource;
// A 32-bpp top-down DIB section, premultiplied alpha ("None" is transparent black).
HBITMAP AfxBitmapFromXpm(const XpmImage& image);
// An icon with the picture as its colour and "None" as its mask.
HICON AfxIconFromXpm(const XpmImage& image);
// The w x h pictures of a strip, left to right, with transparent's pixels see-through.
HIMAGELIST AfxImageListFromXpm(const XpmImage& strip, int w, int h, COLORREF transparent);
// Image id as a tool bar's image list (light grey see-through), made once per size.
HIMAGELIST AfxImageListFromImage(int id, int w, int h);
// The same for one picture of the table (an id may have several sizes), made once each.
HBITMAP AfxBitmapOf(const ImageResource& image);
HIMAGELIST AfxImageListOf(const ImageResource& image, int w, int h);

// ---- Screen scale (Dpi.cpp) ------------------------------------------------------------------

// Per-monitor scale: 96 is 100 %. The window's own scale where the system tells it per window
// (Windows 10 1607 and later), else the screen's.
int AfxDpiOf(HWND hwnd);
// pixels at 96 dpi, at dpi.
int AfxScaleToDpi(int pixels, int dpi);
// Shows image id in a picture static, drawn for dpi; remembers the id for a later change of scale.
void AfxSetPicture(HWND picture, int imageId, int dpi);
// Gives tool bar bar its pictures for dpi (the template's size at 96), buttons kept.
bool AfxScaleToolBar(HWND bar, int imageId, int buttonWidth, int buttonHeight, int dpi);
// The window moved to a screen of another scale (WM_DPICHANGED): its tool bars and pictures are
// drawn again for dpi.
void AfxDpiChanged(HWND window, int dpi);

// ---- Tool bars (ToolBarControl.cpp) -----------------------------------------------------------

// A flat tool bar with tooltips along the top of parent.
HWND AfxCreateToolBarWindow(HWND parent, UINT id, bool visible, HINSTANCE instance);
// Replaces bar's buttons by the template's (a separator for command 0) with the pictures of
// the image of the same id; false when the picture is missing or broken.
bool AfxFillToolBar(HWND bar, const ToolBarTemplate& bar_template);
// Turns bar's tooltips on or off.
void AfxShowToolBarTips(HWND bar, bool show);

// ---- File-open dialog (OpenFileName.cpp) ------------------------------------------------------

// An MFC filter "desc|patterns|...||" as pairs, each text ended by NUL and the list by a second
// NUL; empty when there is no complete pair.
std::wstring AfxWin32Filter(const std::string& mfcFilter);

// A file dialog's settings (CFileDialog's members) in the system's form; ofn points into the
// object, which therefore neither copies nor moves.
class AfxOpenFileRequest {
public:
    static constexpr std::size_t kPathChars = 32768;  // the longest path the system takes
    AfxOpenFileRequest(const AfxOpenFileName& settings, const std::string& filter,
                       const std::string& defExt, const std::string& fileName, HWND owner);
    AfxOpenFileRequest(const AfxOpenFileRequest&) = delete;
    AfxOpenFileRequest& operator=(const AfxOpenFileRequest&) = delete;
    // The chosen path, UTF-8, once the dialog returned TRUE.
    std::string Path() const;
    OPENFILENAMEW ofn;

private:
    std::wstring m_filter, m_title, m_initialDir, m_defExt;
    std::wstring m_file;
};

// ---- Profile (Profile.cpp) -------------------------------------------------------------------

// "C:\\dir\\vantor.exe" -> "vantor": no folder (either separator), no extension.
std::string AfxBaseNameOf(const std::string& path);
// The user's roaming application-data folder, UTF-8; "" when the system names none.
std::string AfxAppDataFolder();
// Value entry of section in the INI file at path; false when it has none.
bool AfxReadProfile(const std::string& path, const char* section, const char* entry,
                    std::string& value);
// Writes (value null: removes) entry. A new file starts with a UTF-16 byte-order mark, so
// that the system keeps every character; a value with a line break is refused.
bool AfxWriteProfile(const std::string& path, const char* section, const char* entry,
                     const char* value);

// ---- Shell (Shell.cpp) -----------------------------------------------------------------------

// An http:// or https:// address with a host and only visible ASCII characters: the only kind
// the program hands to the shell.
bool AfxIsWebAddress(const std::string& url);
