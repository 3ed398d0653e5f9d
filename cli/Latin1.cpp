/*
 * Converts text between UTF-8 and Latin-1. The way in is strict: it stops at the first character
 * that is malformed or above 0xFF and reports the byte position where that character starts. The
 * way out cannot fail, since each byte is a code point of its own.
 */
#include "Latin1.h"

Latin1Result Utf8ToLatin1(const std::string& utf8) {
    Latin1Result result;
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        std::uint32_t min = 0;
        // The lead byte settles how many bytes follow and the smallest code point that length may
        // carry.
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            extra = 1;
            min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            extra = 2;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07u;
            extra = 3;
            min = 0x10000;
        } else {
            // 0x80-0xC1 cannot start a character; 0xF5-0xFF never occur.
            result.status = Latin1Result::Status::InvalidUtf8;
            result.position = i;
            return result;
        }
        // Checked before the loop below, which would otherwise read past the end of a text cut off
        // inside a character.
        if (n - i - 1 < extra) {
            result.status = Latin1Result::Status::InvalidUtf8;
            result.position = i;
            return result;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + k]);
            if (cont < 0x80 || cont > 0xBF) {
                result.status = Latin1Result::Status::InvalidUtf8;
                result.position = i;
                return result;
            }
            // Each following byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (cont & 0x3Fu);
        }
        // Refuses overlong forms, surrogates and values past Unicode's end. E0 80 80 decodes to 0,
        // below the 0x800 that three bytes must reach.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            result.status = Latin1Result::Status::InvalidUtf8;
            result.position = i;
            return result;
        }
        if (cp > 0xFF) {
            result.status = Latin1Result::Status::OutsideLatin1;
            result.codePoint = cp;
            result.position = i;
            return result;
        }
        result.bytes.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
        i += extra + 1;
    }
    return result;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Gives C2 for bytes 80 to BF and C3 for C0 to FF, so two bytes are always enough.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}
