// A small GD-ROM set (.gdi): a low-density data track with its own copy of the boot sector
// file, an audio track, and the high-density area's volume split over two data tracks so that
// the boot file lies in the last one, as mastering puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CheckDisc.h"
#include "DiscFixtures.h"
#include "DiscSet.h"
#include "DiscView.h"
#include "HeaderCopies.h"

namespace {

using discfix::Bytes;

// The defaults describe a sound set. The tables below fill this struct by position, so a new field
// belongs at the end, or each initializer has to be changed with it.
struct Options {
    bool extraDataTrack = false;  // a data track after the one holding the boot file
    bool toc = true;
    // Moves only the table's entry. The track's file and its line in the .gdi keep the real
    // address, so a shift of 1 makes the two disagree by one sector.
    std::int64_t tocShift = 0;       // added to track 4's place in the table
    const char* lowTitle = nullptr;  // the low-density copy's title, when it differs
};

// What BuildGd leaves for a test. The paths point into the caller's TempDir, so that directory has
// to outlive this struct; the tests declare it first for that reason.
struct GdSet {
    std::string gdi, track1, track3;
    DiscSetResult set;
    DiscView view;
    std::array<unsigned char, 256> header{};
    // 12 bytes of sync and 4 of address give 16. The offset counts from the start of track 3's
    // file, whose first sector holds the header.
    static constexpr std::int64_t kHeaderOffset = 16;  // Mode 1: user data after sync and address
};

// 6000 bytes take three sectors (two hold only 4096), so the file has a partly filled last sector.
const Bytes kProgram(6000, 0x42);

bool BuildGd(const vt::TempDir& dir, const Options& o, GdSet& gd) {
    // The volume is made first with a boot sector file that has no table of contents, because
    // track 4's address is known only once the root directory's place is. The final boot sector
    // file is copied over the start afterwards.
    Bytes iso;
    if (!discfix::MakeIso(dir, kHighDensityStart, discfix::BootSectorFile("1ST_READ.BIN"),
                          {{"1ST_READ.BIN", kProgram}}, iso))
        return false;
    // Track 3 ends after the root directory; the files follow in track 4.
    const std::size_t split = std::size_t(discfix::RootLba(iso) - kHighDensityStart + 1);
    const std::size_t total = iso.size() / 2048;
    const std::int64_t lba4 = kHighDensityStart + std::int64_t(split);
    const std::int64_t lba5 = kHighDensityStart + std::int64_t(total);
    std::vector<discfix::TocTrack> toc{{3, kHighDensityStart, true}, {4, lba4 + o.tocShift, true}};
    if (o.extraDataTrack) toc.push_back({5, lba5, true});
    const Bytes ip =
        discfix::BootSectorFile("1ST_READ.BIN", o.toc ? toc : std::vector<discfix::TocTrack>{});
    // ISO 9660 leaves the first 16 sectors of a volume to the system, so overwriting them does not
    // disturb the descriptors, directories or files.
    std::copy(ip.begin(), ip.end(), iso.begin());
    std::memcpy(gd.header.data(), ip.data(), 256);

    Bytes low = ip;
    // The boot sector file is 16 sectors long. Zero fill brings the track to the 20 sectors that
    // RawTrack is asked for below.
    low.resize(20 * 2048, 0);
    if (o.lowTitle) {
        // The title field is 127 bytes, 0x80 to 0xFE. It is blanked first so that nothing of the
        // longer original title stays behind a shorter one. This happens before RawTrack builds
        // the sectors, so the copy differs in its title but its checksums are right.
        std::memset(low.data() + 0x80, ' ', 127);
        std::memcpy(low.data() + 0x80, o.lowTitle, std::strlen(o.lowTitle));
    }
    gd.track1 = dir.File("track01.bin");
    gd.track3 = dir.File("track03.bin");
    discfix::WriteFile(gd.track1, discfix::RawTrack(low, 0, 20, SectorLayout::Mode1_2352, 0));
    discfix::WriteFile(dir.File("track02.raw"), Bytes(4 * 2352, 0));
    discfix::WriteFile(
        gd.track3, discfix::RawTrack(iso, 0, split, SectorLayout::Mode1_2352, kHighDensityStart));
    // Continues the same volume at sector index split, with sector addresses that go on from lba4,
    // so the two files together hold the volume without a gap or overlap.
    discfix::WriteFile(dir.File("track04.bin"),
                       discfix::RawTrack(iso, split, total, SectorLayout::Mode1_2352, lba4));
    // The first line is the track count. Each further line gives number, start address, type (4
    // for data, 0 for audio), sector size, file name and offset in the file. The count has to
    // follow extraDataTrack, and track 3's 45000 has to equal kHighDensityStart.
    std::string index = std::to_string(o.extraDataTrack ? 5 : 4) + "\n" +
                        "1 0 4 2352 track01.bin 0\n"
                        "2 300 0 2352 track02.raw 0\n"
                        "3 45000 4 2352 track03.bin 0\n"
                        "4 " +
                        std::to_string(lba4) + " 4 2352 track04.bin 0\n";
    if (o.extraDataTrack) {
        discfix::WriteFile(
            dir.File("track05.bin"),
            discfix::RawTrack(Bytes(10 * 2048, 0x33), 0, 10, SectorLayout::Mode1_2352, lba5));
        index += "5 " + std::to_string(lba5) + " 4 2352 track05.bin 0\n";
    }
    gd.gdi = dir.File("disc.gdi");
    discfix::WriteFile(gd.gdi, Bytes(index.begin(), index.end()));
    // Resolving needs the index and the track files on disk, so it comes after all the writes.
    gd.set = ResolveDiscSet(gd.gdi);
    if (!gd.set.Ok()) return false;
    gd.view = DiscViewOfSet(gd.set, DiscIndexKind::Gdi);
    return true;
}

// Reducing the findings to their rule names lets a test compare count, order and identity in one
// expectation, and an extra finding shows up by name in the failure.
std::vector<std::string> Rules(const Findings& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(f.rule);
    return out;
}

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave only the helper, and the test would go on with a set that was never
// built.
#define BUILD_OR_SKIP(dir, options, gd) \
    if (!BuildGd(dir, options, gd)) GTEST_SKIP() << "genisoimage is not installed"

TEST(GdRomCheck, ASoundSetGivesNoFindingAndPlacesEverything) {
    vt::TempDir dir;
    GdSet gd;
    BUILD_OR_SKIP(dir, Options{}, gd);
    ASSERT_EQ(gd.set.chosen.number, 3);
    EXPECT_TRUE(gd.view.IsGdRom());
    const DiscCheck c = CheckDisc(gd.view, GdSet::kHeaderOffset, gd.header, AreaTextState::Agrees);
    // The streamed message is evaluated only when the expectation fails, that is, when there is a
    // first finding to show.
    EXPECT_TRUE(c.findings.empty()) << c.findings[0].rule << ": " << c.findings[0].found;
    ASSERT_EQ(c.bootFile.status, IsoStatus::Ok) << c.bootFile.message;
    // The volume starts with track 3 although the file's data is in track 4, so the start address
    // and the track number below refer to different tracks.
    EXPECT_EQ(c.bootFile.trackStartLba, kHighDensityStart);
    EXPECT_EQ(c.bootFile.size, kProgram.size());
    EXPECT_EQ(c.bootFileTrack, 4);
    EXPECT_TRUE(c.toc.present);
    ASSERT_EQ(c.copies.copies.size(), 2u);
    // A copy's track member is an index into view.tracks, not a track number. The low-density copy
    // comes first and the one booted from second.
    EXPECT_EQ(gd.view.tracks[c.copies.copies[0].track].number, 1);
    EXPECT_FALSE(c.copies.copies[0].boot);
    EXPECT_TRUE(c.copies.copies[1].boot);
    EXPECT_TRUE(c.copies.copies[0].agrees && c.copies.copies[1].agrees);
    EXPECT_EQ(c.copies.copies[1].layout, SectorLayout::Mode1_2352);
}

struct Case {
    const char* name;
    Options options;
    const char* rule;
    Severity severity;
    const char* mention;  // a piece of what the finding says it found
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Each row changes one option. In the first, track 5 becomes the last data track, so the boot file
// in track 4 no longer lies in the last one. In the second the table misplaces track 4 by a
// sector, and in the third only the low-density title differs.
const Case kCases[] = {
    {"boot file before the last data track",
     {true, true, 0, nullptr},
     rule::kBootFileTrack,
     Severity::Warning,
     "track 4"},
    {"table of contents off by one",
     {false, true, 1, nullptr},
     rule::kToc,
     Severity::Warning,
     "track 4"},
    {"low-density copy with another title",
     {false, true, 0, "OTHER TITLE"},
     rule::kCopiesDiffer,
     Severity::Warning,
     "title"},
};

class GdRomFinding : public ::testing::TestWithParam<Case> {};

TEST_P(GdRomFinding, GivesItsOneRule) {
    vt::TempDir dir;
    GdSet gd;
    BUILD_OR_SKIP(dir, GetParam().options, gd);
    const DiscCheck c = CheckDisc(gd.view, GdSet::kHeaderOffset, gd.header, AreaTextState::Agrees);
    // Comparing with a list of exactly one rule also fails on side findings, and being an
    // assertion it guards the use of findings[0] below.
    ASSERT_EQ(Rules(c.findings), std::vector<std::string>{GetParam().rule});
    EXPECT_EQ(c.findings[0].severity, GetParam().severity);
    EXPECT_NE(c.findings[0].found.find(GetParam().mention), std::string::npos)
        << c.findings[0].found;
}

INSTANTIATE_TEST_SUITE_P(Table, GdRomFinding, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             // googletest takes only letters, digits and underscores in a test
                             // name, so "low-density copy" becomes "low_density_copy". The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (const char ch : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

TEST(GdRomCheck, WithoutATableOfContentsTheCheckSaysSoAndGoesOn) {
    vt::TempDir dir;
    GdSet gd;
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // commas and seeing too many macro arguments.
    BUILD_OR_SKIP(dir, (Options{false, false, 0, nullptr}), gd);
    const DiscCheck c = CheckDisc(gd.view, GdSet::kHeaderOffset, gd.header, AreaTextState::Agrees);
    EXPECT_FALSE(c.toc.present);
    EXPECT_NE(c.toc.note.find("TOC1"), std::string::npos);
    EXPECT_TRUE(c.findings.empty());
}

TEST(GdRomCheck, ABootSectorWhoseEdcFailsIsAnError) {
    vt::TempDir dir;
    GdSet gd;
    BUILD_OR_SKIP(dir, Options{}, gd);
    Bytes track = discfix::ReadFile(gd.track3);
    // Byte 100 of the user data in sector 5: 5 * 2352 + 16 + 100 = 11876. One flipped bit without
    // a new seal makes the stored EDC wrong. Sector 5 is inside the 16 boot sectors but does not
    // hold the header, so the header copies still agree and no second rule applies.
    track[5 * 2352 + 16 + 100] ^= 0x01;
    discfix::WriteFile(gd.track3, track);
    const DiscCheck c = CheckDisc(gd.view, GdSet::kHeaderOffset, gd.header, AreaTextState::Agrees);
    ASSERT_EQ(Rules(c.findings), std::vector<std::string>{rule::kBootSectorEdc});
    EXPECT_EQ(c.findings[0].severity, Severity::Error);
    EXPECT_NE(c.findings[0].found.find("track 3 offset 16: sectors 5 of 16"), std::string::npos)
        << c.findings[0].found;
    EXPECT_TRUE(HasError(c.findings));
}

TEST(GdRomCopies, AFieldChangeReachesEveryCopyAndKeepsItsSectorsSealed) {
    vt::TempDir dir;
    GdSet gd;
    BUILD_OR_SKIP(dir, Options{}, gd);
    const CopiesResult before = FindHeaderCopies(gd.view, GdSet::kHeaderOffset);
    ASSERT_TRUE(before.Ok());
    ASSERT_EQ(before.copies.size(), 2u);
    const Bytes low = discfix::ReadFile(gd.track1);
    const std::vector<CopyWrite> w =
        WriteFieldsToCopies(gd.view, before.copies, {{HeaderField::Title, "NEW TITLE"}});
    ASSERT_EQ(w.size(), 2u);
    for (const CopyWrite& one : w) {
        EXPECT_EQ(one.outcome, CopyWriteOutcome::Written);
        EXPECT_TRUE(one.resealed);
    }
    const CopiesResult after = FindHeaderCopies(gd.view, GdSet::kHeaderOffset);
    ASSERT_EQ(after.copies.size(), 2u);
    // 9 letters and 118 spaces make the full 127 bytes of the field, so the comparison also shows
    // that the rest of the old title was blanked.
    const std::string title = "NEW TITLE" + std::string(118, ' ');
    for (const HeaderCopy& c : after.copies) {
        EXPECT_TRUE(c.agrees);
        EXPECT_TRUE(c.badSectors.empty());
        EXPECT_EQ(std::string(c.bytes.begin() + 0x80, c.bytes.begin() + 0xFF), title);
    }
    // Only the header's sector changed in the low-density track: user bytes and its seal.
    const Bytes lowAfter = discfix::ReadFile(gd.track1);
    ASSERT_EQ(lowAfter.size(), low.size());
    for (std::size_t i = 0; i < low.size(); ++i)
        if (low[i] != lowAfter[i]) {
            ASSERT_LT(i, 2352u) << "byte " << i << " outside sector 0";
        }
    EXPECT_TRUE(sectorcheck::SectorGood(SectorLayout::Mode1_2352, lowAfter.data()));
    // A second write of the same change has nothing to do.
    const std::vector<CopyWrite> again =
        WriteFieldsToCopies(gd.view, after.copies, {{HeaderField::Title, "NEW TITLE"}});
    for (const CopyWrite& one : again) EXPECT_EQ(one.outcome, CopyWriteOutcome::Unchanged);
}

TEST(GdRomCopies, ACopyChangedSinceItWasReadIsLeftAlone) {
    vt::TempDir dir;
    GdSet gd;
    BUILD_OR_SKIP(dir, Options{}, gd);
    const CopiesResult before = FindHeaderCopies(gd.view, GdSet::kHeaderOffset);
    ASSERT_EQ(before.copies.size(), 2u);
    Bytes low = discfix::ReadFile(gd.track1);
    // Skips the 16 bytes before the user data, then goes 16 bytes into the title at 0x80. The
    // sector is not sealed again, as an outside edit might leave it.
    low[16 + 0x90] = 'Q';  // another program edited the low-density copy's title
    discfix::WriteFile(gd.track1, low);
    // The copies passed were read before the edit, and the field written is the version, not the
    // title. A difference anywhere in the header as read is thus enough to refuse, even outside
    // the field being written.
    const std::vector<CopyWrite> w =
        WriteFieldsToCopies(gd.view, before.copies, {{HeaderField::Version, "V2.000"}});
    // Results come in the order of the copies passed in: low-density first, then the boot copy,
    // which is still written although the other was refused.
    EXPECT_EQ(w[0].outcome, CopyWriteOutcome::Stale);
    EXPECT_EQ(w[1].outcome, CopyWriteOutcome::Written);
    EXPECT_EQ(discfix::ReadFile(gd.track1), low);
}

}  // namespace
