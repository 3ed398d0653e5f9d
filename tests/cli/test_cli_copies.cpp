// show's boot file and copies of the header, and set --all-copies, on a small GD-ROM set whose
// low-density copy of the header says another title, and on a CD volume made by genisoimage.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "DiscFixtures.h"
#include "DiscSet.h"

namespace {

using clitest::RunCli;
using discfix::Bytes;

const Bytes kProgram(6000, 0x42);
constexpr std::size_t kLowSectors = 20;

struct GdSet {
    std::string gdi, track1, track3;
};

// Track 1: the low-density area, its own boot sector file saying lowTitle; track 2 audio;
// track 3: the high-density volume with the boot file. Mode 1 raw sectors, sealed.
bool BuildGd(const vt::TempDir& dir, const char* lowTitle, GdSet& gd) {
    Bytes iso;
    const Bytes ip = discfix::BootSectorFile("1ST_READ.BIN");
    // The volume is made for a start at kHighDensityStart, so the sector numbers inside it count
    // from the start of the disc and not of the track. When it cannot be made, the callers skip
    // their test.
    if (!discfix::MakeIso(dir, kHighDensityStart, ip, {{"1ST_READ.BIN", kProgram}}, iso))
        return false;
    // Starts as the same boot sectors that track 3 gets, so the title is the one header field in
    // which the copies differ.
    Bytes low = ip;
    low.resize(kLowSectors * 2048, 0);
    // The 128-byte title field is blanked first so that nothing of a longer old title shows behind
    // the new one. lowTitle must fit in those 128 bytes.
    std::memset(low.data() + 0x80, ' ', 128);
    std::memcpy(low.data() + 0x80, lowTitle, std::strlen(lowTitle));
    gd.track1 = dir.File("track01.bin");
    gd.track3 = dir.File("track03.bin");
    discfix::WriteFile(gd.track1,
                       discfix::RawTrack(low, 0, kLowSectors, SectorLayout::Mode1_2352, 0));
    discfix::WriteFile(dir.File("track02.raw"), Bytes(4 * 2352, 0));
    discfix::WriteFile(gd.track3, discfix::RawTrack(iso, 0, iso.size() / 2048,
                                                    SectorLayout::Mode1_2352, kHighDensityStart));
    // Each track line gives number, first sector, type (4 data, 0 audio), sector size, file and
    // offset. The starts 0 and 45000 have to agree with those the raw sectors were made with
    // above.
    const std::string index =
        "3\n1 0 4 2352 track01.bin 0\n2 300 0 2352 track02.raw 0\n3 45000 4 2352 track03.bin 0\n";
    gd.gdi = dir.File("disc.gdi");
    discfix::WriteFile(gd.gdi, Bytes(index.begin(), index.end()));
    return true;
}

// The title of the copy in the first raw sector of a track.
std::string TitleIn(const Bytes& track) {
    // A raw Mode 1 sector has 16 bytes of sync and header before its data, so title bytes 0x80 to
    // 0xFF are file bytes 144 to 271. The track must hold at least 272 bytes.
    return std::string(track.begin() + 16 + 0x80, track.begin() + 16 + 0x100);
}

// Checks whole 2352-byte sectors; a shorter rest at the end is passed over, and an empty track
// counts as sealed.
bool AllSealed(const Bytes& track) {
    for (std::size_t at = 0; at + 2352 <= track.size(); at += 2352)
        if (!sectorcheck::SectorGood(SectorLayout::Mode1_2352, track.data() + at)) return false;
    return true;
}

// title may have at most 128 characters; a longer one makes the unsigned subtraction wrap round.
// "X" gives X and 127 spaces.
std::string Padded(const std::string& title) {
    return title + std::string(128 - title.size(), ' ');
}

// lowTitle and bootTitle are the state after the command, so a dry run or a refused edit lists the
// old titles.
struct Row {
    const char* name;
    std::vector<std::string> args;  // the index is added last
    int exit;
    const char* out;        // a piece stdout must hold ("" for none)
    const char* err;        // a piece stderr must hold ("" for none)
    const char* lowTitle;   // what track 1's copy says afterwards
    const char* bootTitle;  // what track 3's copy says afterwards
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

const Row kRows[] = {
    {"show lists both copies and the disagreement", {"show"}, 0,
     "  Track 1 offset 16:      differs in title\n  Track 3 offset 16:      boot copy\n", "",
     "LOW TITLE", "SAMPLE GAME TITLE"},
    {"all copies say the new title", {"set", "--all-copies", "--title", "X"}, 0, "", "", "X",
     "X"},
    {"without all copies the low copy is left alone", {"set", "--title", "X"}, 0, "", "",
     "LOW TITLE", "X"},
    {"a dry run lists the copy's change", {"set", "--all-copies", "--title", "X", "--dry-run"},
     0, "copy in track 1 at offset 16: title: \"LOW TITLE", "", "LOW TITLE",
     "SAMPLE GAME TITLE"},
    {"area texts with all copies are refused", {"set", "--all-copies", "--region-free"}, 2, "",
     "--all-copies", "LOW TITLE", "SAMPLE GAME TITLE"},
};

class AllCopies : public ::testing::TestWithParam<Row> {};

TEST_P(AllCopies, ReachesTheCopiesAskedForAndKeepsEverySectorSealed) {
    const Row& row = GetParam();
    vt::TempDir dir;
    GdSet gd;
    if (!BuildGd(dir, "LOW TITLE", gd)) GTEST_SKIP() << "genisoimage is not installed";
    // Kept from before the command because a row names the old boot title without its padding;
    // rows that expect no change are compared with these bytes.
    const std::string bootBefore = TitleIn(discfix::ReadFile(gd.track3));
    std::vector<std::string> args = row.args;
    args.push_back(gd.gdi);
    const clitest::RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, row.exit) << r.err;
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    const Bytes low = discfix::ReadFile(gd.track1), high = discfix::ReadFile(gd.track3);
    EXPECT_EQ(TitleIn(low), Padded(row.lowTitle));
    // A std::string, so that the == below compares the text and not two pointers.
    const std::string sample = "SAMPLE GAME TITLE";
    EXPECT_EQ(TitleIn(high), row.bootTitle == sample ? bootBefore : Padded(row.bootTitle));
    EXPECT_TRUE(AllSealed(low));
    EXPECT_TRUE(AllSealed(high));
}

INSTANTIATE_TEST_SUITE_P(Table, AllCopies, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Anything but letters and digits becomes an underscore, as gtest
                             // requires, so "the copy's change" ends up as the_copy_s_change.
                             std::string n;
                             for (const char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(AllCopies, OnlyTheCopiesOwnSectorsChange) {
    vt::TempDir dir;
    GdSet gd;
    if (!BuildGd(dir, "LOW TITLE", gd)) GTEST_SKIP() << "genisoimage is not installed";
    const Bytes low = discfix::ReadFile(gd.track1), high = discfix::ReadFile(gd.track3);
    ASSERT_EQ(RunCli({"set", "--all-copies", "--title", "X", gd.gdi}).exitCode, 0);
    for (const auto& [before, path] : {std::pair{low, gd.track1}, std::pair{high, gd.track3}}) {
        const Bytes after = discfix::ReadFile(path);
        ASSERT_EQ(after.size(), before.size());
        // Byte 2352 is where the second sector starts. The first holds the title and its own seal,
        // so changes are allowed there alone.
        for (std::size_t i = 2352; i < after.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << path << " byte " << i;
    }
}

TEST(ShowDisc, JsonEndsWithTheBootFileAndTheCopies) {
    vt::TempDir dir;
    GdSet gd;
    if (!BuildGd(dir, "LOW TITLE", gd)) GTEST_SKIP() << "genisoimage is not installed";
    const clitest::RunResult r = RunCli({"show", "--json", gd.gdi});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // ordered_json keeps the keys as they stand in the output; plain json would sort them by name
    // and hide their order.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["boot_file"]["name"], "1ST_READ.BIN");
    EXPECT_EQ(j["boot_file"]["size"], kProgram.size());
    EXPECT_GT(j["boot_file"]["lba"].get<std::int64_t>(), kHighDensityStart);
    ASSERT_EQ(j["copies"].size(), 2u);
    EXPECT_EQ(j["copies"][0]["track_number"], 1);
    EXPECT_FALSE(j["copies"][0]["agrees"]);
    EXPECT_EQ(j["copies"][0]["differs_in"], nlohmann::ordered_json::array({"title"}));
    EXPECT_TRUE(j["copies"][1]["boot"]);
    // The keys show had before come first, as they were.
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(keys[0], "path");
    EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
              (std::vector<std::string>{"boot_file", "boot_file_reason", "copies",
                                        "copies_truncated", "copies_error"}));
}

TEST(ShowDisc, ACdVolumeGivesTheBootFilesSectorAndSize) {
    vt::TempDir dir;
    Bytes iso;
    Bytes program(12000);
    // Because 2048 is 89 * 23 + 1, each sector of the program starts one letter further on: A, B,
    // C. A sector number that is off by one within the file would thus fail the comparison below.
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = std::uint8_t('A' + i % 23);
    if (!discfix::MakeIso(dir, 0, discfix::BootSectorFile("1ST_READ.BIN"),
                          {{"1ST_READ.BIN", program}}, iso))
        GTEST_SKIP() << "genisoimage is not installed";
    const std::string path = dir.File("game.iso");
    discfix::WriteFile(path, iso);
    const clitest::RunResult js = RunCli({"show", "--json", path});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    const nlohmann::json j = nlohmann::json::parse(js.out);
    ASSERT_TRUE(j["boot_file"].is_object()) << js.out;
    const std::int64_t lba = j["boot_file"]["lba"];
    EXPECT_EQ(j["boot_file"]["size"], program.size());
    // The sector named holds the file's first bytes.
    ASSERT_LT(std::size_t(lba) * 2048 + 2048, iso.size() + 1);
    // The image has 2048-byte sectors from disc sector 0, so lba * 2048 is the offset in the file.
    // The ASSERT above keeps the read inside iso.
    EXPECT_EQ(std::memcmp(iso.data() + lba * 2048, program.data(), 2048), 0);

    const clitest::RunResult text = RunCli({"show", path});
    EXPECT_NE(text.out.find("Boot file:                1ST_READ.BIN at sector " +
                            std::to_string(lba) + ", 12000 bytes"),
              std::string::npos)
        << text.out;
    // Plain 2048-byte sectors have no 16 bytes in front, so the copy is at offset 0 here and not
    // at 16 as in the GD-ROM set.
    EXPECT_NE(text.out.find("Copies at track starts:   1\n  Track 1 offset 0:       boot copy\n"),
              std::string::npos)
        << text.out;
}

}  // namespace
