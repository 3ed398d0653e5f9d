// The hunk map coding on its own: chdman's maps decode (their CRC checks the result), and
// what we encode decodes to the same entries.
#include <gtest/gtest.h>

#include <array>

#include "ChdBits.h"
#include "ChdHeader.h"
#include "ChdMap.h"
#include "ChdTestSets.h"

using namespace chdtest;

namespace {

// Runs hunk maps through the decoder and the encoder. One test finds chdman's own map through the
// parsed header, decodes it, encodes the entries again and decodes the result, so the decoder is
// checked against chdman first and the encoder then against the decoder. The others need no
// chdman: entry lists built here make the same round trip, and the Huffman coder is driven
// directly through a bit stream.
struct MapCase {
    const char* name;
    const char* codec;
    unsigned hunkFrames;
    unsigned zeroRun;  // zero sectors in the data track: copies of one hunk
};

const MapCase kMapCases[] = {
    {"default_8", "default", 8, 0}, {"default_2_copies", "default", 2, 24},
    {"cdzl_8_copies", "cdzl", 8, 32}, {"cdlz_cdzl_4", "cdlz,cdzl", 4, 0},
};

class ChdMapOfChdman : public ::testing::TestWithParam<MapCase> {};

TEST_P(ChdMapOfChdman, DecodesAndEncodesBackToTheSameEntries) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    const MapCase& c = GetParam();
    vt::TempDir dir;
    const DiscSet set = MakeGdi(dir.Path(), 40 + c.zeroRun, 1);
    const std::string chd = dir.File("disc.chd");
    ASSERT_TRUE(Pack(set, chd, c.codec, c.hunkFrames));
    const Bytes file = Load(chd);
    ChdHeader h;
    ASSERT_EQ(ParseChdHeader(file.data(), file.size(), std::int64_t(file.size()), h).status, ContainerStatus::Ok);
    ASSERT_TRUE(h.Compressed());
    const std::uint64_t mapSize = CompressedMapSize(file.data() + h.mapOffset);
    // The size comes from the map itself, so it is checked against the file before the decoder and
    // the loop below use it to address bytes.
    ASSERT_LE(h.mapOffset + mapSize, file.size());
    std::vector<ChdHunk> hunks;
    const ChdMapResult r = DecodeCompressedMap(file.data() + h.mapOffset, std::size_t(mapSize),
                                               h.HunkCount(), h.hunkBytes, h.unitBytes, hunks);
    ASSERT_EQ(r.status, ContainerStatus::Ok) << r.message;
    std::size_t copies = 0;
    for (const ChdHunk& e : hunks) {
        // A copy's offset is the index of another hunk, while a stored hunk's is a byte position
        // in the file, hence the two different bounds.
        if (e.type == ChdHunk::kSelf) {
            ++copies;
            EXPECT_LT(e.offset, hunks.size());
        }
        if (e.Stored()) {
            EXPECT_LE(e.offset + e.length, h.mapOffset);
        }
    }
    EXPECT_GT(copies, 0u);  // the zero frames between the GD-ROM's areas at least

    const Bytes again = EncodeCompressedMap(hunks, h.hunkBytes, h.unitBytes);
    ASSERT_FALSE(again.empty());
    std::vector<ChdHunk> back;
    ASSERT_EQ(DecodeCompressedMap(again.data(), again.size(), h.HunkCount(), h.hunkBytes, h.unitBytes, back).status,
              ContainerStatus::Ok);
    EXPECT_TRUE(back == hunks);
    // Within a few bytes of chdman's own coding.
    EXPECT_LE(again.size(), mapSize + 16);

    // A flipped bit anywhere in the coded map is caught.
    for (std::size_t at = 16; at < mapSize; at += std::max<std::size_t>(1, std::size_t(mapSize) / 23)) {
        // Each round damages a fresh copy in one bit. With a map of 230 bytes the step is 10 and
        // the bytes tried are 16, 26 and so on to 226; a map under 23 bytes would give a step of 0
        // and an endless loop, so the step is at least 1.
        Bytes bad(file.begin() + std::ptrdiff_t(h.mapOffset), file.begin() + std::ptrdiff_t(h.mapOffset + mapSize));
        bad[at] ^= 0x10;
        std::vector<ChdHunk> out;
        EXPECT_NE(DecodeCompressedMap(bad.data(), bad.size(), h.HunkCount(), h.hunkBytes, h.unitBytes, out).status,
                  ContainerStatus::Ok)
            << "byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, ChdMapOfChdman, ::testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries that must survive the coding: runs of every length class, copies in their short
// and long forms, stored hunks back to back.
struct EntryCase {
    const char* name;
    std::vector<ChdHunk> hunks;
};

// Lays hunks end to end, as the encoder requires: Stored(5, 0, 900, 124) puts them at 124, 1024,
// 1924, 2824 and 3724. The last field differs from hunk to hunk, so entries swapped on the way
// back would show.
std::vector<ChdHunk> Stored(std::size_t n, std::uint8_t type, std::uint32_t length, std::uint64_t at) {
    std::vector<ChdHunk> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back({type, length, at + i * length, std::uint16_t(i * 31)});
    return v;
}

std::vector<EntryCase> EntryCases() {
    std::vector<EntryCase> cases;
    cases.push_back({"one", Stored(1, 0, 100, 500)});
    cases.push_back({"long_run", Stored(700, 1, 77, 124)});
    auto mixed = Stored(5, 0, 900, 124);
    // Starts at 4624, where the five hunks of 900 bytes end, so the change of type leaves no gap.
    auto more = Stored(20, ChdHunk::kNone, 4896, 124 + 5 * 900);
    mixed.insert(mixed.end(), more.begin(), more.end());
    // The 25 stored hunks above have indexes 0 to 24, so each target exists. The list repeats
    // targets, steps on by one and jumps ahead, to 9 and 24.
    for (std::uint64_t t : {0, 0, 1, 2, 3, 3, 3, 3, 9, 24})
        mixed.push_back({ChdHunk::kSelf, 0, t, 0});
    cases.push_back({"mixed", mixed});
    std::vector<ChdHunk> copies{{ChdHunk::kNone, 4896, 200, 7}};
    for (int i = 0; i < 300; ++i) copies.push_back({ChdHunk::kSelf, 0, 0, 0});
    cases.push_back({"all_copies", copies});
    return cases;
}

TEST(ChdMapCoding, EntriesRoundTrip) {
    for (const EntryCase& c : EntryCases()) {
        const Bytes map = EncodeCompressedMap(c.hunks, 4896, 2448);
        ASSERT_FALSE(map.empty()) << c.name;
        std::vector<ChdHunk> back;
        const ChdMapResult r = DecodeCompressedMap(map.data(), map.size(), std::uint32_t(c.hunks.size()), 4896, 2448, back);
        ASSERT_EQ(r.status, ContainerStatus::Ok) << c.name << ": " << r.message;
        EXPECT_TRUE(back == c.hunks) << c.name;
    }
    // Stored hunks that are not back to back cannot be coded.
    auto gap = Stored(3, 0, 100, 500);
    // Moves the third hunk from 700 to 701; the encoder answers with an empty map.
    gap[2].offset += 1;
    EXPECT_TRUE(EncodeCompressedMap(gap, 4896, 2448).empty());
}

TEST(ChdMapCoding, HuffmanCodesStayWithinEightBits) {
    // Equal counts give 16 codes of 4 bits. In the third row the counts double, and a plain
    // Huffman tree would give the two rarest symbols 15 bits, so the limit has to shorten them.
    const std::array<std::uint32_t, 16> counts[] = {
        {1},  // one symbol
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1000000, 1, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192},
        {0, 5, 0, 0, 9},
    };
    for (const auto& c : counts) {
        CMapHuffman code;
        code.Build(c);
        CBitWriter out;
        // The code table goes into the stream first, since Import has to rebuild the code before a
        // symbol can be decoded.
        code.Export(out);
        std::vector<int> symbols;
        for (int s = 0; s < 16; ++s)
            if (c[std::size_t(s)]) symbols.push_back(s), code.Encode(out, s);
        const Bytes bytes = out.Finish();
        CBitReader in(bytes.data(), bytes.size());
        CMapHuffman read;
        ASSERT_TRUE(read.Import(in));
        for (int s : symbols) EXPECT_EQ(read.Decode(in), s);
        EXPECT_FALSE(in.Overrun());
    }
}

}  // namespace
