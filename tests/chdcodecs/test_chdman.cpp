// Hunks chdman wrote, read back by our codecs. A one-track .cue/.bin of one hunk becomes a
// CHD whose single hunk lies between the end of the metadata (the map's first offset) and
// the map itself, which is all of the container these tests need to know.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CdFrame.h"
#include "Codec.h"
#include "HunkData.h"
#include "Spawn.h"

namespace {

namespace fs = std::filesystem;
using hunkdata::Frame;
using hunkdata::Subcode;

// Runs chdman with the arguments as given: no shell between, so no path is ever parsed.
int RunChdman(const std::vector<std::string>& args) {
    return testspawn::RunQuiet(VANTOR_CHDMAN, args);
}

std::uint64_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + std::size_t(i)];
    return v;
}

struct ChdmanCase {
    const char* name;
    const char* compression;  // chdman's -c
    std::uint32_t tag;
    const char* trackType;    // as the .cue writes it
    std::vector<Frame> kinds;
    std::size_t frames;       // one hunk of them
};

void PrintTo(const ChdmanCase& c, std::ostream* os) { *os << c.name; }

class Chdman : public ::testing::TestWithParam<ChdmanCase> {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("vantor_chdcodecs_" + std::to_string(getpid()) + "_" + GetParam().name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    fs::path m_dir;
};

TEST_P(Chdman, ItsHunkDecodesToTheFramesItWasGiven) {
    const ChdmanCase& c = GetParam();
    const auto hunk = hunkdata::MakeHunk(c.kinds, Subcode::Zero, c.frames);
    const bool audio = std::string(c.trackType) == "AUDIO";

    // The .bin holds the 2352-byte sectors; audio in it is little-endian, the CHD's big-endian.
    std::vector<std::uint8_t> bin;
    for (std::size_t f = 0; f < c.frames; ++f) {
        const std::uint8_t* sector = hunk.bytes.data() + f * cdframe::kFrameBytes;
        for (std::size_t i = 0; i < cdframe::kSectorBytes; ++i)
            bin.push_back(audio ? sector[i ^ 1] : sector[i]);
    }
    std::ofstream(m_dir / "t.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), std::streamsize(bin.size()));
    std::ofstream(m_dir / "t.cue") << "FILE \"t.bin\" BINARY\n  TRACK 01 " << c.trackType
                                   << "\n    INDEX 01 00:00:00\n";

    const auto hunkBytes = std::uint32_t(hunk.bytes.size());
    ASSERT_EQ(RunChdman({"createcd", "-i", (m_dir / "t.cue").string(), "-o",
                         (m_dir / "t.chd").string(), "-c", c.compression, "-hs",
                         std::to_string(hunkBytes), "-f"}),
              0);

    std::ifstream in(m_dir / "t.chd", std::ios::binary);
    const std::vector<std::uint8_t> chd((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(chd.size(), 124u);
    ASSERT_EQ(BigEndian(chd, 12, 4), 5u);  // version
    ASSERT_EQ(BigEndian(chd, 16, 4), c.tag);
    ASSERT_EQ(BigEndian(chd, 32, 8), hunkBytes);  // logical bytes: the one hunk
    ASSERT_EQ(BigEndian(chd, 56, 4), hunkBytes);
    const std::uint64_t map = BigEndian(chd, 40, 8);
    ASSERT_LE(map + 10, chd.size());
    const std::uint64_t first = BigEndian(chd, std::size_t(map) + 4, 6);
    ASSERT_LT(first, map);
    ASSERT_LT(map - first, hunkBytes) << "chdman stored the hunk uncompressed";

    auto codec = MakeHunkCodec(c.tag, hunkBytes);
    std::vector<std::uint8_t> out(hunkBytes);
    ASSERT_EQ(codec->Decompress(chd.data() + first, std::size_t(map - first), out.data(), hunkBytes),
              CodecStatus::Ok);
    EXPECT_TRUE(out == hunk.bytes);

    // Our writer strips parity from the same frames chdman did.
    if (c.tag != hunktag::kCdFlac) {
        std::vector<std::uint8_t> ours;
        ASSERT_EQ(codec->Compress(hunk.bytes.data(), hunkBytes, ours), CodecStatus::Ok);
        const std::size_t bitmapBytes = (c.frames + 7) / 8;
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + std::ptrdiff_t(bitmapBytes),
                               chd.begin() + std::ptrdiff_t(first)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, Chdman,
    ::testing::Values(
        ChdmanCase{"CdZlibModeOne", "cdzl", hunktag::kCdZlib, "MODE1/2352", {Frame::Mode1}, 8},
        ChdmanCase{"CdZlibMixedLarge", "cdzl", hunktag::kCdZlib, "MODE1/2352",
                   {Frame::Mode1, Frame::Mode1BadEcc, Frame::Mode1, Frame::Silence}, 32},
        ChdmanCase{"CdLzmaModeOne", "cdlz", hunktag::kCdLzma, "MODE1/2352", {Frame::Mode1}, 8},
        ChdmanCase{"CdLzmaModeTwoLarge", "cdlz", hunktag::kCdLzma, "MODE2/2352",
                   {Frame::Mode2Form1}, 32},
        ChdmanCase{"CdFlacAudio", "cdfl", hunktag::kCdFlac, "AUDIO", {Frame::Audio}, 8},
        ChdmanCase{"CdFlacAudioLarge", "cdfl", hunktag::kCdFlac, "AUDIO", {Frame::Audio}, 32}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
