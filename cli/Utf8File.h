// fopen for a UTF-8 name: on Windows the narrow fopen reads names in the ANSI code page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

inline std::FILE* OpenUtf8File(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(std::filesystem::u8path(path).c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}
