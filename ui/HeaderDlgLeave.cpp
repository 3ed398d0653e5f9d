// Leaving unsaved edits: closing the dialog or opening another image asks first.
#include "HeaderDlg.h"

bool CHeaderDlg::ConfirmLeavingEdits() {
    if (!HasUnsavedEdits()) return true;
    switch (AfxQuestionBox(SaveChangesQuestion(ShownName()), kSaveAnswer, kDontSaveAnswer)) {
        case IDYES: return SaveFields();
        case IDNO: return true;
        default: return false;
    }
}

void CHeaderDlg::OnCancel() {
    // Exit, Escape, the close box and the window menu's Close all end here. A close during a
    // load asks nothing: the search stops and the dialog goes at once.
    if (!Loading() && !ConfirmLeavingEdits()) return;
    CDialog::OnCancel();
}
