// The file-open dialog: QFileDialog, or the responder tests install.
#include <QApplication>
#include <QFileDialog>

#include "Internal.h"
#include "Marshal.h"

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
    const std::size_t slash = m_strPathName.find_last_of('/');
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

std::vector<std::string> AfxQtNameFilters(const std::string& mfcFilter) {
    std::vector<std::string> parts;
    std::string current;
    for (char ch : mfcFilter) {
        if (ch == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) parts.push_back(current);
    std::vector<std::string> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        if (description.empty()) break;
        const std::size_t paren = description.rfind(" (");
        if (paren != std::string::npos && description.back() == ')') description.erase(paren);
        std::string patterns;
        std::string pattern;
        const std::string list = parts[i + 1] + ";";
        for (char ch : list) {
            if (ch != ';') {
                pattern += ch;
                continue;
            }
            if (pattern == "*.*") pattern = "*";
            if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
            pattern.clear();
        }
        filters.push_back(description + " (" + patterns + ")");
    }
    return filters;
}

std::intptr_t CFileDialog::DoModal() {
    if (g_fileResponder) return g_fileResponder(*this);
    return AfxOnGui([&]() -> std::intptr_t {
        CWnd* main = AfxGetMainWnd();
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
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
        m_strPathName = dialog.selectedFiles().first().toLocal8Bit().toStdString();
        return IDOK;
    });
}
