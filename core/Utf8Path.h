// File names are UTF-8 everywhere in Vantor. On Windows a narrow name would be read in the
// ANSI code page (by fopen) or byte by byte (by std::filesystem::path): these helpers go
// through the wide name instead. Elsewhere they keep the bytes as they are.
#pragma once

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

inline std::filesystem::path Utf8Path(const std::string& name) {
#ifdef _WIN32
    // A name that is not UTF-8 (a .cue written in Latin-1) would make u8path throw there: each
    // of its bytes is taken as the Latin-1 character it is.
    try {
        return std::filesystem::u8path(name);
    } catch (const std::exception&) {
        std::wstring wide;
        for (const unsigned char c : name) wide.push_back(wchar_t(c));
        return std::filesystem::path(wide);
    }
#else
    return std::filesystem::u8path(name);
#endif
}

inline std::FILE* OpenUtf8File(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(Utf8Path(path).c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}
