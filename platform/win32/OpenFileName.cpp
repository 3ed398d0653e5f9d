// A CFileDialog's settings as the system's OPENFILENAMEW.
#include <vector>

#include "Backend.h"
#include "Win32Backend.h"

std::wstring AfxWin32Filter(const std::string& mfcFilter) {
    const std::vector<std::string> parts = AfxSplitFilter(mfcFilter);
    std::wstring filter;
    // Pairs up to the first empty one: "||" ends the list, as a lone description does.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() || parts[i + 1].empty()) break;
        filter += AfxWideFromUtf8(parts[i]);
        filter += L'\0';
        filter += AfxWideFromUtf8(parts[i + 1]);
        filter += L'\0';
    }
    if (!filter.empty()) filter += L'\0';
    return filter;
}

namespace {
// Options this backend does not carry out: hooks and templates of the caller's, and a
// multiple choice, whose answer has another form.
constexpr DWORD kUnsupportedFlags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE |
                                    OFN_ALLOWMULTISELECT | OFN_ENABLEINCLUDENOTIFY;
}  // namespace

AfxOpenFileRequest::AfxOpenFileRequest(const AfxOpenFileName& settings, const std::string& filter,
                                       const std::string& defExt, const std::string& fileName,
                                       HWND owner)
    : ofn{} {
    m_filter = AfxWin32Filter(filter);
    if (settings.lpstrTitle) m_title = AfxWideFromUtf8(settings.lpstrTitle);
    if (settings.lpstrInitialDir) m_initialDir = AfxWideFromUtf8(settings.lpstrInitialDir);
    m_defExt = AfxWideFromUtf8(!defExt.empty() && defExt[0] == '.' ? defExt.substr(1) : defExt);
    // The buffer starts with the suggested name and holds the longest answer the system gives.
    m_file = AfxWideFromUtf8(fileName);
    if (m_file.size() >= kPathChars) m_file.clear();
    m_file.resize(kPathChars, L'\0');

    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    ofn.nFilterIndex = m_filter.empty() ? 0 : 1;
    ofn.lpstrFile = m_file.data();
    ofn.nMaxFile = DWORD(kPathChars);
    ofn.lpstrInitialDir = m_initialDir.empty() ? nullptr : m_initialDir.c_str();
    ofn.lpstrTitle = m_title.empty() ? nullptr : m_title.c_str();
    ofn.lpstrDefExt = m_defExt.empty() ? nullptr : m_defExt.c_str();
    // The program's working folder stays where it was, whatever folder the user browses to.
    ofn.Flags = (DWORD(settings.Flags) & ~kUnsupportedFlags) | OFN_EXPLORER | OFN_NOCHANGEDIR;
}

std::string AfxOpenFileRequest::Path() const {
    const std::size_t end = m_file.find(L'\0');
    return AfxUtf8FromWide(m_file.substr(0, end));
}
