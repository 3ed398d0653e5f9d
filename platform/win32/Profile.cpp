// The profile: %APPDATA%\<program>.ini, read and written through the system's INI calls.
#include <vector>

#include "Win32Backend.h"
// Needs <windows.h> first, which the line above brings in.
#include <shlobj.h>

std::string AfxBaseNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string AfxAppDataFolder() {
    PWSTR known = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)) && known)
        folder = AfxUtf8FromWide(known);
    CoTaskMemFree(known);
    if (!folder.empty()) return folder;
    if (const wchar_t* variable = _wgetenv(L"APPDATA")) return AfxUtf8FromWide(variable);
    return {};
}

namespace {

// WritePrivateProfileStringW keeps a file's encoding and writes a new one in the ANSI code
// page, which loses every character outside it: a new file starts as UTF-16 instead.
bool EnsureUtf16File(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
    static const unsigned char kBom[] = {0xFF, 0xFE};
    DWORD written = 0;
    const bool ok = WriteFile(file, kBom, sizeof kBom, &written, nullptr) && written == sizeof kBom;
    CloseHandle(file);
    return ok;
}

// One value (entry given) or the NUL-separated names of a section's entries (entry null).
std::wstring ReadProfileText(const std::wstring& file, const wchar_t* section,
                             const wchar_t* entry) {
    std::vector<wchar_t> buffer(512);
    for (;;) {
        const DWORD n = GetPrivateProfileStringW(section, entry, L"", buffer.data(),
                                                 DWORD(buffer.size()), file.c_str());
        // Cut short, the call returns size - 1 (size - 2 for a list): try again with more room.
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 20))
            return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

bool HasLineBreak(const char* text) {
    for (; text && *text; ++text)
        if (*text == '\r' || *text == '\n') return true;
    return false;
}

}  // namespace

bool AfxReadProfile(const std::string& path, const char* section, const char* entry,
                    std::string& value) {
    if (path.empty() || !section || !entry) return false;
    const std::wstring file = AfxWideFromUtf8(path);
    const std::wstring wideSection = AfxWideFromUtf8(section);
    const std::wstring wideEntry = AfxWideFromUtf8(entry);
    std::wstring text = ReadProfileText(file, wideSection.c_str(), wideEntry.c_str());
    if (text.empty()) {
        // Empty or absent: the section's list of entries tells them apart.
        const std::wstring names = ReadProfileText(file, wideSection.c_str(), nullptr);
        bool present = false;
        for (std::size_t at = 0; at < names.size() && !present;) {
            const std::size_t end = names.find(L'\0', at);
            const std::wstring name = names.substr(at, end - at);
            present = lstrcmpiW(name.c_str(), wideEntry.c_str()) == 0;
            if (end == std::wstring::npos) break;
            at = end + 1;
        }
        if (!present) return false;
    }
    value = AfxUtf8FromWide(text);
    return true;
}

bool AfxWriteProfile(const std::string& path, const char* section, const char* entry,
                     const char* value) {
    if (path.empty() || !section || !entry || HasLineBreak(section) || HasLineBreak(entry) ||
        HasLineBreak(value))
        return false;
    const std::wstring file = AfxWideFromUtf8(path);
    if (!EnsureUtf16File(file)) return false;
    const std::wstring wideValue = value ? AfxWideFromUtf8(value) : std::wstring();
    return WritePrivateProfileStringW(AfxWideFromUtf8(section).c_str(),
                                      AfxWideFromUtf8(entry).c_str(),
                                      value ? wideValue.c_str() : nullptr, file.c_str()) != FALSE;
}

void CWinApp::SetNamesFromExecutable(const std::string& exePath) {
    const std::string base = AfxBaseNameOf(exePath);
    if (m_strAppName.empty()) m_strAppName = base;
    // Not the Windows folder, where a file name without a folder would land and which needs
    // administrator rights.
    const std::string folder = AfxAppDataFolder();
    m_strProfileName =
        folder.empty() || base.empty() ? std::string() : folder + "\\" + base + ".ini";
}

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) {
    std::string value;
    if (AfxReadProfile(m_strProfileName, section, entry, value)) return value;
    return defaultValue ? defaultValue : "";
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return AfxWriteProfile(m_strProfileName, section, entry, value) ? TRUE : FALSE;
}
