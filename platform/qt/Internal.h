// What the files of the Qt backend share. Internal to the platform.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "Afx.h"

// An HWND is the QWidget* of the window.
inline QWidget* AfxWidget(HWND hwnd) {
    return reinterpret_cast<QWidget*>(hwnd);
}
inline HWND AfxHandle(QWidget* widget) {
    return reinterpret_cast<HWND>(widget);
}

// The controls of a dialog's widget in template order; ForgetControls drops the list.
std::vector<QWidget*>& ControlsOf(QWidget* dialog);
void ForgetControls(QWidget* dialog);

// Dialog base units for a font, as Windows computes them.
DialogBaseUnits AfxDialogBaseUnits(const QFont& font);

// What the GDI handles hold.
QColor AfxBrushColor(HBRUSH brush);
QFont AfxFontOf(HFONT font, const QFont& fallback);
QPixmap AfxIconPixmap(HICON icon);
// Icon id of the resource table, made once and kept for the process.
HICON LoadIconResource(UINT id);

// Field and label text is Latin-1: each byte is its own character; a character the user typed
// outside Latin-1 becomes '?', as the header's own codec shows it.
QString Latin1(const std::string& s);
std::string ToLatin1(const QString& s);

// A label's text without its mnemonic marks ("&Open" is "Open", "&&" is "&").
inline QString StripAmpersands(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The Qt name filters for an MFC filter string ("Images (*.a;*.b)|*.a;*.b|All (*.*)|*.*||").
std::vector<std::string> AfxQtNameFilters(const std::string& mfcFilter);
