// The LZMA dictionary a CHD reader must assume, since the file does not store it.
#include <gtest/gtest.h>

#include "StreamCoder.h"

namespace {

// Pins the dictionary size worked out from the stream length. Reader and writer must agree on it,
// so a changed result here means a change in how existing streams are decoded.
struct DictionaryCase {
    const char* name;
    std::uint32_t streamBytes;
    std::uint32_t dictionary;
};

class LzmaDictionary : public ::testing::TestWithParam<DictionaryCase> {};

TEST_P(LzmaDictionary, FollowsTheSizeOfTheData) {
    EXPECT_EQ(LzmaDictionarySize(GetParam().streamBytes), GetParam().dictionary);
}

// Sizes round up to the next power of two or three times one: 8 * 2352 = 18816 is above 16384, so
// it gets 24576. The last case stops at 64 MiB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LzmaDictionary,
    ::testing::Values(DictionaryCase{"Tiny", 1, 4096},
                      DictionaryCase{"ExactlyFourKiB", 4096, 4096},
                      DictionaryCase{"JustAboveFourKiB", 4097, 6144},
                      DictionaryCase{"CdSectorsOf8Frames", 8 * 2352, 24576},
                      DictionaryCase{"CdHunkOf8Frames", 8 * 2448, 24576},
                      DictionaryCase{"CdSectorsOf32Frames", 32 * 2352, 98304},
                      DictionaryCase{"HardDiskHunk", 4096 * 8, 32768},
                      DictionaryCase{"LevelCap", 1u << 27, 1u << 26}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
