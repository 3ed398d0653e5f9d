// The hunk codecs of CHD v5 files: one compressed hunk in, the hunk's bytes out, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class CodecStatus : std::uint8_t {
    Ok,
    Corrupt,      // the compressed bytes do not decode to exactly one hunk
    Unsupported,  // a hunk size this codec was not made for
    Failed,       // compression did not get smaller than the hunk, or the library gave up
};

// A codec keeps its library state and buffers from one hunk to the next: one object per
// thread. After anything but Ok, what was written to dest or out means nothing.
class CHunkCodec {
public:
    virtual ~CHunkCodec() = default;
    // src: one compressed hunk; dest: exactly hunkBytes bytes of the hunk's logical content
    // (for the CD codecs: frames of 2352 sector bytes + 96 subcode bytes).
    virtual CodecStatus Decompress(const std::uint8_t* src, std::size_t srcLen,
                                   std::uint8_t* dest, std::size_t hunkBytes) = 0;
    // Compresses one hunk of hunkBytes bytes; Failed when it does not get smaller than the hunk.
    virtual CodecStatus Compress(const std::uint8_t* src, std::size_t hunkBytes,
                                 std::vector<std::uint8_t>& out) = 0;
};

// Codec tags as the CHD header stores them: four characters read big-endian.
constexpr std::uint32_t CodecTag(char a, char b, char c, char d) {
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

namespace hunktag {
constexpr std::uint32_t kZlib = CodecTag('z', 'l', 'i', 'b');
constexpr std::uint32_t kLzma = CodecTag('l', 'z', 'm', 'a');
constexpr std::uint32_t kZstd = CodecTag('z', 's', 't', 'd');
constexpr std::uint32_t kCdZlib = CodecTag('c', 'd', 'z', 'l');
constexpr std::uint32_t kCdLzma = CodecTag('c', 'd', 'l', 'z');
constexpr std::uint32_t kCdFlac = CodecTag('c', 'd', 'f', 'l');
constexpr std::uint32_t kCdZstd = CodecTag('c', 'd', 'z', 's');
}  // namespace hunktag

// Largest hunk a codec is made for. Hunk sizes come from the file, and every codec keeps
// buffers of this order, so a hostile header cannot ask for gigabytes.
constexpr std::uint32_t kMaxHunkBytes = 16u * 1024 * 1024;

// Null for a tag this build does not know, or a hunk size the codec cannot work with
// (zero, above kMaxHunkBytes, or for the CD codecs not a whole number of frames).
std::unique_ptr<CHunkCodec> MakeHunkCodec(std::uint32_t tag, std::uint32_t hunkBytes);
