/*
 * Builds sample boot headers by laying the signature, then the fields, over a padding-filled
 * block, so a later field overwrites whatever it overlaps.
 */
#include "SampleHeader.h"

#include <algorithm>

namespace testsupport {

// The buffer must hold offset + width bytes even when text is shorter.
void PutField(unsigned char* header, std::size_t offset, std::size_t width,
              const std::string& text, Padding padding) {
    const std::size_t n = std::min(width, text.size());
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), header + offset);
    std::fill(header + offset + n, header + offset + width, static_cast<unsigned char>(padding));
}

std::vector<unsigned char> SampleHeader(Padding padding, const std::vector<SampleField>& fields) {
    std::vector<unsigned char> h(kHeaderSize, static_cast<unsigned char>(padding));
    PutField(h.data(), 0, kSignature.size(), kSignature, padding);
    // A field running past the end is dropped whole, not cut: at 0x80, width 128 ends at 256 and
    // stays, 129 does not.
    for (const SampleField& f : fields)
        if (f.offset + f.width <= kHeaderSize) PutField(h.data(), f.offset, f.width, f.text, padding);
    return h;
}

std::string SampleHeaderString(Padding padding, const std::vector<SampleField>& fields) {
    const std::vector<unsigned char> h = SampleHeader(padding, fields);
    return std::string(h.begin(), h.end());
}

}  // namespace testsupport
