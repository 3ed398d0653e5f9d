// CFileDialog on the system's Open and Save As dialogs.
#include "Marshal.h"
#include "Win32Backend.h"
// Needs <windows.h> first, which the line above brings in.
#include <commdlg.h>

namespace {
CFileDialog::Responder g_fileResponder;
}

void CFileDialog::SetResponder(Responder responder) {
    g_fileResponder = std::move(responder);
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName,
                         std::uint32_t flags, const char* filter, CWnd*)
    : m_bOpenFileDialog(openFileDialog) {
    m_ofn.Flags = flags;
    if (defExt) m_strDefExt = defExt;
    if (fileName) m_strPathName = fileName;
    if (filter) m_strFilter = filter;
}

std::string CFileDialog::GetFileName() const {
    const std::size_t slash = m_strPathName.find_last_of("\\/");
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

std::intptr_t CFileDialog::DoModal() {
    if (g_fileResponder) return g_fileResponder(*this);
    return AfxOnGui([&]() -> std::intptr_t {
        AfxOpenFileRequest request(m_ofn, m_strFilter, m_strDefExt, m_strPathName,
                                   AfxOwnerWindow());
        const BOOL chosen =
            m_bOpenFileDialog ? GetOpenFileNameW(&request.ofn) : GetSaveFileNameW(&request.ofn);
        // Cancelled, or failed (CommDlgExtendedError tells which): nothing was chosen.
        if (!chosen) return IDCANCEL;
        m_strPathName = request.Path();
        return IDOK;
    });
}
