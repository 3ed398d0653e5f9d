// TEMPORARY until the shared split lands
#include <cstring>
#include "Afx.h"
#include "Backend.h"
namespace {
// Holds the platform's shared behaviour: resource look-ups, message dispatch, menu items, dialog
// basics and the application pointer. A message enters at WindowProc, which tries the handler
// tables through OnWndMsg and falls back to DefWindowProc; a handler reaches that fallback through
// Default. A dialog's OK and Cancel arrive by the same route. The look-ups read g_resources, so
// AfxSetResources has to come first, or they find nothing.
const ResourceTable* g_resources = nullptr;
}

void AfxSetResources(const ResourceTable* table) { g_resources = table; }
const ResourceTable* AfxGetResources() { return g_resources; }

const DialogTemplate* AfxFindDialogTemplate(int id) {
    if (!g_resources) return nullptr;
    for (std::size_t i = 0; i < g_resources->dialogCount; ++i)
        if (g_resources->dialogs[i]->id == id) return g_resources->dialogs[i];
    return nullptr;
}

const ToolBarTemplate* AfxFindToolBar(int id) {
    if (!g_resources) return nullptr;
    for (std::size_t i = 0; i < g_resources->toolbarCount; ++i)
        if (g_resources->toolbars[i]->id == id) return g_resources->toolbars[i];
    return nullptr;
}

const ImageResource* AfxFindImage(int id) {
    if (!g_resources) return nullptr;
    for (std::size_t i = 0; i < g_resources->imageCount; ++i)
        if (g_resources->images[i].id == id) return &g_resources->images[i];
    return nullptr;
}

int AfxLoadString(unsigned id, char* buffer, int max) {
    if (max <= 0) return 0;
    buffer[0] = 0;
    if (!g_resources) return 0;
    for (std::size_t i = 0; i < g_resources->stringCount; ++i) {
        if (g_resources->strings[i].id != id) continue;
        const char* text = g_resources->strings[i].text;
        int n = 0;
        // Stops one short of max to leave room for the NUL: with max 4 and "Hello" it copies
        // "Hel", ends it at index 3 and returns 3.
        for (; n < max - 1 && text[n]; ++n) buffer[n] = text[n];
        buffer[n] = 0;
        return n;
    }
    return 0;
}


const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT code = 0;
    UINT id = 0;
    // Only these two messages are matched by code and identifier as well; for others the message
    // number alone decides.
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
            if (routed && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
            // A stack, because a handler may cause another message to this same window; once the
            // inner one is popped, Default sees the outer one again.
            m_current.push_back({message, wParam, lParam});
            struct Pop {
                std::vector<Msg>& v;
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
    if (m_current.empty()) return 0;
    // Copied, so that it stays valid if m_current grows during the call.
    const Msg m = m_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}


void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnPaint() { Default(); }
void CWnd::OnDestroy() { Default(); }


void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // Data exchange runs more than once, at initialisation and again on OK; a control that already
    // has its window is left alone.
    if (!control.m_hWnd) control.SubclassDlgItem(UINT(id), pDX->m_pDlgWnd);
}

// ---- Menus ----------------------------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
    m_items.push_back({flags, id, text ? text : ""});
    AfxMenuAppended(*this, m_items.back());
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    for (Item& item : m_items) {
        if (item.id != id || (item.flags & MF_SEPARATOR)) continue;
        const UINT old = item.flags & MF_GRAYED;
        // Replaces only the grey bit and keeps the item's other flags. The caller gets the former
        // grey bit, or UINT(-1) when no item matches.
        item.flags = (item.flags & ~MF_GRAYED) | (enable & MF_GRAYED);
        AfxMenuItemEnabled(*this, id, item.flags);
        return old;
    }
    return UINT(-1);
}


// Adding half the divisor rounds to the nearest pixel for positive sizes: 7 units at cx 6 give (42
// + 2) / 4 = 11.
int DialogBaseUnits::X(int dlu) const { return (dlu * cx + 2) / 4; }
int DialogBaseUnits::Y(int dlu) const { return (dlu * cy + 4) / 8; }


BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}


BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// One DoDataExchange serves both directions; the flag in dx tells it whether to save from the
// controls or to fill them.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::OnOK() {
    // Saves before the dialog ends, while the controls can still be read; OnCancel skips this
    // step.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }


namespace {
// Null before any constructor runs, so a CWinApp that is itself a global can register here safely.
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp(const char* appName) {
    g_pApp = this;
    if (appName) m_strAppName = appName;
}

CWinApp::~CWinApp() {
    // Clears the pointer only if it is still this object's, so destroying an older application
    // object leaves a newer one registered.
    if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }



CWinApp* AfxGetApp() { return g_pApp; }
CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

