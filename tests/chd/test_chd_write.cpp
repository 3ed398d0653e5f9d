// Edits through the boot track's image written back with Commit: chdman verifies the result
// and unpacks the same tracks as the edit made on the set; a commit cut off at any write
// leaves a CHD that is the old or the new one; repeated edits reuse the space they freed.
#include <gtest/gtest.h>

#include <cstring>

#include "ChdHeader.h"
#include "ChdTestSets.h"
#include "RawSector.h"

using namespace chdtest;

namespace {

// A new title in the header's sector and new area texts six sectors on, each sector's EDC/ECC
// recomputed: the bytes a header edit writes.
struct Edit {
    std::int64_t sector;
    Bytes bytes;  // the whole new sector
};

std::vector<Edit> HeaderEdit(const Bytes& track, unsigned headerSector, char mark) {
    std::vector<Edit> edits;
    for (unsigned s : {headerSector, headerSector + 6}) {
        Bytes sector(track.begin() + std::ptrdiff_t(s) * 2352, track.begin() + std::ptrdiff_t(s + 1) * 2352);
        const std::size_t at = s == headerSector ? 16 + 0x80 : 16 + 0x700 + 4;
        std::memset(sector.data() + at, mark, 16);
        EncodeSector(SectorLayout::Mode1_2352, sector.data());
        edits.push_back({s, sector});
    }
    return edits;
}

void Apply(Bytes& track, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) std::copy(e.bytes.begin(), e.bytes.end(), track.begin() + e.sector * 2352);
}

bool WriteEdits(CImageFile& image, const std::vector<Edit>& edits) {
    for (const Edit& e : edits)
        if (!image.WriteAt(e.sector * 2352, e.bytes.data(), e.bytes.size())) return false;
    return true;
}

// chdman's judgement: verify (compressed files only: chdman verifies nothing else) and the
// unpacked tracks.
void ExpectChdmanSees(const std::string& chd, const DiscSet& set, bool gdi, bool compressed,
                      const vt::TempDir& dir, const std::string& tag) {
    if (compressed) {
        EXPECT_TRUE(Chdman({"verify", "-i", chd})) << tag;
    }
    const auto out = Unpack(chd, dir.Path() / ("out-" + tag), gdi);
    const auto want = Expected(set, gdi);
    ASSERT_EQ(out.size(), want.size()) << tag;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i] == want[i]) << tag << " track " << i + 1;
}

struct WriteCase {
    const char* name;
    bool gdi;
    const char* codec;
    unsigned hunkFrames;
    unsigned headerSector;
};

const WriteCase kWriteCases[] = {
    {"gdi_none_8", true, "none", 8, 0},       {"gdi_none_2", true, "none", 2, 3},
    {"cue_none_8", false, "none", 8, 5},      {"gdi_cdzl_8", true, "cdzl", 8, 0},
    {"cue_cdlz_8", false, "cdlz", 8, 5},      {"gdi_cdfl_2", true, "cdfl", 2, 3},
    {"gdi_default_8", true, "default", 8, 4}, {"cue_default_2", false, "default", 2, 1},
};

class ChdWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ChdWrite, EditsCommitAsChdmanSeesThemAndReuseSpace) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    const WriteCase& c = GetParam();
    const bool compressed = std::string(c.codec) != "none";
    vt::TempDir dir;
    DiscSet set = c.gdi ? MakeGdi(dir.Path(), 30, c.headerSector) : MakeCue(dir.Path(), 160, c.headerSector);
    const std::string chd = dir.File("disc.chd");
    ASSERT_TRUE(Pack(set, chd, c.codec, c.hunkFrames));
    const std::int64_t original = std::int64_t(fs::file_size(chd));
    std::int64_t largest = original;

    for (char mark : {'A', 'B', 'C', 'D'}) {
        ContainerOpenResult r = ChdFormat().Open(chd, false);
        if (CodecMissing(r)) GTEST_SKIP() << r.message;
        ASSERT_EQ(r.status, ContainerStatus::Ok) << r.message;
        auto image = r.container->OpenTrack(r.container->BootTrack());
        auto* chdImage = dynamic_cast<CChdTrackImage*>(image.get());
        ASSERT_NE(chdImage, nullptr);
        ChdCommitProgress progress;
        chdImage->SetCommitProgress(&progress);
        EXPECT_EQ(image->LockForWrite(1000), LockStatus::Locked);
        Bytes& boot = set.tracks[set.bootTrack].bytes;
        const auto edits = HeaderEdit(boot, c.headerSector, mark);
        ASSERT_TRUE(WriteEdits(*image, edits));
        Apply(boot, edits);
        // Reads see the edit before it is committed.
        EXPECT_TRUE(ReadAll(*image) == boot);
        ASSERT_TRUE(image->Commit()) << chdImage->LastMessage();
        image->Unlock();
        if (compressed) {
            EXPECT_EQ(progress.done.load(), progress.total.load());
        }
        largest = std::max<std::int64_t>(largest, std::int64_t(fs::file_size(chd)));
        ExpectChdmanSees(chd, set, c.gdi, compressed, dir, std::string(1, mark));
        std::printf("[ growth ] %s edit %c: %+lld bytes (file %lld, was %lld)\n", c.name, mark,
                    static_cast<long long>(chdImage->LastGrowth()),
                    static_cast<long long>(fs::file_size(chd)), static_cast<long long>(original));
    }
    // Space freed by one edit is reused by the next. A compressed file needs room for two runs
    // of hunks while it switches, then moves its run back to the front, also when the run grew
    // (a changed hunk here packs within a few bytes of the old one, so never by a hunk).
    const Bytes head = Load(chd);
    const std::int64_t hunkBytes = std::int64_t(c.hunkFrames) * 2448;
    const std::int64_t hunks = std::int64_t(ReadBe(head.data() + 32, 8)) / hunkBytes + 1;
    if (compressed)
        EXPECT_LE(largest, original + 2 * hunkBytes + 4096);
    else
        EXPECT_LE(std::int64_t(fs::file_size(chd)), original + 4 * hunks + 4 * hunkBytes + 4096);

    // Our reader agrees after all the edits.
    ContainerOpenResult again = ChdFormat().Open(chd, true);
    ASSERT_EQ(again.status, ContainerStatus::Ok) << again.message;
    for (std::size_t i = 0; i < set.tracks.size(); ++i)
        EXPECT_TRUE(ReadAll(*again.container->OpenTrack(i)) == set.tracks[i].bytes) << i;
}

INSTANTIATE_TEST_SUITE_P(Sets, ChdWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChdWriteSelf, AHunkOthersCopyKeepsTheirBytesWhenEdited) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    vt::TempDir dir;
    // Sectors 4-19 are zeros: with 8-frame hunks two identical hunks, the later a copy.
    DiscSet set = MakeCue(dir.Path(), 160, 1, 4, 16);
    const std::string chd = dir.File("disc.chd");
    ASSERT_TRUE(Pack(set, chd, "cdzl", 8));
    ContainerOpenResult r = ChdFormat().Open(chd, false);
    if (CodecMissing(r)) GTEST_SKIP() << r.message;
    ASSERT_EQ(r.status, ContainerStatus::Ok) << r.message;
    auto image = r.container->OpenTrack(r.container->BootTrack());
    Bytes& boot = set.tracks[set.bootTrack].bytes;
    // Sector 5 lies in the first zero hunk (frames 8-15 of the CHD hold sectors 4-11).
    const std::vector<Edit> edits = HeaderEdit(boot, 5, 'Z');
    ASSERT_TRUE(WriteEdits(*image, edits));
    Apply(boot, edits);
    ASSERT_TRUE(image->Commit());
    ExpectChdmanSees(chd, set, false, true, dir, "self");
}

struct CutCase {
    const char* name;
    const char* codec;
};
const CutCase kCutCases[] = {{"none", "none"}, {"cdzl", "cdzl"}, {"default", "default"}};

class ChdCut : public ::testing::TestWithParam<CutCase> {};

// Stops the commit after each number of writes in turn: every file left behind reads as the
// old set or the new one, as chdman sees it.
TEST_P(ChdCut, ACommitCutAtAnyWriteLeavesTheOldOrTheNewChd) {
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed";
    const bool compressed = std::string(GetParam().codec) != "none";
    vt::TempDir dir;
    const DiscSet before = MakeCue(dir.Path(), 160, 2);
    const std::string packed = dir.File("packed.chd");
    ASSERT_TRUE(Pack(before, packed, GetParam().codec, 8));
    DiscSet after = before;
    const auto edits = HeaderEdit(after.tracks[1].bytes, 2, 'K');
    Apply(after.tracks[1].bytes, edits);
    const std::string chd = dir.File("disc.chd");

    auto commitWith = [&](long budget) {
        fs::copy_file(packed, chd, fs::copy_options::overwrite_existing);
        ContainerOpenResult r = ChdFormat().Open(chd, false);
        if (r.status != ContainerStatus::Ok) return r;
        auto image = r.container->OpenTrack(1);
        dynamic_cast<CChdTrackImage&>(*image).SetWriteBudget(budget);
        EXPECT_TRUE(WriteEdits(*image, edits));
        image->Commit();
        return r;
    };
    ContainerOpenResult whole = commitWith(-1);
    if (CodecMissing(whole)) GTEST_SKIP() << whole.message;
    ASSERT_EQ(whole.status, ContainerStatus::Ok) << whole.message;
    whole.container.reset();
    const Bytes finished = Load(chd);

    for (long budget = 0; budget < 64; ++budget) {
        commitWith(budget);
        const Bytes left = Load(chd);
        ContainerOpenResult r = ChdFormat().Open(chd, true);
        ASSERT_EQ(r.status, ContainerStatus::Ok) << "budget " << budget << ": " << r.message;
        const Bytes boot = ReadAll(*r.container->OpenTrack(1));
        const bool isOld = boot == before.tracks[1].bytes, isNew = boot == after.tracks[1].bytes;
        EXPECT_TRUE(isOld || isNew) << "budget " << budget;
        ExpectChdmanSees(chd, isNew ? after : before, false, compressed, dir, "cut" + std::to_string(budget));
        if (left == finished) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdCut, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
