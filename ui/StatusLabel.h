// The status line: static text in its own colour and font on the dialog's face colour.
#pragma once

#include "Afx.h"

class CStatusLabel : public CStatic {
public:
    CStatusLabel();
    ~CStatusLabel() override;

    // Sets the text colour and repaints at once.
    CStatusLabel& SetTextColor(COLORREF crText);
    COLORREF GetTextColor() const { return m_crText; }

    // Colours for the control's own paint (the reflected control-colour message).
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

protected:
    COLORREF m_crText;
    HBRUSH m_hBrush;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};
