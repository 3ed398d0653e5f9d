// What CFileDialog is on every backend: its settings, the test responder, the name of the
// chosen file, and the filter string's parts.
#include "Backend.h"

namespace {
// Stores a file dialog's settings, takes the file's name from its path and cuts filter strings
// into parts. The responder is one global shared by all dialogs, and each SetResponder call
// replaces it.
CFileDialog::Responder g_fileResponder;
}

void CFileDialog::SetResponder(Responder responder) {
    g_fileResponder = std::move(responder);
}

const CFileDialog::Responder& AfxFileDialogResponder() {
    return g_fileResponder;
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
#ifdef _WIN32
    const char* separators = "\\/";
#else
    const char* separators = "/";
#endif
    const std::size_t slash = m_strPathName.find_last_of(separators);
    // "/tmp/a.txt" gives "a.txt"; a path that ends in a separator gives an empty name.
    return slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
}

std::vector<std::string> AfxSplitFilter(const std::string& mfcFilter) {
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
    // "Text|*.txt||" gives "Text", "*.txt" and one empty part, pushed by the second closing bar.
    if (!current.empty()) parts.push_back(current);
    return parts;
}
