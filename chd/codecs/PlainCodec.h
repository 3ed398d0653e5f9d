// The general codecs behind MakeHunkCodec: one stream holds the whole hunk.
#pragma once

#include <cstdint>
#include <memory>

#include "Codec.h"
#include "StreamCoder.h"

std::unique_ptr<CHunkCodec> MakePlainCodec(std::uint32_t hunkBytes,
                                           std::unique_ptr<CStreamCoder> coder);
