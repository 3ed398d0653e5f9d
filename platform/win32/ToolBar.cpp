// CToolBar on the common-controls tool bar. A click reaches the parent as WM_COMMAND with the
// button's command, and the tooltip asks the parent with TTN_NEEDTEXTW (idFrom: the command):
// both come from the control itself.
#include "Marshal.h"
#include "Win32Backend.h"

BOOL CToolBar::Create(CWnd* parent, std::uint32_t style, UINT id) {
    return AfxOnGui([&]() -> BOOL {
        if (!parent || !parent->m_hWnd || m_hWnd) return FALSE;
        HWND bar =
            AfxCreateToolBarWindow(parent->m_hWnd, id, (style & WS_VISIBLE) != 0, AfxInstance());
        if (!bar) return FALSE;
        // The bar bits (CBRS_*) are the low word; the window bits go to the window.
        m_dwStyle = style & 0xFFFF;
        AfxAttachWindow(this, bar, true);  // sets m_hWnd
        AfxShowToolBarTips(bar, (m_dwStyle & CBRS_TOOLTIPS) != 0);
        return TRUE;
    });
}

BOOL CToolBar::LoadToolBar(UINT id) {
    return AfxOnGui([&]() -> BOOL {
        const ToolBarTemplate* t = AfxFindToolBar(int(id));
        if (!m_hWnd || !t) return FALSE;
        return AfxFillToolBar(m_hWnd, *t) ? TRUE : FALSE;
    });
}

void CToolBar::SetBarStyle(std::uint32_t style) {
    AfxOnGui([&] {
        m_dwStyle = style;
        AfxShowToolBarTips(m_hWnd, (style & CBRS_TOOLTIPS) != 0);
    });
}
