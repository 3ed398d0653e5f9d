// Header text is Latin-1 (each byte one character U+0000-U+00FF); everything outside the header
// (terminals, JSON, file names, the toolkits) speaks UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Latin1Result {
    enum class Status {
        Ok,
        InvalidUtf8,    // a malformed or overlong sequence, a surrogate, or past U+10FFFF
        OutsideLatin1,  // a well-formed character past U+00FF
    };
    Status status = Status::Ok;
    std::string bytes;            // the Latin-1 bytes when Ok
    std::uint32_t codePoint = 0;  // the offending character when OutsideLatin1
    std::size_t position = 0;     // byte offset in the input of the first problem
};

// Strict UTF-8 to Latin-1: stops at the first character it cannot convert and says why.
Latin1Result Utf8ToLatin1(const std::string& utf8);

// For text that is only shown: each character past U+00FF becomes '?'. Input that is not
// UTF-8 at all is taken to be Latin-1 already and comes back as it is.
std::string Utf8ToLatin1ForDisplay(const std::string& utf8);

// Every byte is one character U+0000-U+00FF.
std::string Latin1ToUtf8(const std::string& latin1);
