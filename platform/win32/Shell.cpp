// Text between the program (UTF-8, Latin-1 fields) and the system (UTF-16), and the browser.
#include "Win32Backend.h"
// Needs <windows.h> first, which the line above brings in.
#include <shellapi.h>

#include "TextCodec.h"

std::wstring AfxWideFromUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    // Invalid sequences become U+FFFD rather than failing the whole text.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string AfxUtf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

std::wstring AfxWideFromLatin1(const std::string& latin1) {
    return AfxWideFromUtf8(Latin1ToUtf8(latin1));
}

std::string AfxLatin1FromWide(const std::wstring& wide) {
    // A lone surrogate reaches the codec as U+FFFD and is shown as '?' like any other.
    return Utf8ToLatin1ForDisplay(AfxUtf8FromWide(wide));
}

bool AfxIsWebAddress(const std::string& url) {
    std::size_t hostStart = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix(scheme);
        if (url.size() < prefix.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < prefix.size() && same; ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            same = c == prefix[i];
        }
        if (same) hostStart = prefix.size();
    }
    if (hostStart == 0 || hostStart >= url.size()) return false;
    // The host comes first: "http:///x" or "http://?" names no host.
    const char first = url[hostStart];
    if (first == '/' || first == '?' || first == '#' || first == '@' || first == ':') return false;
    // Spaces, quotes and controls could split the text into more than one argument on the way
    // to the browser's command line; a proper address has them percent-encoded.
    for (char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}')
            return false;
    }
    return true;
}

BOOL AfxOpenUrl(const std::string& url) {
    // Anything but a web address could name a program or a document to start.
    if (!AfxIsWebAddress(url)) return FALSE;
    const std::wstring wide = AfxWideFromUtf8(url);
    // The shell may hand the address on through COM; the calling thread needs it set up.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
    return reinterpret_cast<INT_PTR>(result) > 32 ? TRUE : FALSE;
}
