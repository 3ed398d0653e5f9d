#include "HeaderApp.h"

#include "BootHeader.h"
#include "HeaderDlg.h"

CHeaderApp::CHeaderApp() : CWinApp(nullptr) {}

CHeaderApp::~CHeaderApp() = default;

BOOL CHeaderApp::InitInstance() {
    // The store's one report ("Can't open file") is a message box over the dialog.
    g_header.SetReporter([](const std::string& message) { AfxMessageBox(message); });

    CHeaderDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
