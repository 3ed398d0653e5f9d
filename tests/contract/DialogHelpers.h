// What the main dialog's suite needs beyond the driver, one small file per backend
// (DialogHelpersQt.cpp, DialogHelpersWin32.cpp): running a step from inside a modal loop, and
// finding the modal dialog that loop belongs to.
#pragma once

#include <functional>

#include "Afx.h"

// Runs fn once on the dialog's thread after about ms milliseconds, from whichever loop the
// thread runs then: a modal dialog's own loop included, which a test cannot otherwise reach
// while DoModal has not returned.
void RunLater(int ms, std::function<void()> fn);

// The modal dialog shown above owner (an About box, say), or null when none is up.
CWnd* ModalDialogAbove(CWnd& owner);
