// Every codec over hunks of CD frames: round trips, the stripped-parity bitmap, hunks that do
// not compress, and damaged or short input.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CdFrame.h"
#include "Codec.h"
#include "HunkData.h"

namespace {

using hunkdata::Frame;
using hunkdata::Subcode;

// Runs the hunk codecs through MakeHunkCodec on generated CD frames and on input that is noise,
// cut short or damaged. Most tests pack a hunk, perhaps alter the packed bytes, then unpack it and
// check both the status and the output. The tables of codecs, contents and frame counts are
// multiplied into test cases. Since hunks come from a fixed seed, a test can build the expected
// bytes again instead of keeping them.
struct CodecInfo {
    const char* name;
    std::uint32_t tag;
};

const CodecInfo kCdZlib{"cdzl", hunktag::kCdZlib};
const CodecInfo kCdLzma{"cdlz", hunktag::kCdLzma};
const CodecInfo kCdZstd{"cdzs", hunktag::kCdZstd};
const CodecInfo kCdFlac{"cdfl", hunktag::kCdFlac};
const CodecInfo kZlib{"zlib", hunktag::kZlib};
const CodecInfo kLzma{"lzma", hunktag::kLzma};
const CodecInfo kZstd{"zstd", hunktag::kZstd};
const CodecInfo kAllCodecs[] = {kCdZlib, kCdLzma, kCdZstd, kCdFlac, kZlib, kLzma, kZstd};
// The codecs whose output starts with a bitmap of stripped frames. kCdFlac is a CD codec too but
// has no bitmap: its FLAC data starts at byte 0.
const CodecInfo kStrippingCodecs[] = {kCdZlib, kCdLzma, kCdZstd};

void PrintTo(const CodecInfo& codec, std::ostream* os) { *os << codec.name; }

struct Content {
    const char* name;
    // Repeated in order until the hunk is full; with 7 kinds and 8 frames, the last frame is of
    // the first kind again.
    std::vector<Frame> kinds;
    Subcode subcode;
};

// EveryCodec takes the mixed entry by its index, 5, so new entries belong at the end.
const Content kContents[] = {
    {"ModeOneGood", {Frame::Mode1}, Subcode::Zero},
    {"ModeOneBadParity", {Frame::Mode1BadEcc}, Subcode::Zero},
    {"ModeTwoFormOne", {Frame::Mode2Form1}, Subcode::Pattern},
    {"Audio", {Frame::Audio}, Subcode::Zero},
    {"AudioWithSubcode", {Frame::Audio}, Subcode::Pattern},
    {"Mixed",
     {Frame::Mode1, Frame::Audio, Frame::Silence, Frame::SyncNoSector, Frame::Mode1BadEcc,
      Frame::Mode2Form1, Frame::Mode1},
     Subcode::Pattern},
};

// 8 frames keep the sector stream length in 2 bytes, 32 frames need 3.
constexpr std::size_t kFrameCounts[] = {8, 32};

struct RoundTripCase {
    CodecInfo codec;
    Content content;
    std::size_t frames;
};

// N is deduced from the array, so a codec added to a list gets its cases by itself. Seven codecs,
// six contents and two frame counts make 84 cases.
template <std::size_t N>
std::vector<RoundTripCase> RoundTrips(const CodecInfo (&codecs)[N]) {
    std::vector<RoundTripCase> cases;
    for (const CodecInfo& codec : codecs)
        for (const Content& content : kContents)
            for (std::size_t frames : kFrameCounts) cases.push_back({codec, content, frames});
    return cases;
}

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.codec.name << " " << c.content.name << " " << c.frames << " frames";
}

// GoogleTest takes only letters, digits and underscores in a test name and wants each one unique,
// hence cdzl_Mixed_32 here and the version with spaces in PrintTo.
std::string RoundTripName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    return std::string(info.param.codec.name) + "_" + info.param.content.name + "_" +
           std::to_string(info.param.frames);
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};
// A suite of its own, because the bitmap test makes sense only for kStrippingCodecs.
class Stripping : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, GivesBackEveryByte) {
    const auto& c = GetParam();
    const auto hunk = hunkdata::MakeHunk(c.content.kinds, c.content.subcode, c.frames);
    const auto hunkBytes = std::uint32_t(hunk.bytes.size());
    auto codec = MakeHunkCodec(c.codec.tag, hunkBytes);
    ASSERT_TRUE(codec);

    std::vector<std::uint8_t> packed;
    ASSERT_EQ(codec->Compress(hunk.bytes.data(), hunkBytes, packed), CodecStatus::Ok);
    EXPECT_LT(packed.size(), hunkBytes);

    // A codec of its own reads it, as the reader of a file would.
    auto reader = MakeHunkCodec(c.codec.tag, hunkBytes);
    // Filled with a value other than zero, so that silent frames or empty subcode the decoder
    // failed to write would show.
    std::vector<std::uint8_t> unpacked(hunkBytes, 0xEE);
    ASSERT_EQ(reader->Decompress(packed.data(), packed.size(), unpacked.data(), hunkBytes),
              CodecStatus::Ok);
    EXPECT_TRUE(unpacked == hunk.bytes);

    // And the same object twice in a row: no state is left over from the first hunk.
    ASSERT_EQ(reader->Decompress(packed.data(), packed.size(), unpacked.data(), hunkBytes),
              CodecStatus::Ok);
    EXPECT_TRUE(unpacked == hunk.bytes);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RoundTrip, ::testing::ValuesIn(RoundTrips(kAllCodecs)),
                         RoundTripName);

TEST_P(Stripping, FlagsExactlyTheFramesWhoseParityWasStripped) {
    const auto& c = GetParam();
    const auto hunk = hunkdata::MakeHunk(c.content.kinds, c.content.subcode, c.frames);
    auto codec = MakeHunkCodec(c.codec.tag, std::uint32_t(hunk.bytes.size()));
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(codec->Compress(hunk.bytes.data(), hunk.bytes.size(), packed), CodecStatus::Ok);
    // One bit per frame, lowest bit first: frame 9 is bit 1 of byte 1. Eight mixed frames have 0,
    // 5, 6 and 7 stripped, which makes the byte 0xE1.
    for (std::size_t f = 0; f < c.frames; ++f)
        EXPECT_EQ((packed[f / 8] >> (f % 8)) & 1, hunk.strippable[f] ? 1 : 0) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Codecs, Stripping, ::testing::ValuesIn(RoundTrips(kStrippingCodecs)),
                         RoundTripName);

// Fixture for tests on one mixed hunk of 8 frames. Packed and Unpack each make a new codec, so
// nothing carries over between them; a test about leftover state has to hold its own codec.
class EveryCodec : public ::testing::TestWithParam<CodecInfo> {
protected:
    static constexpr std::size_t kFrames = 8;
    // A whole number of frames, 8 * 2448 = 19584, as the CD codecs demand; the plain ones accept
    // it as well.
    static constexpr std::uint32_t kHunkBytes = kFrames * cdframe::kFrameBytes;

    std::vector<std::uint8_t> Packed() const {
        const auto hunk = hunkdata::MakeHunk(kContents[5].kinds, Subcode::Pattern, kFrames);
        std::vector<std::uint8_t> packed;
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(MakeHunkCodec(GetParam().tag, kHunkBytes)->Compress(hunk.bytes.data(), kHunkBytes, packed),
                  CodecStatus::Ok);
        return packed;
    }

    CodecStatus Unpack(const std::vector<std::uint8_t>& packed) const {
        std::vector<std::uint8_t> out(kHunkBytes);
        return MakeHunkCodec(GetParam().tag, kHunkBytes)
            ->Decompress(packed.data(), packed.size(), out.data(), kHunkBytes);
    }
};

TEST_P(EveryCodec, NoiseDoesNotCompress) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(kHunkBytes);
    for (auto& b : noise) b = std::uint8_t(rng());
    std::vector<std::uint8_t> packed;
    // Output that would not be smaller than the hunk is reported as Failed, so a caller must be
    // ready to store the hunk as it is.
    EXPECT_EQ(MakeHunkCodec(GetParam().tag, kHunkBytes)->Compress(noise.data(), kHunkBytes, packed),
              CodecStatus::Failed);
}

TEST_P(EveryCodec, ShortInputIsCorrupt) {
    const auto packed = Packed();
    // For the stripping codecs, 1 byte is the bitmap alone and 3 bytes are bitmap and length with
    // no stream after them. Dropping just the last byte is the hardest cut to notice.
    for (std::size_t keep : {std::size_t(0), std::size_t(1), std::size_t(3), packed.size() / 2,
                             packed.size() - 1}) {
        const std::vector<std::uint8_t> shortened(packed.begin(), packed.begin() + std::ptrdiff_t(keep));
        EXPECT_EQ(Unpack(shortened), CodecStatus::Corrupt) << "kept " << keep << " of " << packed.size();
    }
}

TEST_P(EveryCodec, DamagedBytesNeverGiveAnythingButOkOrCorrupt) {
    // Raw deflate and LZMA carry no check of their own (the file's CRC does that), so a
    // damaged byte may still decode; what must not happen is a crash or another answer.
    // One codec for all of them: a damaged hunk must not spoil the next one either.
    const auto packed = Packed();
    auto codec = MakeHunkCodec(GetParam().tag, kHunkBytes);
    std::vector<std::uint8_t> out(kHunkBytes);
    // Every eleventh byte, with three flips each, samples the whole packed hunk without trying
    // each position.
    for (std::size_t at = 0; at < packed.size(); at += 11) {
        for (std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
            auto damaged = packed;
            damaged[at] ^= flip;
            const CodecStatus s = codec->Decompress(damaged.data(), damaged.size(), out.data(), kHunkBytes);
            ASSERT_TRUE(s == CodecStatus::Ok || s == CodecStatus::Corrupt) << "byte " << at;
        }
    }
    ASSERT_EQ(codec->Decompress(packed.data(), packed.size(), out.data(), kHunkBytes), CodecStatus::Ok);
    // MakeHunk with the same arguments and default seed gives the very hunk that Packed
    // compressed.
    EXPECT_TRUE(out == hunkdata::MakeHunk(kContents[5].kinds, Subcode::Pattern, kFrames).bytes);
}

using StrippingCodec = EveryCodec;

// StrippingCodec is the same fixture under a second suite name, which lets this test run on the
// three codecs with a bitmap only.
TEST_P(StrippingCodec, SectorStreamLongerThanTheInputIsCorrupt) {
    auto packed = Packed();
    // Both length bytes become 0xFF, so the stream claims 65535 bytes, more than the whole hunk
    // has even unpacked.
    packed[1] = 0xFF;  // the bitmap of 8 frames is one byte; the length follows
    packed[2] = 0xFF;
    EXPECT_EQ(Unpack(packed), CodecStatus::Corrupt);
}

TEST_P(EveryCodec, OtherHunkSizeIsUnsupported) {
    auto codec = MakeHunkCodec(GetParam().tag, kHunkBytes);
    std::vector<std::uint8_t> buffer(2 * kHunkBytes);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(codec->Compress(buffer.data(), 2 * kHunkBytes, out), CodecStatus::Unsupported);
    // These 100 bytes are no packed hunk either, so Unsupported instead of Corrupt shows that the
    // size is judged before the data.
    EXPECT_EQ(codec->Decompress(buffer.data(), 100, buffer.data(), 2 * kHunkBytes),
              CodecStatus::Unsupported);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EveryCodec, ::testing::ValuesIn(kAllCodecs),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Codecs, StrippingCodec, ::testing::ValuesIn(kStrippingCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    CodecInfo codec;
    // Offset in the packed hunk, or SIZE_MAX to append the bytes at the end.
    std::size_t at;  // byte to overwrite
    std::vector<std::uint8_t> bytes;
};

class KnownDamage : public ::testing::TestWithParam<DamageCase> {};

// Damage each format is sure to notice: the FLAC frame sync, the Zstandard magic and
// window, bytes after an LZMA stream.
TEST_P(KnownDamage, IsCorrupt) {
    const auto& c = GetParam();
    constexpr std::uint32_t kHunkBytes = 8 * cdframe::kFrameBytes;
    const auto hunk = hunkdata::MakeHunk({Frame::Audio, Frame::Mode1}, Subcode::Zero, 8);
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(MakeHunkCodec(c.codec.tag, kHunkBytes)->Compress(hunk.bytes.data(), kHunkBytes, packed),
              CodecStatus::Ok);
    if (c.at == SIZE_MAX) {
        packed.insert(packed.end(), c.bytes.begin(), c.bytes.end());
    } else {
        // The copy below does not grow the vector, so the patch has to fit inside it.
        ASSERT_LE(c.at + c.bytes.size(), packed.size());
        std::copy(c.bytes.begin(), c.bytes.end(), packed.begin() + std::ptrdiff_t(c.at));
    }
    std::vector<std::uint8_t> out(kHunkBytes);
    EXPECT_EQ(MakeHunkCodec(c.codec.tag, kHunkBytes)->Decompress(packed.data(), packed.size(), out.data(), kHunkBytes),
              CodecStatus::Corrupt);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, KnownDamage,
    ::testing::Values(
        DamageCase{"FlacSync", kCdFlac, 0, {0x00, 0x00}},
        DamageCase{"ZstdMagic", kZstd, 0, {0x00}},
        DamageCase{"CdZstdMagic", kCdZstd, 3, {0x00}},  // after bitmap and length
        // A frame that asks for a 2 GiB window.
        DamageCase{"ZstdHugeWindow", kZstd, 0, {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0xA8}},
        DamageCase{"LzmaTrailingByte", kLzma, SIZE_MAX, {0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FactoryCase {
    const char* name;
    std::uint32_t tag;
    std::uint32_t hunkBytes;
    bool made;
};

// MakeHunkCodec answers a tag or size it cannot serve with a null pointer, which callers have to
// check.
class Factory : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(Factory, MakesOnlyWhatItCanRun) {
    EXPECT_EQ(MakeHunkCodec(GetParam().tag, GetParam().hunkBytes) != nullptr, GetParam().made);
}

// CD codecs need a multiple of 2448 bytes: 19584 is 8 frames, while 4096 suits zlib but not cdlz.
// Dividing and multiplying by 2448 rounds the limit down to whole frames.
INSTANTIATE_TEST_SUITE_P(
    Codecs, Factory,
    ::testing::Values(
        FactoryCase{"CdZlib", hunktag::kCdZlib, 19584, true},
        FactoryCase{"CdFlacLargest", hunktag::kCdFlac, kMaxHunkBytes / 2448 * 2448, true},
        FactoryCase{"Zlib", hunktag::kZlib, 4096, true},
        FactoryCase{"Huffman", CodecTag('h', 'u', 'f', 'f'), 4096, false},
        FactoryCase{"AvHuffman", CodecTag('a', 'v', 'h', 'u'), 4096, false},
        FactoryCase{"NoCodec", 0, 19584, false},
        FactoryCase{"CdNotWholeFrames", hunktag::kCdLzma, 4096, false},
        FactoryCase{"ZeroHunk", hunktag::kZstd, 0, false},
        FactoryCase{"HunkTooLarge", hunktag::kLzma, kMaxHunkBytes + 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first letter sits in the top byte, so a tag equals its four characters read as a big-endian
// number: c, d, z, l are 63, 64, 7A, 6C.
TEST(CodecTags, ReadBigEndian) {
    EXPECT_EQ(hunktag::kCdZlib, 0x63647A6Cu);
    EXPECT_EQ(hunktag::kCdLzma, 0x63646C7Au);
    EXPECT_EQ(hunktag::kCdFlac, 0x6364666Cu);
    EXPECT_EQ(hunktag::kCdZstd, 0x63647A73u);
}

}  // namespace
