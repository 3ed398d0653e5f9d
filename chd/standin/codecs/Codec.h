// Hunk codecs of the CHD format (stand-in declaration until the codec library is merged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class CodecStatus : std::uint8_t { Ok, Corrupt, Unsupported, Failed };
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
// Null for a tag this build does not know ('cdzl', 'cdlz', 'cdfl', 'cdzs', 'zlib', 'lzma',
// 'flac', 'zstd', 'huff' as big-endian four-character codes).
std::unique_ptr<CHunkCodec> MakeHunkCodec(std::uint32_t tag, std::uint32_t hunkBytes);
