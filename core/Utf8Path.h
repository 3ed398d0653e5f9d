// File names are UTF-8 everywhere in Vantor. On Windows a narrow name would be read in the
// ANSI code page (by fopen) or byte by byte (by std::filesystem::path): these helpers go
// through the wide name instead. Elsewhere they keep the bytes as they are.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

inline std::filesystem::path Utf8Path(const std::string& name) {
    return std::filesystem::u8path(name);
}

inline std::FILE* OpenUtf8File(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(Utf8Path(path).c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}
