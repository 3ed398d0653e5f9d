// The one builder of sample boot headers for the tests. Every builder states its padding: the
// store writes text fields padded with spaces, while images in the wild also carry zeros.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

inline const std::string kSignature = "SEGA SEGAKATANA SEGA ENTERPRISES";
constexpr std::size_t kHeaderSize = 256;

enum class Padding : unsigned char { Zeros = 0x00, Spaces = 0x20 };

struct SampleField {
    std::size_t offset;
    std::size_t width;
    std::string text;  // cut to width, padded to width
};

// Writes text into [offset, offset + width) of header, the rest of the width padding.
void PutField(unsigned char* header, std::size_t offset, std::size_t width,
              const std::string& text, Padding padding);

// 256 bytes: the signature, then the fields in order; every byte no field covers is padding.
std::vector<unsigned char> SampleHeader(Padding padding, const std::vector<SampleField>& fields = {});

// The same as a string of bytes, for tests that build images as strings.
std::string SampleHeaderString(Padding padding, const std::vector<SampleField>& fields = {});

}  // namespace testsupport
