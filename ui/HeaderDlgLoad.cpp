// What the main dialog opens: the image chosen in Open, dropped on the dialog or named on the
// command line, each loaded in the background the same way; and how a load's end shows.
#include <filesystem>

#include "HeaderDlg.h"
#include "Utf8Path.h"
#include "resource.h"

void CHeaderDlg::EnableCommands(BOOL enable) {
    GetDlgItem(IDC_OPEN)->EnableWindow(enable);
    GetDlgItem(IDC_SAVE)->EnableWindow(enable);
    GetDlgItem(IDC_UNDO)->EnableWindow(enable);
    m_wndToolBar.SendMessage(TB_ENABLEBUTTON, ID_FILE_OPEN_IMAGE, enable);
    m_wndToolBar.SendMessage(TB_ENABLEBUTTON, ID_FILE_SAVE_HEADER, enable);
    m_wndToolBar.SendMessage(TB_ENABLEBUTTON, ID_EDIT_UNDO_HEADER, enable);
}

void CHeaderDlg::OnOpen() {
    if (Loading() || !ConfirmLeavingEdits()) return;
    CWinApp* pApp = AfxGetApp();
    const std::string strDefDir = pApp ? pApp->GetProfileString("VANTOR", "DEFDIR") : std::string();

    CFileDialog dlg(TRUE, nullptr, nullptr,
                    OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, kImageFilter);
    dlg.m_ofn.lpstrTitle = "Open Image";
    dlg.m_ofn.lpstrInitialDir = strDefDir.c_str();
    const std::intptr_t result = dlg.DoModal();
    SetFocus();
    if (result != IDOK) return;
    StartLoad(dlg.GetPathName());
}

bool CHeaderDlg::StartLoad(const std::string& path) {
    if (Loading()) return false;
    g_strImagePath = path;
    if (CWinApp* pApp = AfxGetApp())
        pApp->WriteProfileString("VANTOR", "DEFDIR", FolderOfPath(g_strImagePath).c_str());

    // Open goes grey before the worker exists, so a second activation cannot start a second
    // load; a drop is refused until it ends.
    GetDlgItem(IDC_OPEN)->EnableWindow(FALSE);
    m_wndToolBar.SendMessage(TB_ENABLEBUTTON, ID_FILE_OPEN_IMAGE, FALSE);
    DragAcceptFiles(FALSE);
    m_load.Begin(path);
    if (AfxBeginThread(LoadHeaderThread, &m_load)) return true;
    m_load.Abandon();
    GetDlgItem(IDC_OPEN)->EnableWindow(TRUE);
    m_wndToolBar.SendMessage(TB_ENABLEBUTTON, ID_FILE_OPEN_IMAGE, TRUE);
    DragAcceptFiles(TRUE);
    return false;
}

void CHeaderDlg::LoadEnded(LocateOutcome outcome, bool readOnly, const std::string& trackName,
                           bool container) {
    // A load that failed half-way or was cancelled leaves the image before it open and shown;
    // one that could not open its file leaves none.
    const bool opened = outcome == LocateOutcome::Located || outcome == LocateOutcome::NotLocated;
    if (opened) {
        m_strShownName = DisplayNameOf(g_strImagePath);
        m_bReadOnly = readOnly;
        m_bContainer = container;
    } else if (outcome == LocateOutcome::OpenFailed) {
        m_strShownName.clear();
        m_bReadOnly = false;
        m_bContainer = false;
    }
    // A disc set names the track it opened.
    std::string status;
    if (outcome == LocateOutcome::NotLocated)
        status = NoHeaderStatus(m_strShownName);
    else if (outcome == LocateOutcome::Located && readOnly)
        status =
            trackName.empty() ? std::string(kReadOnlyStatus) : trackName + " - " + kReadOnlyStatus;
    else if (outcome == LocateOutcome::Located)
        status = trackName;
    SetDlgItemText(IDC_STATUS, status);
    SetWindowText(TitleFor(m_strShownName));
    EnableCommands(TRUE);
    DragAcceptFiles(TRUE);
    FillFields();
}

void CHeaderDlg::OnDropFiles(const std::vector<std::string>& paths) {
    // A running load is never disturbed; of several files the first opens; a folder or
    // anything else that is not a file is passed over without a word.
    if (Loading() || paths.empty()) return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(Utf8Path(paths.front()), error)) return;
    if (!ConfirmLeavingEdits()) return;
    StartLoad(paths.front());
}
