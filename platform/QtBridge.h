// Qt side of the platform, for the platform itself and for tests that drive the real widgets.
// ui/ and app/ never include this.
#pragma once

#include <QWidget>

#include "Afx.h"

class QAction;

inline QWidget* AfxWidget(HWND hwnd) { return reinterpret_cast<QWidget*>(hwnd); }
inline HWND AfxHandle(QWidget* widget) { return reinterpret_cast<HWND>(widget); }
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
// Dialog base units for a font, as Windows computes them.
DialogBaseUnits AfxDialogBaseUnits(const QFont& font);
