#include "Paths.h"

std::string FolderOfPath(const std::string& path, PathStyle style) {
    // On POSIX a backslash is an ordinary character of a file name.
    const std::size_t slash = path.find_last_of(style == PathStyle::Windows ? "\\/" : "/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
