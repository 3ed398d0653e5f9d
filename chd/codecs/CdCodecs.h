// The CD codecs behind MakeHunkCodec. hunkBytes must be a positive multiple of the frame size.
#pragma once

#include <cstdint>
#include <memory>

#include "Codec.h"
#include "StreamCoder.h"

// cdzl, cdlz, cdzs: frames split into sector data and subcode, coded by the two streams.
std::unique_ptr<CHunkCodec> MakeCdCodec(std::uint32_t hunkBytes,
                                        std::unique_ptr<CStreamCoder> sectors,
                                        std::unique_ptr<CStreamCoder> subcode);
// cdfl: the sector data as 16-bit stereo FLAC, the subcode deflated.
std::unique_ptr<CHunkCodec> MakeCdFlacCodec(std::uint32_t hunkBytes);
