// Message tables: how a message finds its handler, and the default processing behind them.
#include "Afx.h"

// Dispatches window messages through chained tables. WindowProc hands a message to OnWndMsg, which
// walks from the object's own table towards this root table, whose null base link ends the search;
// what no handler accepts goes to DefWindowProc. While a handler runs, its message sits on
// m_current, so that Default, and base handlers such as OnTimer, can pass it on to the default
// processing.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT code = 0;
    UINT id = 0;
    const bool routed = message == WM_COMMAND || message == WM_NOTIFY;
    if (message == WM_COMMAND) {
        id = LOWORD(wParam);
        code = HIWORD(wParam);
    } else if (message == WM_NOTIFY) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (!hdr) return FALSE;
        code = hdr->code;
        // Notifications are routed by the sending window's identifier (0 for a tooltip).
        CWnd* from = hdr->hwndFrom ? CWnd::FromHandle(hdr->hwndFrom) : nullptr;
        id = from ? UINT(from->GetDlgCtrlID()) : 0;
    }
    LRESULT dummy = 0;
    if (!result) result = &dummy;
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != message) continue;
            // Both ends of the range count: nID 100 with nLastID 102 takes 100, 101 and 102.
            if (routed && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
            m_current.push_back({message, wParam, lParam});
            struct Pop {
                std::vector<Msg>& v;
                // Runs whether the handler accepts, declines or throws, so a declined message is
                // off the stack before the next entry is tried.
                ~Pop() { v.pop_back(); }
            } pop{m_current};
            if (e->pfn(this, wParam, lParam, id, result)) return TRUE;
            // A notification handler that declined leaves it to later entries.
        }
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Outside any handler there is no message to pass on.
    if (m_current.empty()) return 0;
    const Msg m = m_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnDestroy() {
    Default();
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (!control.m_hWnd) control.SubclassDlgItem(UINT(id), pDX->m_pDlgWnd);
}

const CWnd CWnd::wndTop;
