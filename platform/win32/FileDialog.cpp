// CFileDialog on the system's Open and Save As dialogs.
#include "Backend.h"
#include "Marshal.h"
#include "Win32Backend.h"
// Needs <windows.h> first, which the lines above bring in.
#include <commdlg.h>

std::intptr_t CFileDialog::DoModal() {
    if (const Responder& responder = AfxFileDialogResponder()) return responder(*this);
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
