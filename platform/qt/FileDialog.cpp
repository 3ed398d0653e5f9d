// The file-open dialog: QFileDialog, or the responder tests install.
#include <QApplication>
#include <QFileDialog>

#include "Backend.h"
#include "Internal.h"
#include "Marshal.h"

// Runs the file dialog and leaves the chosen path in m_strPathName. DoModal lets an installed
// responder answer in place of a real dialog; otherwise it sets up a QFileDialog on the GUI
// thread, with the filters translated here. The filter parts come in pairs of description and
// patterns: "Text (*.txt)" with "*.txt;*.*" becomes "Text (*.txt *)".
std::vector<std::string> AfxQtNameFilters(const std::string& mfcFilter) {
    const std::vector<std::string> parts = AfxSplitFilter(mfcFilter);
    std::vector<std::string> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        if (description.empty()) break;
        // A pattern list already in the description is dropped, since the translated one is
        // appended below.
        const std::size_t paren = description.rfind(" (");
        if (paren != std::string::npos && description.back() == ')') description.erase(paren);
        std::string patterns;
        std::string pattern;
        // The added semicolon makes the loop store the last pattern too.
        const std::string list = parts[i + 1] + ";";
        for (char ch : list) {
            if (ch != ';') {
                pattern += ch;
                continue;
            }
            // To Qt "*.*" demands a dot in the name; "*" also matches files without an extension.
            if (pattern == "*.*") pattern = "*";
            if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
            pattern.clear();
        }
        filters.push_back(description + " (" + patterns + ")");
    }
    return filters;
}

std::intptr_t CFileDialog::DoModal() {
    if (const Responder& responder = AfxFileDialogResponder()) return responder(*this);
    return AfxOnGui([&]() -> std::intptr_t {
        CWnd* main = AfxGetMainWnd();
        // An open modal dialog must be the owner, or the file dialog could end up behind it.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner && main && main->m_hWnd) owner = AfxWidget(main->m_hWnd);
        QFileDialog dialog(
            owner, QString::fromLatin1(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : ""),
            QString::fromLocal8Bit(m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : ""));
        dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        if (m_ofn.Flags & OFN_FILEMUSTEXIST) dialog.setFileMode(QFileDialog::ExistingFile);
        QStringList filters;
        for (const std::string& f : AfxQtNameFilters(m_strFilter))
            filters << QString::fromLatin1(f.c_str());
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        // On cancel m_strPathName keeps its former value.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
        m_strPathName = dialog.selectedFiles().first().toLocal8Bit().toStdString();
        return IDOK;
    });
}
