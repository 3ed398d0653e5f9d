// What the main dialog's suite needs beyond the driver, one small file per backend
// (DialogHelpersQt.cpp, DialogHelpersWin32.cpp): running a step from inside a modal loop, and
// finding the modal dialog that loop belongs to.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Afx.h"

// Runs fn once on the dialog's thread after about ms milliseconds, from whichever loop the
// thread runs then: a modal dialog's own loop included, which a test cannot otherwise reach
// while DoModal has not returned.
void RunLater(int ms, std::function<void()> fn);

// The modal dialog shown above owner (an About box, say), or null when none is up.
CWnd* ModalDialogAbove(CWnd& owner);

// Whether the dialog's window is shown (a dialog made by Create hides when it ends).
bool WindowShown(CWnd& dlg);
// The user's click on the window's close box, as the window system delivers it.
void ClickCloseBox(CWnd& dlg);

// Makes the file impossible to open for writing for this process until the result is released;
// null where this process cannot be kept from writing it (root on Linux ignores permissions).
std::shared_ptr<void> MakeUnwritable(const std::string& path);
// Runs this suite's test (full name) again in a child process as an unprivileged user and returns
// its exit status; how it went is written to the child's output. -1 when that cannot be done.
int RunTestUnprivileged(const std::string& testName);
