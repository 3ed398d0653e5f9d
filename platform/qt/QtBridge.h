// Qt side of the platform for tests that drive the real widgets (vantor_platform_qt_testbridge).
// ui/ and app/ never include this, and the program does not link it.
#pragma once

#include <QStringList>

#include "Internal.h"

class QAction;

// The widget of control id in dialog, or null.
QWidget* AfxDlgItemWidget(const CWnd* dialog, int id);
// The toolbar action that sends command id, or null.
QAction* AfxToolBarAction(const CWnd* toolbar, UINT command);
// Asks the toolbar's owner for the tooltip of command id the way hovering does; empty when
// the owner supplies none.
QString AfxToolTipFor(const CWnd* toolbar, UINT command);
// The entries of the dialog's context (system) menu, as shown.
QStringList AfxSystemMenuTexts(const CWnd* dialog);
// Sends the command of the context-menu entry with this text, as choosing it does.
bool AfxChooseSystemMenuEntry(CWnd* dialog, const QString& text);
