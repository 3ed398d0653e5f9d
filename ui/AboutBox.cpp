#include "AboutBox.h"

#include "HeaderDlg.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CAboutBox, CDialog)
END_MESSAGE_MAP()

CAboutBox::CAboutBox() : CDialog(IDD_ABOUTBOX, nullptr) {}

CAboutBox::~CAboutBox() = default;

void CAboutBox::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

// The main dialog's window-menu commands: the About entry (16, and 17 to 31 with it) opens the
// box, Check Header (32 to 47) shows the findings, everything else is the default processing.
void CHeaderDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == ID_SYSMENU_CHECK) {
        OnCheckHeader();
    } else if ((nID & 0xFFF0) == ID_SYSMENU_ABOUT) {
        CAboutBox dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}
