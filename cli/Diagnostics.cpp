/*
 * Turns text into a single line by escaping its control bytes, and prints errors in that form
 * after the program's name.
 */
#include "Diagnostics.h"

#include <ostream>

std::string OneLineText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up pass through whole instead of comparing as negative
        // and being escaped.
        const auto u = static_cast<unsigned char>(ch);
        if (u == '\n') line += "\\n";
        else if (u == '\r') line += "\\r";
        else if (u == '\t') line += "\\t";
        else if (u < 0x20 || u == 0x7F) line += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
        else line += ch;
    }
    return line;
}

void Fail(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << OneLineText(message) << '\n';
}
