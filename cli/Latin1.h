// Header bytes are Latin-1; the terminal and JSON speak UTF-8.
#pragma once

#include <cstdint>
#include <string>

struct Latin1Result {
    enum class Status { Ok, InvalidUtf8, OutsideLatin1 };
    Status status = Status::Ok;
    std::string bytes;            // the Latin-1 bytes when Ok
    std::uint32_t codePoint = 0;  // the offending character when OutsideLatin1
    std::size_t position = 0;     // byte offset in the input of the first problem
};

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF) to Latin-1.
Latin1Result Utf8ToLatin1(const std::string& utf8);
// Every byte is one character U+0000-U+00FF.
std::string Latin1ToUtf8(const std::string& latin1);
