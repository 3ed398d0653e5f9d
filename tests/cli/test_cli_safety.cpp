// vantor-cli on disc sets whose boot track lies outside the index's folder, the wording of
// refused permissions and region letters, and show --json when an image's run runs out of
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliRunner.h"
#include "SectorCheck.h"
#include "TestImages.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using clitest::Joined;
using clitest::RunCli;
using clitest::RunResult;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kTrackSize = 4 * 2048;  // four 2048-byte sectors
constexpr std::int64_t kTitleAt = 0x80;        // the title field, from the header's start

// A 2048-byte-sector track with the header at its start, as a set's boot track holds it.
void MakeTrack(const std::string& path) {
    vt::MakeImage(path, kTrackSize, {{0, vt::HeaderBlock()}});
}

void MakeCue(const std::string& path, const std::string& trackName) {
    const std::string text =
        "FILE \"" + trackName + "\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    vt::MakeImage(path, std::int64_t(text.size()), {{0, text}});
}

std::string TitleOf(const std::string& track) {
    return vt::ReadBytes(track, kTitleAt, 127);
}

std::string Padded(const std::string& title) {
    return title + std::string(127 - title.size(), ' ');
}

// An error is one line on stderr, after the program's name.
void ExpectOneErrorLine(const RunResult& r) {
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.rfind("vantor-cli: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// ---- a boot track outside the index's folder ----

struct OutsideCase {
    const char* name;
    std::vector<std::string> command;  // the words before the index
    bool absolute;                     // the index names the track by its full path, else "../"
    bool allow;                        // --allow-outside given
    int exitCode;
    const char* out;  // in stdout
    bool written;     // the track's title is "NEW" afterwards
};
void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

const OutsideCase kOutsideCases[] = {
    {"LocateRefusesParent", {"locate"}, false, false, 3, "", false},
    {"LocateFollowsParentWhenAllowed", {"locate"}, false, true, 0, "0\n", false},
    {"ShowJsonRefusesAbsolute", {"show", "--json"}, true, false, 3, "\"error\":", false},
    {"ShowJsonFollowsAbsoluteWhenAllowed",
     {"show", "--json"},
     true,
     true,
     0,
     "\"track_number\":1",
     false},
    {"SetRefusesParent", {"set", "--title", "NEW"}, false, false, 3, "", false},
    {"DryRunRefusesAbsolute", {"set", "--dry-run", "--title", "NEW"}, true, false, 3, "", false},
    {"SetWritesAbsoluteWhenAllowed", {"set", "--title", "NEW"}, true, true, 0, "", true},
};

class OutsideTrack : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideTrack, IsFollowedOnlyWhenAllowed) {
    const OutsideCase& c = GetParam();
    clitest::TempDir dir;
    const std::string track = Joined(dir.Path(), "track.bin");
    MakeTrack(track);
    fs::create_directory(fs::u8path(dir / "sets"));
    const std::string index = Joined(dir / "sets", "game.cue");
    MakeCue(index, c.absolute ? track : "../track.bin");
    const std::string before = TitleOf(track);

    std::vector<std::string> args = c.command;
    if (c.allow) args.push_back("--allow-outside");
    args.push_back(index);
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (c.exitCode != 0) {
        ExpectOneErrorLine(r);
        // Says what was refused and how to have it followed.
        EXPECT_NE(r.err.find("outside the index's folder"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--allow-outside"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(TitleOf(track), c.written ? Padded("NEW") : before);
}

INSTANTIATE_TEST_SUITE_P(Cli, OutsideTrack, ::testing::ValuesIn(kOutsideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Indexes in other folders, by a relative and by a full path, and the file itself: one track,
// so one write, and every other run finds the title already there.
TEST(CliOutsideTrack, EveryNameOfOneTrackTakesTurns) {
    clitest::TempDir dir;
    const std::string track = Joined(dir / "shared", "track.bin");
    fs::create_directory(fs::u8path(dir / "shared"));
    MakeTrack(track);
    std::vector<std::string> args{"set", "--allow-outside", "--title", "NEW", "--jobs", "6"};
    for (const char* folder : {"a", "b", "c", "d"}) {
        fs::create_directory(fs::u8path(dir / folder));
        args.push_back(Joined(dir / folder, "game.cue"));
        MakeCue(args.back(), "../shared/track.bin");
    }
    args.push_back(Joined(dir.Path(), "full.cue"));
    MakeCue(args.back(), track);
    args.push_back(track);

    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "vantor-cli: 6 images: 1 changed, 5 unchanged, 0 without a header, 0 failed\n");
    EXPECT_EQ(TitleOf(track), Padded("NEW"));
}

// ---- what a refusal says ----

enum class Access { Normal, NoRead, ReadOnly };

struct MessageCase {
    const char* name;
    const char* file;  // made in the folder: a track (any name) or a .cue naming "track.bin"
    Access access;     // of that file
    std::vector<std::string> args;  // "@" stands for the file
    int exitCode;
    const char* says;  // the whole error line after "vantor-cli: ", with "@" for the file
};
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

const MessageCase kMessageCases[] = {
    {"UnreadableImage",
     "image.bin",
     Access::NoRead,
     {"show", "@"},
     3,
     "cannot open @: permission denied (it must be readable)"},
    {"UnreadableImageInDryRun",
     "image.bin",
     Access::NoRead,
     {"set", "--dry-run", "--title", "X", "@"},
     3,
     "cannot open @: permission denied (it must be readable)"},
    {"UnwritableImage",
     "image.bin",
     Access::ReadOnly,
     {"set", "--title", "X", "@"},
     3,
     "cannot open @: permission denied (it must be writable)"},
    {"UnreadableIndex",
     "game.cue",
     Access::NoRead,
     {"locate", "@"},
     3,
     "cannot open @: permission denied (it must be readable)"},
    {"RegionAccented",
     "image.bin",
     Access::Normal,
     {"set", "--regions", "J\xC3\xA9", "@"},
     2,
     "--regions: \"\xC3\xA9\" is not a region; use any of J, U, E (\"\" for none)"},
    {"RegionOutsideLatin1",
     "image.bin",
     Access::Normal,
     {"set", "--regions", "\xE6\x97\xA5", "@"},
     2,
     "--regions: \"\xE6\x97\xA5\" is not a region; use any of J, U, E (\"\" for none)"},
    {"RegionNotUtf8",
     "image.bin",
     Access::Normal,
     {"set", "--regions", "JU\xC3", "@"},
     2,
     "--regions: the value is not valid UTF-8 (at byte 2)"},
};

std::string At(const std::string& text, const std::string& path) {
    std::string out;
    for (const char c : text) out += c == '@' ? path : std::string(1, c);
    return out;
}

class RefusalMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RefusalMessage, NamesWhatIsMissing) {
    const MessageCase& c = GetParam();
    clitest::TempDir dir;
    const std::string track = Joined(dir.Path(), "track.bin");
    MakeTrack(track);
    const std::string file = Joined(dir.Path(), c.file);
    if (fs::path(c.file).extension() == ".cue")
        MakeCue(file, "track.bin");
    else if (file != track)
        MakeTrack(file);
    std::error_code ec;
    if (c.access == Access::NoRead) fs::permissions(fs::u8path(file), fs::perms::none, ec);
    if (c.access == Access::ReadOnly) clitest::SetReadOnly(file, true);
    ASSERT_FALSE(ec);
    if (c.access == Access::ReadOnly && !clitest::WriteRefused(file))
        GTEST_SKIP() << "this user may write to read-only files";
#ifdef _WIN32
    if (c.access == Access::NoRead) GTEST_SKIP() << "a file's mode does not stop reads here";
#endif
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(At(a, file));
    for (const std::string& a : args)
        if (!clitest::PassesAsIs(a)) GTEST_SKIP() << "the argument cannot reach the program as is";
    const std::string bytes = vt::ReadAll(track);

    // As an ordinary user: root may read and write any file.
    const RunResult r = RunCli(args, true);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vantor-cli: " + At(c.says, file) + "\n");
    fs::permissions(fs::u8path(file), fs::perms::owner_read | fs::perms::owner_write, ec);
    EXPECT_EQ(vt::ReadAll(track), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cli, RefusalMessage, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- show --json and check --json when memory runs out ----

// Where the faulty image's run runs out of memory.
enum class Fault { Open, Search };

struct MemoryCase {
    const char* name;
    const char* command;
    Fault fault;
    bool set;    // the faulty image is named by a .cue beside its track
    int status;  // of the run: the highest of its images' (check finds errors in the good one)
};
void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

const MemoryCase kMemoryCases[] = {
    {"OpeningTheImage", "show", Fault::Open, false, 3},
    {"SearchingTheImage", "show", Fault::Search, false, 3},
    {"SearchingASetsTrack", "show", Fault::Search, true, 3},
    {"CheckOpeningTheImage", "check", Fault::Open, false, 5},
    {"CheckReadingTheImage", "check", Fault::Search, false, 5},
    {"CheckReadingASetsTrack", "check", Fault::Search, true, 5},
};

class JsonOutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(JsonOutOfMemory, StillGivesTheImagesObject) {
    const MemoryCase& c = GetParam();
    clitest::TempDir dir;
    const std::string bad = Joined(dir.Path(), "bad.bin");
    const std::string good = Joined(dir.Path(), "good.bin");
    MakeTrack(bad);
    MakeTrack(good);
    const std::string index = Joined(dir.Path(), "bad.cue");
    if (c.set) MakeCue(index, "bad.bin");
    const std::string named = c.set ? index : bad;

    CliEnvironment env;
    env.processors = 2;
    const Fault fault = c.fault;
    env.opener = [bad, fault](const std::string& path, bool readOnly) {
        std::unique_ptr<CImageFile> file = OpenImageFile(path, readOnly);
        if (path != bad || !file) return file;
        if (fault == Fault::Open) throw std::bad_alloc();
        return std::unique_ptr<CImageFile>(std::make_unique<vt::CWatchedImage>(
            std::move(file), nullptr, [](int, std::int64_t) -> bool { throw std::bad_alloc(); }));
    };
    const std::vector<const char*> argv{"vantor-cli", c.command, "--json", named.c_str(),
                                        good.c_str()};
    std::ostringstream out, err;
    const int status = RunCli(int(argv.size()), argv.data(), out, err, env);
    EXPECT_EQ(status, c.status);

    const std::string message = named + ": out of memory";
    nlohmann::ordered_json failed{{"path", named},
                                  {"index", c.set ? nlohmann::ordered_json(index) : nullptr},
                                  {"track_file", nullptr},
                                  {"track_number", nullptr}};
    if (c.set) {
        failed["track_file"] = bad;
        failed["track_number"] = 1;
    }
    failed["error"] = {{"code", 3}, {"message", message}};
    std::istringstream lines(out.str());
    std::string first, second, more;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, failed.dump());
    // The next image is shown as ever.
    const auto shown = nlohmann::json::parse(second, nullptr, false);
    ASSERT_TRUE(shown.is_object()) << second;
    EXPECT_EQ(shown.value("path", ""), good);
    EXPECT_EQ(shown.value("offset", -1), 0);
    EXPECT_FALSE(std::getline(lines, more)) << more;
    EXPECT_EQ(err.str(), "vantor-cli: " + message +
                             "\nvantor-cli: 2 images: 1 read, 0 without a header, 1 failed\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, JsonOutOfMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a raw header sector whose EDC fails ----

constexpr std::size_t kRaw = 2352;

// Raw Mode 1 sectors, the header at the start of sector 0's user data, that sector's EDC broken.
std::vector<unsigned char> BrokenSectorImage() {
    std::mt19937 rng(2352);
    testimage::Recipe r;
    r.sectors = 8;
    r.headerSector = 0;
    r.junk = 0;
    r.area = false;
    std::vector<unsigned char> bytes = testimage::Build(r, rng).bytes;
    bytes[2064] ^= 0x01;  // the sector's EDC
    return bytes;
}

bool HeaderSectorSealed(const std::vector<unsigned char>& bytes) {
    return EdcMatches(SectorLayout::Mode1_2352, bytes.data());
}

struct SealCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the image
    const char* out;                // in stdout
    const char* err;                // in stderr ("" for none at all)
    bool titleWritten;
    bool sealed;  // the sector's EDC holds afterwards
};
void PrintTo(const SealCase& c, std::ostream* os) {
    *os << c.name;
}

const SealCase kSealCases[] = {
    {"ShowJsonNamesTheRawLayout",
     {"show", "--json", "@"},
     "\"sector\":{\"layout\":\"mode1_2352\",\"edc_ok\":false}",
     "",
     false,
     false},
    {"ShowTextSaysTheEdcFails", {"show", "@"}, "Mode 1", "", false, false},
    {"SetLeavesTheSectorAndSaysSo", {"set", "--title", "NEW", "@"}, "", "--reseal", true, false},
    {"SetResealsWhenAsked", {"set", "--reseal", "--title", "NEW", "@"}, "", "", true, true},
    {"DryRunNamesTheReseal",
     {"set", "--dry-run", "--reseal", "--title", "NEW", "@"},
     "edc_ecc: header sector at 0 (mode1_2352) recomputed",
     "",
     false,
     false},
};

class BrokenSector : public ::testing::TestWithParam<SealCase> {};

TEST_P(BrokenSector, IsToldApartAndResealedOnlyWhenAsked) {
    const SealCase& c = GetParam();
    clitest::TempDir dir;
    const std::string path = Joined(dir.Path(), "game.bin");
    const std::vector<unsigned char> original = BrokenSectorImage();
    clitest::WriteBytes(path, original);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "@" ? path : a);

    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (*c.err)
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.err, "");
    if (args[0] == "show" && args[1] == path) {
        EXPECT_NE(r.out.find("EDC fails its check"), std::string::npos) << r.out;
    }
    const std::vector<unsigned char> after = clitest::ReadBytes(path);
    ASSERT_EQ(after.size(), original.size());
    EXPECT_EQ(
        std::string(after.begin() + 16 + kTitleAt, after.begin() + 16 + kTitleAt + 3) == "NEW",
        c.titleWritten);
    EXPECT_EQ(HeaderSectorSealed(after), c.sealed);
    // Left as stored: the EDC and ECC bytes keep their old values.
    if (!c.sealed) {
        EXPECT_TRUE(
            std::equal(after.begin() + 2064, after.begin() + kRaw, original.begin() + 2064));
    }
    // Every other sector as it was.
    EXPECT_TRUE(std::equal(after.begin() + kRaw, after.end(), original.begin() + kRaw));
}

INSTANTIATE_TEST_SUITE_P(Cli, BrokenSector, ::testing::ValuesIn(kSealCases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Another program holds the image's write lock for the whole wait: nothing is written.
TEST(CliWrite, BusyImageIsNamedAsSuchAndLeftAlone) {
    clitest::TempDir dir;
    const std::string path = Joined(dir.Path(), "game.bin");
    MakeTrack(path);
    const std::string before = vt::ReadAll(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const RunResult r = RunCli({"set", "--title", "NEW", path});
    ::close(fd);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "vantor-cli: cannot write " + path +
                         ": the image is being written by another program\n");
    EXPECT_EQ(vt::ReadAll(path), before);
}
#endif

}  // namespace
