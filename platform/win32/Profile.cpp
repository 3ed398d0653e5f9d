// The profile: %APPDATA%\<program>.ini, read and written through the system's INI calls, and
// only when it is a regular file (or absent, for a write). The INI calls edit the file in
// place, so a regular file is never replaced by another.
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

// A regular file on a disk, at the end of any link: the kind is taken from an open handle, and
// opening for attributes alone never blocks (a pipe without a free instance fails at once). A
// pipe, a console, a device such as NUL or a folder is not one.
bool IsRegularFile(const std::wstring& file) {
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    return regular;
}

// Absent, or a regular file (a link to one included): the system's INI call may write there.
// A link to nowhere, a folder, a pipe or a device is refused and left as it is.
bool MayWrite(const std::wstring& file) {
    // Not followed: a link to nowhere has attributes of its own.
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    return IsRegularFile(file);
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
    // Anything but a regular file is read as absent, without being opened for reading.
    if (!IsRegularFile(file)) return false;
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
    if (!MayWrite(file) || !EnsureUtf16File(file)) return false;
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
