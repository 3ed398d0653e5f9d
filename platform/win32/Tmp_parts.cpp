// TEMPORARY stand-ins until the helper's files land
#include "Win32Backend.h"
// Converts text between the program's strings and UTF-16, while the picture, tool bar, file
// dialog, profile and browser calls ask nothing of the system and at most set a member or return a
// ready answer.
std::wstring AfxWideFromUtf8(const std::string& s) {
    if (s.empty()) return {};
    // The explicit length keeps embedded NULs and leaves a terminator out of n.
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}
std::string AfxUtf8FromWide(const std::wstring& w) {
    if (w.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(std::size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}
std::wstring AfxWideFromLatin1(const std::string& s) {
    std::wstring w;
    // Without the cast a signed char would sign-extend: byte 0xE9 must give U+00E9, not U+FFE9.
    for (char c : s) w += wchar_t(static_cast<unsigned char>(c));
    return w;
}
std::string AfxLatin1FromWide(const std::wstring& w) {
    std::string s;
    // Units are tested singly, so a surrogate pair gives two '?'.
    for (wchar_t c : w) s += c < 256 ? char(c) : '?';
    return s;
}
HBITMAP AfxBitmapFromImage(int) { return nullptr; }
HICON AfxIconFromImage(int) { return nullptr; }
void AfxRepositionToolBars(HWND) {}
BOOL CToolBar::Create(CWnd*, std::uint32_t, UINT) { return FALSE; }
BOOL CToolBar::LoadToolBar(UINT) { return FALSE; }
void CToolBar::SetBarStyle(std::uint32_t s) { m_dwStyle = s; }
CFileDialog::CFileDialog(BOOL o, const char*, const char*, std::uint32_t, const char* f, CWnd*) : m_bOpenFileDialog(o) { if (f) m_strFilter = f; }
// Callers see a cancelled dialog, which matches the empty name from GetFileName.
std::intptr_t CFileDialog::DoModal() { return IDCANCEL; }
std::string CFileDialog::GetFileName() const { return {}; }
void CFileDialog::SetResponder(Responder) {}
void CWinApp::SetNamesFromExecutable(const std::string&) { m_strAppName = "vantor"; }
// A null default becomes "", because std::string cannot be built from a null pointer.
std::string CWinApp::GetProfileString(const char*, const char*, const char* d) { return d ? d : ""; }
BOOL CWinApp::WriteProfileString(const char*, const char*, const char*) { return FALSE; }
BOOL AfxOpenUrl(const std::string&) { return FALSE; }
