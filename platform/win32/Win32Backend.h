// What the files of the Win32 backend share. Internal to the platform.
#pragma once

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
