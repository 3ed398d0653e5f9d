/*
 * Converts text between UTF-8 and Latin-1, whose byte values equal their code points. Both
 * conversions from UTF-8 walk the string with one strict decoder, advancing by the length it
 * returns. On malformed input one reports the position and the other hands back its input. The
 * opposite direction accepts every byte.
 */
#include "TextCodec.h"

namespace {

struct Decoded {
    enum class Kind { Char, Invalid } kind = Kind::Invalid;
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
};

// One character at utf8[i]: the shortest form only, no surrogates, nothing past U+10FFFF.
Decoded DecodeOne(const std::string& utf8, std::size_t i) {
    Decoded d;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0, min = 0;
    if (lead < 0x80) {
        d.kind = Decoded::Kind::Char;
        d.codePoint = lead;
        d.length = 1;
        return d;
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
        return d;  // 0x80-0xC1 cannot start a character; 0xF5-0xFF never occur
    }
    // Needs i < size, or the subtraction would wrap. A character cut off by the end of the string
    // stays Invalid, and no byte past the end is read.
    if (utf8.size() - i - 1 < extra) return d;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cont = static_cast<unsigned char>(utf8[i + k]);
        if (cont < 0x80 || cont > 0xBF) return d;
        cp = (cp << 6) | (cont & 0x3Fu);
    }
    // The lead byte alone does not exclude these: E0 80 80 passes the loop as 0, below min 0x800,
    // and F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return d;
    d.kind = Decoded::Kind::Char;
    d.codePoint = cp;
    d.length = extra + 1;
    return d;
}

}  // namespace

Latin1Result Utf8ToLatin1(const std::string& utf8) {
    Latin1Result result;
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        if (d.kind == Decoded::Kind::Invalid) {
            result.status = Latin1Result::Status::InvalidUtf8;
            result.position = i;
            // Drops what was converted so far, so a failure carries no partial text.
            result.bytes.clear();
            return result;
        }
        if (d.codePoint > 0xFF) {
            result.status = Latin1Result::Status::OutsideLatin1;
            result.codePoint = d.codePoint;
            result.position = i;
            result.bytes.clear();
            return result;
        }
        result.bytes.push_back(static_cast<char>(static_cast<unsigned char>(d.codePoint)));
        i += d.length;
    }
    return result;
}

std::string Utf8ToLatin1ForDisplay(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        // Returns the whole input unchanged, even when earlier characters were already converted.
        if (d.kind == Decoded::Kind::Invalid) return utf8;
        // A character past 0xFF becomes one '?', however many bytes it took.
        out +=
            d.codePoint <= 0xFF ? static_cast<char>(static_cast<unsigned char>(d.codePoint)) : '?';
        i += d.length;
    }
    return out;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // The top two bits go into the lead byte, the low six into the second: 0xE9 gives C3
            // A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}
