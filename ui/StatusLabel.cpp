#include "StatusLabel.h"

BEGIN_MESSAGE_MAP(CStatusLabel, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

// System colours are read once: the label keeps them even if the desktop's change later.
CStatusLabel::CStatusLabel()
    : m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_hBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {
    LOGFONT lf{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONT), &lf);
    m_font.CreateFontIndirect(&lf);
}

CStatusLabel::~CStatusLabel() {
    m_font.DeleteObject();
    DeleteObject(m_hBrush);
}

CStatusLabel& CStatusLabel::SetTextColor(COLORREF crText) {
    m_crText = crText;
    RedrawWindow();
    return *this;
}

HBRUSH CStatusLabel::CtlColor(CDC* pDC, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SelectObject(&m_font);
        pDC->SetTextColor(m_crText);
        pDC->SetBkMode(TRANSPARENT);
    }
    return m_hBrush;
}
