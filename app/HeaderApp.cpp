#include "HeaderApp.h"

#include <filesystem>
#include <system_error>

#include "BootHeader.h"
#include "ChdFormat.h"
#include "CommandLine.h"
#include "HeaderDlg.h"

CHeaderApp::CHeaderApp() : CWinApp(nullptr) {}

CHeaderApp::~CHeaderApp() = default;

BOOL CHeaderApp::InitInstance() {
    // The store's one report ("Can't open file") is a message box over the dialog.
    g_header.SetReporter([](const std::string& message) { AfxMessageBox(message); });
    // The containers the program links, before anything is opened.
    g_containerFormats = {&ChdFormat()};

    CHeaderDlg dlg;
    // "vantor FILE" opens FILE as Open would; a relative name is taken from the current folder.
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).u8string();
    dlg.OpenOnStart(ImageFromCommandLine(m_arguments, here));
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
