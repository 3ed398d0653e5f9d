// File-name arithmetic on the paths the file dialog hands back. Standard library only.
#pragma once

#include <string>

// How a system separates folders: '/' only, or '\\' and '/' both (Windows).
enum class PathStyle { Posix, Windows };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The folder of a chosen file with its trailing separator: "/data/game.cdi/game.cdi" ->
// "/data/game.cdi/", "C:\\images\\game.cdi" -> "C:\\images\\". The last separator wins;
// a name with none gives "".
std::string FolderOfPath(const std::string& path, PathStyle style = kNativePathStyle);
