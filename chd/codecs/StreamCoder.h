// One compressed stream inside a hunk. The general codecs are one stream; the CD codecs put
// the sector data and the subcode in two streams of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Codec.h"

class CStreamCoder {
public:
    virtual ~CStreamCoder() = default;
    // Appends src compressed to out; Failed unless the compressed stream is shorter than limit.
    virtual CodecStatus Encode(const std::uint8_t* src, std::size_t srcLen, std::size_t limit,
                               std::vector<std::uint8_t>& out) = 0;
    // Fills dest[0, destLen) from src[0, srcLen); Corrupt unless exactly destLen bytes come out.
    virtual CodecStatus Decode(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                               std::size_t destLen) = 0;
};

// Raw deflate (no zlib header), best compression.
std::unique_ptr<CStreamCoder> MakeDeflateCoder();
// Raw LZMA1 without end marker, its properties derived from the size of the data it codes.
std::unique_ptr<CStreamCoder> MakeLzmaCoder(std::uint32_t streamBytes);
// The dictionary size both sides use for streamBytes of data: what MAME's LZMA SDK makes of
// level 8 or 9 with streamBytes as its "reduce size".
std::uint32_t LzmaDictionarySize(std::uint32_t streamBytes);
// One Zstandard frame, highest level.
std::unique_ptr<CStreamCoder> MakeZstdCoder();
