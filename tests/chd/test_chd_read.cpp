// Reading CHDs that chdman made: tracks, the boot track's bytes, and files that are damaged,
// of another version or tied to a parent.
#include <gtest/gtest.h>

#include <cstring>

#include "ChdHeader.h"
#include "ChdTestSets.h"

using namespace chdtest;

namespace {

// Packs small disc sets with chdman and opens the results through ChdFormat. Undamaged files must
// give back each track's bytes as the set holds them. Damaged ones are made by changing a good
// file's bytes in memory and saving them over it; they must either be refused by Open or fail when
// the boot track is read, with a message that names the cause. A child CHD, a missing file and a
// directory must be refused too.
struct ReadCase {
    const char* name;
    bool gdi;
    const char* codec;
    unsigned hunkFrames;
    unsigned headerSector;
};

const ReadCase kReadCases[] = {
    {"gdi_none_8", true, "none", 8, 0},      {"gdi_none_2", true, "none", 2, 3},
    {"cue_none_8", false, "none", 8, 5},     {"gdi_cdzl_8", true, "cdzl", 8, 0},
    {"cue_cdlz_8", false, "cdlz", 8, 5},     {"gdi_cdfl_2", true, "cdfl", 2, 3},
    {"gdi_default_8", true, "default", 8, 4}, {"cue_default_2", false, "default", 2, 1},
};

class ChdRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ChdRead, TracksAndBootTrackMatchTheSet) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    const ReadCase& c = GetParam();
    vt::TempDir dir;
    const DiscSet set = c.gdi ? MakeGdi(dir.Path(), 30, c.headerSector) : MakeCue(dir.Path(), 160, c.headerSector);
    const std::string chd = dir.File("disc.chd");
    ASSERT_TRUE(Pack(set, chd, c.codec, c.hunkFrames));

    ContainerOpenResult r = ChdFormat().Open(chd, true);
    // Has to come before the status check, so that a missing codec skips the test instead of
    // failing it.
    if (CodecMissing(r)) GTEST_SKIP() << r.message;
    ASSERT_EQ(r.status, ContainerStatus::Ok) << r.message;
    CContainer& disc = *r.container;
    ASSERT_EQ(disc.Tracks().size(), set.tracks.size());
    EXPECT_EQ(disc.BootTrack(), set.bootTrack);
    const ContainerTrack& boot = disc.Tracks()[disc.BootTrack()];
    EXPECT_TRUE(boot.data);
    EXPECT_EQ(boot.sectorSize, 2352u);
    // A GD-ROM's high-density area begins at sector 45000, and the boot track starts there.
    EXPECT_EQ(boot.startLba, c.gdi ? 45000 : 3);
    EXPECT_EQ(boot.highDensity, c.gdi);
    for (std::size_t i = 0; i < set.tracks.size(); ++i) {
        EXPECT_EQ(disc.Tracks()[i].data, !set.tracks[i].audio) << i;
        auto image = disc.OpenTrack(i);
        ASSERT_TRUE(image);
        EXPECT_TRUE(ReadAll(*image) == set.tracks[i].bytes) << "track " << i + 1;
    }
    EXPECT_EQ(disc.OpenTrack(set.tracks.size()), nullptr);
    // A read across a sector edge and one past the end.
    auto image = disc.OpenTrack(disc.BootTrack());
    unsigned char buf[300];
    std::size_t got = 0;
    // Starts at byte 2202 and ends at 2502, so 150 bytes come from each side of the edge at 2352.
    ASSERT_EQ(image->ReadAt(2352 - 150, buf, sizeof buf, got), ReadStatus::Ok);
    EXPECT_EQ(got, sizeof buf);
    EXPECT_EQ(std::memcmp(buf, set.tracks[set.bootTrack].bytes.data() + 2352 - 150, sizeof buf), 0);
    // Only 10 bytes are left for a buffer of 300: the read still reports Ok, and got tells how
    // many were filled.
    ASSERT_EQ(image->ReadAt(image->Size() - 10, buf, sizeof buf, got), ReadStatus::Ok);
    EXPECT_EQ(got, 10u);
}

INSTANTIATE_TEST_SUITE_P(Sets, ChdRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Damage done to a good file, and what opening or reading it must say.
enum class Damage { Truncate, FlipMapByte, FlipHunkByte, HugeLogical, ZeroHunkBytes, MapPastEnd, Version4, NotChd };

struct DamageCase {
    const char* name;
    const char* codec;
    Damage damage;
    ContainerStatus open;  // Ok: opens, and reading the boot track fails
    // Text the message must contain: Open's message when the file is refused, the image's
    // LastMessage when only reading fails.
    const char* says;
};

const DamageCase kDamageCases[] = {
    {"truncated_none", "none", Damage::Truncate, ContainerStatus::Damaged, "cut short"},
    {"truncated_cdzl", "cdzl", Damage::Truncate, ContainerStatus::Damaged, "cut short"},
    {"map_byte_cdzl", "cdzl", Damage::FlipMapByte, ContainerStatus::Damaged, "map"},
    {"map_byte_none", "none", Damage::FlipMapByte, ContainerStatus::Damaged, "past its end"},
    {"hunk_byte_cdzl", "cdzl", Damage::FlipHunkByte, ContainerStatus::Ok, "hunk"},
    {"huge_logical", "none", Damage::HugeLogical, ContainerStatus::Damaged, "hunk map"},
    {"zero_hunk_bytes", "none", Damage::ZeroHunkBytes, ContainerStatus::Damaged, "hunk or unit"},
    {"map_past_end", "cdzl", Damage::MapPastEnd, ContainerStatus::Damaged, "map"},
    {"version_4", "none", Damage::Version4, ContainerStatus::Unsupported, "chdman copy"},
    {"not_chd", "none", Damage::NotChd, ContainerStatus::Damaged, "MComprHD"},
};

class ChdDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ChdDamage, SaysWhatIsWrongWithoutCrashing) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    const DamageCase& c = GetParam();
    vt::TempDir dir;
    const DiscSet set = MakeCue(dir.Path(), 160, 2);
    const std::string chd = dir.File("disc.chd");
    ASSERT_TRUE(Pack(set, chd, c.codec, 8));
    {
        // Opening the intact file first shows that a later refusal comes from the damage. The
        // block closes the container before the file is written again.
        ContainerOpenResult good = ChdFormat().Open(chd, true);
        if (CodecMissing(good)) GTEST_SKIP() << good.message;
        ASSERT_EQ(good.status, ContainerStatus::Ok) << good.message;
    }
    Bytes b = Load(chd);
    const std::uint64_t mapAt = ReadBe(b.data() + 40, 8);
    auto put = [&](std::size_t at, std::uint64_t v, int n) { WriteBe(b.data() + at, v, n); };
    switch (c.damage) {
        case Damage::Truncate: b.resize(b.size() * 2 / 3); break;
        // Uncompressed map entries are 4 bytes, big-endian, so byte 12 is the top of entry 3 and
        // the flip adds 2^30 to its hunk number, far past the end of the file. In a coded map byte
        // 20 lies after the 16-byte map header, and the map's CRC catches the change.
        case Damage::FlipMapByte:
            // Compressed: a byte of the coded map; uncompressed: the top byte of an entry.
            b[std::size_t(mapAt) + (std::string(c.codec) == "none" ? 4 * 3 : 20)] ^= 0x40;
            break;
        case Damage::FlipHunkByte: {
            // The boot track's data lies in the first stored hunks after the metadata.
            const std::size_t first = std::size_t(ReadBe(b.data() + mapAt + 4, 6));
            // Stops at the map, which stays intact; Open therefore succeeds and the damage shows
            // only when hunks are read.
            for (std::size_t i = first; i < mapAt; i += 997) b[i] ^= 0x01;
            break;
        }
        // 2^37 bytes make about 7 million hunks of 19584 bytes, whose map at 4 bytes an entry
        // would take 28 MB, far more than the file holds.
        case Damage::HugeLogical: put(32, 1ull << 37, 8); break;
        // The number of hunks comes from dividing by this field, so zero has to be refused first.
        case Damage::ZeroHunkBytes: put(56, 0, 4); break;
        // Leaves 4 bytes for the map, less than its 16-byte header.
        case Damage::MapPastEnd: put(40, b.size() - 4, 8); break;
        case Damage::Version4: put(12, 4, 4); break;
        case Damage::NotChd: b[0] = 'X'; break;
    }
    Save(chd, b);
    ContainerOpenResult r = ChdFormat().Open(chd, true);
    ASSERT_EQ(r.status, c.open) << r.message;
    if (c.open != ContainerStatus::Ok) {
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find('\n'), std::string::npos);
        return;
    }
    auto image = r.container->OpenTrack(r.container->BootTrack());
    auto* chdImage = dynamic_cast<CChdTrackImage*>(image.get());
    ASSERT_NE(chdImage, nullptr);
    // Asks for the whole track in one read, so that a damaged hunk anywhere in it makes the call
    // fail.
    Bytes all(std::size_t(image->Size()));
    std::size_t got = 0;
    EXPECT_EQ(image->ReadAt(0, all.data(), all.size(), got), ReadStatus::Error);
    EXPECT_NE(chdImage->LastMessage().find(c.says), std::string::npos) << chdImage->LastMessage();
}

INSTANTIATE_TEST_SUITE_P(Files, ChdDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChdParent, RefusedWithHowToMakeAStandaloneCopy) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    vt::TempDir dir;
    const DiscSet set = MakeGdi(dir.Path(), 40, 2);
    const std::string parent = dir.File("parent.chd"), child = dir.File("child.chd");
    // A parent's SHA-1 names it in the child; chdman leaves it empty in uncompressed files.
    ASSERT_TRUE(Pack(set, parent, "default", 8));
    if (!Pack(set, child, "default", 8, parent)) GTEST_SKIP() << "chdman made no child CHD";
    // Both ways of opening must refuse, since a child's hunks can refer to data found only in its
    // parent.
    for (bool readOnly : {true, false}) {
        ContainerOpenResult r = ChdFormat().Open(child, readOnly);
        EXPECT_EQ(r.status, ContainerStatus::Unsupported);
        EXPECT_NE(r.message.find("parent"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("chdman copy"), std::string::npos) << r.message;
    }
}

TEST(ChdFormatClaims, ByExtensionInAnyCase) {
    EXPECT_STREQ(ChdFormat().Name(), "CHD");
    EXPECT_TRUE(ChdFormat().Claims("/a/b/Game.CHD"));
    EXPECT_TRUE(ChdFormat().Claims("x.chd"));
    // The extension has to end the name, and a name that is just chd, with no dot, has none.
    EXPECT_FALSE(ChdFormat().Claims("x.chd.bin"));
    EXPECT_FALSE(ChdFormat().Claims("chd"));
    vt::TempDir dir;
    ContainerOpenResult r = ChdFormat().Open(dir.File("missing.chd"), true);
    // A file that cannot be opened gets its own status, apart from Damaged, and the system's error
    // code with it.
    EXPECT_EQ(r.status, ContainerStatus::Unopenable);
    EXPECT_NE(r.osError, 0);
    EXPECT_EQ(ChdFormat().Open(dir.Path().string(), true).status, ContainerStatus::Unopenable);
}

}  // namespace
