// vantor-cli on .chd images that chdman made from a small GD-ROM set: show and JSON as for the
// set, set judged by chdman against the same edit on the extracted set, dry runs, damaged
// files, and kills while a save runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "ChdFile.h"
#include "ChdTestSets.h"
#include "CliRunner.h"

namespace {

using chdtest::Bytes;
using chdtest::Chdman;
using chdtest::HaveChdman;
namespace fs = std::filesystem;

// Cuts text at each newline. A newline at the very end opens no further line, so "a\n" and "a"
// both give one entry and empty text gives none, while a blank line in the middle counts as an
// empty entry. The damage tests rely on this to count the lines on stderr.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // Without a further newline, end is npos and end - at is a huge count, which substr cuts
        // down to the rest of the text.
        lines.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// A GD-ROM set packed into disc.chd in dir; false when chdman failed.
bool PackedGdi(const vt::TempDir& dir, const std::string& codec, unsigned bootSectors = 30) {
    const chdtest::DiscSet set = chdtest::MakeGdi(dir.Path(), bootSectors, 2);
    return chdtest::Pack(set, dir.File("disc.chd"), codec, 8);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave just the helper and the test would run on.
#define REQUIRE_CHDMAN() \
    if (!HaveChdman()) GTEST_SKIP() << "chdman is not installed (mame-tools)"

TEST(CliChd, ShowAndJsonDescribeTheBootTrackAsTheSetDoes) {
    REQUIRE_CHDMAN();
    vt::TempDir dir;
    ASSERT_TRUE(PackedGdi(dir, "default"));
    const std::string chd = dir.File("disc.chd");

    const auto text = clitest::RunCli({"show", chd});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Track number:             3 (2352-byte sectors)"), std::string::npos)
        << text.out;

    const auto fromChd = clitest::RunCli({"show", "--json", chd});
    const auto fromSet = clitest::RunCli({"show", "--json", dir.File("disc.gdi")});
    ASSERT_EQ(fromChd.exitCode, 0) << fromChd.err;
    ASSERT_EQ(fromSet.exitCode, 0) << fromSet.err;
    auto j = nlohmann::json::parse(fromChd.out);
    auto s = nlohmann::json::parse(fromSet.out);
    EXPECT_EQ(j["index"], chd);
    EXPECT_EQ(j["track_file"], chd);
    EXPECT_EQ(j["track_number"], 3);
    // Everything read off the header is the same as through the set it was packed from.
    for (const char* key : {"path", "index", "track_file"}) j.erase(key), s.erase(key);
    EXPECT_EQ(j, s);
}

// One edit tried on one codec. args holds just the options; the test puts "set" in front and the
// image path behind. name goes unaltered into the gtest name, so it may hold only letters, digits
// and underscores.
struct EditCase {
    const char* name;
    const char* codec;
    std::vector<std::string> args;
};
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

const EditCase kEdits[] = {
    {"title_default", "default", {"--title", "EDITED IN THE CHD"}},
    {"regions_cdzl", "cdzl", {"--regions", "J", "--product-id", "T-12345"}},
    {"fix_media_id_cdlz", "cdlz", {"--version", "V2.000", "--fix-media-id"}},
    {"title_uncompressed", "none", {"--title", "PLAIN HUNKS"}},
    // The low-density track's copy is another track inside the same .chd.
    {"all_copies_cdzl", "cdzl", {"--all-copies", "--title", "EVERY COPY"}},
};

class CliChdEdit : public ::testing::TestWithParam<EditCase> {};

// chdman verifies the edited file and unpacks from it exactly the tracks that the same
// command gives on the set unpacked from the original.
TEST_P(CliChdEdit, SetGivesWhatTheSameSetGivesOnTheExtractedSet) {
    REQUIRE_CHDMAN();
    const EditCase& c = GetParam();
    vt::TempDir dir;
    ASSERT_TRUE(PackedGdi(dir, c.codec));
    const std::string chd = dir.File("disc.chd");
    // Must come before the edit, since disc.chd is changed in place. The tracks kept in original
    // stay as they were, while the files unpacked on disk are edited later by the reference
    // command.
    const auto original = chdtest::Unpack(chd, dir.Path() / "original", true);
    ASSERT_EQ(original.size(), 3u);

    std::vector<std::string> onChd{"set"};
    onChd.insert(onChd.end(), c.args.begin(), c.args.end());
    std::vector<std::string> onSet = onChd;
    onChd.push_back(chd);
    onSet.push_back((dir.Path() / "original" / "out.gdi").string());
    const auto edited = clitest::RunCli(onChd);
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    EXPECT_EQ(edited.err, "");
    const auto reference = clitest::RunCli(onSet);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    if (std::string(c.codec) != "none") {
        EXPECT_TRUE(Chdman({"verify", "-i", chd}));
    }
    const auto got = chdtest::Unpack(chd, dir.Path() / "edited", true);
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
        // Read back from disk after the reference command ran, so want is the edited track, unlike
        // original[t], which holds the bytes from before.
        const Bytes want = chdtest::Load((dir.Path() / "original" /
                                          (t == 0   ? "out01.bin"
                                           : t == 1 ? "out02.raw"
                                                    : "out03.bin"))
                                             .string());
        EXPECT_TRUE(got[t] == want) << "track " << t + 1;
    }
    // Two commands that both did nothing would pass the comparison above; this catches that case.
    EXPECT_FALSE(got[2] == original[2]) << "the edit changed nothing";
    // Track 1 carries the low-density copy of the header, which must change with --all-copies and
    // stay byte for byte the same without it.
    const bool everyCopy = std::find(c.args.begin(), c.args.end(), "--all-copies") != c.args.end();
    EXPECT_EQ(got[0] == original[0], !everyCopy) << "track 1";
}

INSTANTIATE_TEST_SUITE_P(Edits, CliChdEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliChd, DryRunSaysWhatWouldChangeAndWritesNothing) {
    REQUIRE_CHDMAN();
    vt::TempDir dir;
    ASSERT_TRUE(PackedGdi(dir, "default"));
    const std::string chd = dir.File("disc.chd");
    const Bytes before = chdtest::Load(chd);
    const auto r = clitest::RunCli({"set", "--dry-run", "--title", "NOT WRITTEN", chd});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("title: ", 0), 0u) << r.out;
    EXPECT_TRUE(chdtest::Load(chd) == before);
}

// Ways a .chd can be broken, each done to a good file.
enum class Break { CutShort, MapCrc, HunkCrc, UnknownCodec, LyingSize };

// mentions is a piece that the error line of set must hold, which ties the refusal to the damage
// done; for lying_size it is just the file's name.
struct DamageCase {
    const char* name;
    Break how;
    const char* mentions;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

const DamageCase kDamage[] = {
    {"cut_short", Break::CutShort, "cut short"},     {"map_crc", Break::MapCrc, "map"},
    {"hunk_crc", Break::HunkCrc, "hunk is damaged"}, {"unknown_codec", Break::UnknownCodec, "zzzz"},
    {"lying_size", Break::LyingSize, "disc.chd"},
};

// Breaks the file at chd, which must still be good, as its own header tells where the map lies.
// The changes are made in memory and saved at the end, so a failed ASSERT returns with the file
// untouched.
void Damage(const std::string& chd, Break how) {
    Bytes b = chdtest::Load(chd);
    ChdHeader header;
    ASSERT_EQ(ParseChdHeader(b.data(), b.size(), std::int64_t(b.size()), header).status,
              ContainerStatus::Ok);
    switch (how) {
        case Break::CutShort:
            // Ends the file 8 bytes into the map: with mapOffset 1000, 1008 bytes are left.
            b.resize(std::size_t(header.mapOffset) + 8);
            break;
        case Break::MapCrc:
            // XOR with a nonzero value is sure to change the byte, which writing a fixed value
            // would not be.
            b[std::size_t(header.mapOffset) + 16 + 3] ^= 0x5A;
            break;
        case Break::HunkCrc: {
            // The file on disk is still whole here, so it opens and lists its hunks; the damage
            // goes into the copy in b.
            auto opened = CChdFile::Open(chd, true);
            ASSERT_TRUE(opened.file) << opened.message;
            // The largest stored hunk: its data changes, its CRC in the map does not.
            const ChdHunk* largest = nullptr;
            for (const ChdHunk& h : opened.file->Hunks())
                if (h.Stored() && (!largest || h.length > largest->length)) largest = &h;
            ASSERT_NE(largest, nullptr);
            b[std::size_t(largest->offset + largest->length / 2)] ^= 0xFF;
            break;
        }
        case Break::UnknownCodec:
            std::memcpy(b.data() + ChdHeader::kCompressorsAt, "zzzz", 4);
            break;
        case Break::LyingSize:
            // Claims 2^50 bytes for a small disc. The cast comes before the shift because shifting
            // a 32-bit int by 50 is undefined.
            WriteBe(b.data() + ChdHeader::kLogicalAt, std::uint64_t(1) << 50, 8);
            break;
    }
    chdtest::Save(chd, b);
}

class CliChdDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(CliChdDamage, OneLineStatusThreeAndNothingWritten) {
    REQUIRE_CHDMAN();
    const DamageCase& c = GetParam();
    vt::TempDir dir;
    ASSERT_TRUE(PackedGdi(dir, "cdzl"));
    const std::string chd = dir.File("disc.chd");
    Damage(chd, c.how);
    // Taken after the damage, so the last check compares with the broken file and shows that set
    // did not touch it.
    const Bytes before = chdtest::Load(chd);

    const auto show = clitest::RunCli({"show", chd});
    EXPECT_EQ(show.exitCode, 3) << show.err;
    EXPECT_EQ(LinesOf(show.err).size(), 1u) << show.err;
    const auto set = clitest::RunCli({"set", "--title", "NEVER", chd});
    EXPECT_EQ(set.exitCode, 3);
    const auto lines = LinesOf(set.err);
    ASSERT_EQ(lines.size(), 1u) << set.err;
    EXPECT_EQ(lines[0].rfind("vantor-cli: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    EXPECT_TRUE(chdtest::Load(chd) == before);
}

INSTANTIATE_TEST_SUITE_P(Files, CliChdDamage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns with the process still running, so a test can kill it midway; the caller has to collect
// it with WaitExit.
pid_t StartCli(std::vector<std::string> args) {
    return testspawn::StartQuiet(VANTOR_CLI_PATH, std::move(args));
}

// SIGKILL at moments spread over a whole save: whatever is left, chdman verifies it and it
// holds the old header or the new one.
TEST(CliChd, AKillDuringSetLeavesAChdThatVerifies) {
    REQUIRE_CHDMAN();
    vt::TempDir dir;
    // 2000 boot sectors in place of the default 30 give the save more work, and so the kills more
    // time to land in.
    ASSERT_TRUE(PackedGdi(dir, "cdzl", 2000));
    const std::string packed = dir.File("disc.chd");
    const std::string chd = dir.File("work.chd");

    // How long one whole save takes here, to spread the kills over it.
    fs::copy_file(packed, chd, fs::copy_options::overwrite_existing);
    const auto start = std::chrono::steady_clock::now();
    const pid_t whole = StartCli({"set", "--title", "KILLED", chd});
    ASSERT_GT(whole, 0);
    ASSERT_EQ(testspawn::WaitExit(whole), 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();

    const auto fresh = clitest::RunCli({"show", "--json", packed});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    const std::string oldTitle = nlohmann::json::parse(fresh.out)["title"];
    // The fixed seed repeats the same random sequence from run to run; the delays still scale with
    // the time measured.
    std::mt19937 rng(20261217);
    for (int round = 0; round < 5; ++round) {
        // A round that got to finish leaves the new title behind, so each one starts again from
        // the packed file.
        fs::copy_file(packed, chd, fs::copy_options::overwrite_existing);
        const pid_t pid = StartCli({"set", "--title", "KILLED", chd});
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(std::uniform_int_distribution<long long>(0, took)(rng)));
        ::kill(pid, SIGKILL);
        // Waits until the process is gone before the file is looked at. Its status is ignored: a
        // delay close to took may let the save finish before the signal.
        testspawn::WaitExit(pid);
        EXPECT_TRUE(Chdman({"verify", "-i", chd})) << "round " << round;
        const auto show = clitest::RunCli({"show", "--json", chd});
        ASSERT_EQ(show.exitCode, 0) << "round " << round << ": " << show.err;
        const std::string title = nlohmann::json::parse(show.out)["title"];
        EXPECT_TRUE(title == oldTitle || title.rfind("KILLED ", 0) == 0) << title;
    }
}

}  // namespace
