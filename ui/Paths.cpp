#include "Paths.h"

#include <cstdint>

std::string FolderOfPath(const std::string& path, PathStyle style) {
    // On POSIX a backslash is an ordinary character of a file name.
    const std::size_t slash = path.find_last_of(style == PathStyle::Windows ? "\\/" : "/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Latin1DisplayName(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > utf8.size()) return utf8;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return utf8;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms are not UTF-8 either.
        static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length]) return utf8;
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}
