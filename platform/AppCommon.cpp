// The application object, reachable from everywhere as AfxGetApp().
#include "Afx.h"

namespace {
// Registers the most recently constructed CWinApp in g_pApp, which AfxGetApp and AfxGetMainWnd
// read; both return null while none is registered.
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp(const char* appName) {
    g_pApp = this;
    if (appName) m_strAppName = appName;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}
int CWinApp::ExitInstance() {
    return 0;
}

CWinApp* AfxGetApp() {
    return g_pApp;
}
CWnd* AfxGetMainWnd() {
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}
