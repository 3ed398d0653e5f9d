// vantor-cli on disc sets (.gdi, .cue) and on several images per call.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "SampleHeader.h"
#include "SectorCheck.h"

using namespace clitest;

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- disc sets ----

// The boot track of a GD-ROM: raw 2352-byte Mode 1 sectors from sector 45000 on, the header at
// the start of the first one's user data, every EDC/ECC valid.
Bytes BootTrack() {
    std::mt19937 rng(45000);
    testimage::Recipe r;
    r.layout = SectorLayout::Mode1_2352;
    r.sectors = 8;
    r.headerSector = 0;
    r.firstLba = 45000;
    r.junk = 0;
    return testimage::Build(r, rng).bytes;
}

Bytes Noise(std::size_t size, unsigned seed) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<unsigned char>((i * 131 + seed) ^ 0x5A);
    return b;
}

enum class Damage { None, MissingTrack, MalformedLine, NoDataTrack, ShortTrack };

struct SetCase {
    const char* name;
    const char* index;  // file name of the index
    const char* text;   // with T1, T2, T3 for the track files' names
    const char* t1;     // track file names
    const char* t2;
    const char* t3;
    Damage damage;
    int exitCode;
    const char* mentions;  // in the one error line, when it fails
};
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

const char kGdi[] = "3\n1 0 4 2352 T1 0\n2 756 0 2352 T2 0\n3 45000 4 2352 T3 0\n";
const char kGdiQuoted[] =
    "3\r\n1 0 4 2352 \"T1\" 0\r\n2 756 0 2352 \"T2\" 0\r\n3 45000 4 2352 \"T3\" 0\r\n";
const char kGdiAudioOnly[] = "3\n1 0 0 2352 T1 0\n2 756 0 2352 T2 0\n3 45000 0 2352 T3 0\n";
const char kGdiBroken[] = "3\n1 0 4 2352 T1 0\n2 756 0 2352 T2 0\n3 45000 4 T3 0\n";
const char kCue[] =
    "REM SINGLE-DENSITY AREA\nFILE \"T1\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
    "FILE \"T2\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
    "REM HIGH-DENSITY AREA\nFILE \"T3\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n";

const SetCase kSetCases[] = {
    {"Gdi", "disc.gdi", kGdi, "track01.bin", "track02.raw", "track03.bin", Damage::None, 0, ""},
    {"GdiNamesWithSpaces", "my disc.gdi", kGdiQuoted, "Game (Track 1).bin", "Game (Track 2).raw",
     "Game (Track 3).bin", Damage::None, 0, ""},
    {"Cue", "Game.CUE", kCue, "Game (Track 1).bin", "Game (Track 2).bin", "Game (Track 3).bin",
     Damage::None, 0, ""},
    {"GdiMissingTrack", "disc.gdi", kGdi, "track01.bin", "track02.raw", "track03.bin",
     Damage::MissingTrack, 3, "missing track file"},
    {"CueMissingTrack", "disc.cue", kCue, "a.bin", "b.bin", "c d.bin", Damage::MissingTrack, 3,
     "c d.bin"},
    {"GdiMalformedLine", "disc.gdi", kGdiBroken, "track01.bin", "track02.raw", "track03.bin",
     Damage::MalformedLine, 3, "disc.gdi line 4"},
    {"GdiNoDataTrack", "disc.gdi", kGdiAudioOnly, "track01.bin", "track02.raw", "track03.bin",
     Damage::NoDataTrack, 1, "no data track"},
    {"GdiShortTrack", "disc.gdi", kGdi, "track01.bin", "track02.raw", "track03.bin",
     Damage::ShortTrack, 3, "holds 1000 bytes"},
};

class DiscSetCli : public ::testing::TestWithParam<SetCase> {};

// Show and set through the index work on the boot track exactly as on the track itself; a
// broken set fails with one clear line and writes nothing.
TEST_P(DiscSetCli, ShowAndSetWorkOnTheBootTrack) {
    const SetCase& c = GetParam();
    TempDir dir;
    const std::string index = dir / c.index;
    const std::string t1 = dir / c.t1, t2 = dir / c.t2, t3 = dir / c.t3;
    std::string text = Replaced(Replaced(Replaced(c.text, "T1", c.t1), "T2", c.t2), "T3", c.t3);
    WriteBytes(index, Bytes(text.begin(), text.end()));
    const Bytes track1 = Noise(4 * 2352, 1), track2 = Noise(3 * 2352, 2);
    Bytes track3 = BootTrack();
    if (c.damage == Damage::ShortTrack) track3.resize(1000);
    WriteBytes(t1, track1);
    WriteBytes(t2, track2);
    if (c.damage != Damage::MissingTrack) WriteBytes(t3, track3);

    const RunResult shown = RunCli({"show", "--json", index});
    const RunResult set = RunCli({"set", index, "--title", "NEW TITLE", "--regions", "U"});
    if (c.exitCode != 0) {
        // show --json tells the failure on standard output too.
        const auto j = nlohmann::ordered_json::parse(shown.out, nullptr, false);
        EXPECT_EQ(j["index"], index);
        EXPECT_EQ(j["error"]["code"], c.exitCode);
        EXPECT_EQ("vantor-cli: " + j["error"]["message"].get<std::string>() + "\n", shown.err);
        EXPECT_EQ(set.out, "");
        for (const RunResult* r : {&shown, &set}) {
            EXPECT_EQ(r->exitCode, c.exitCode) << r->err;
            EXPECT_EQ(r->err.rfind("vantor-cli: ", 0), 0u) << r->err;
            EXPECT_EQ(std::count(r->err.begin(), r->err.end(), '\n'), 1) << r->err;
            EXPECT_NE(r->err.find(c.mentions), std::string::npos) << r->err;
        }
        EXPECT_EQ(ReadBytes(t1), track1);
        EXPECT_EQ(ReadBytes(t2), track2);
        if (c.damage != Damage::MissingTrack) {
            EXPECT_EQ(ReadBytes(t3), track3);
        }
        return;
    }

    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto j = nlohmann::ordered_json::parse(shown.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << shown.out;
    EXPECT_EQ(j["path"], index);
    EXPECT_EQ(j["index"], index);
    const std::string t3Shown = Joined(dir.Path(), c.t3);
    EXPECT_EQ(j["track_file"], t3Shown);
    EXPECT_EQ(j["track_number"], 3);
    EXPECT_EQ(j["offset"], 16);
    EXPECT_EQ(j["sector"], nlohmann::ordered_json({{"layout", "mode1_2352"}, {"edc_ok", true}}));
    EXPECT_EQ(j["title"], "TEST GAME" + std::string(118, ' '));

    const RunResult text1 = RunCli({"show", index});
    EXPECT_EQ(text1.exitCode, 0);
    EXPECT_NE(text1.out.find("Track file:               " + t3Shown + "\n"), std::string::npos)
        << text1.out;
    EXPECT_NE(text1.out.find("Track number:             3 (2352-byte sectors)\n"),
              std::string::npos);

    // The set changed the boot track's header and kept its sector valid; nothing else moved.
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(ReadBytes(t1), track1);
    EXPECT_EQ(ReadBytes(t2), track2);
    const Bytes after = ReadBytes(t3);
    ASSERT_EQ(after.size(), track3.size());
    EXPECT_EQ(std::string(after.begin() + 16 + 0x80, after.begin() + 16 + 0x89), "NEW TITLE");
    EXPECT_EQ(std::string(after.begin() + 16 + 0x30, after.begin() + 16 + 0x33), " U ");
    for (std::size_t i = 2352; i < after.size(); ++i)
        ASSERT_EQ(after[i], track3[i]) << "byte " << i << " outside the header's sector";
    EXPECT_TRUE(sectorcheck::SectorGood(SectorLayout::Mode1_2352, after.data()));

    // Opening the track itself finds the same header.
    const auto direct = nlohmann::ordered_json::parse(RunCli({"show", "--json", t3}).out);
    EXPECT_EQ(direct["title"], "NEW TITLE" + std::string(118, ' '));
    EXPECT_EQ(direct["offset"], 16);
}

INSTANTIATE_TEST_SUITE_P(Cli, DiscSetCli, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An index that is a folder or a FIFO is refused like any image, without waiting on it.
TEST(CliSets, IndexThatIsNotAFileIsRefused) {
    TempDir dir;
    const std::string folder = dir / "folder.gdi";
    const std::string fifo = dir / "fifo.cue";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::vector<std::pair<std::string, const char*>> rows{{folder, "directory"}};
#ifndef _WIN32  // Windows has no FIFOs
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    rows.push_back({fifo, "not a regular file"});
#endif
    for (const auto& [path, why] : rows) {
        const RunResult r = RunCli({"set", path, "--title", "X"});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
}

// ---- several images ----

constexpr std::size_t kAt = 1000;

// A small image with its header at kAt and the given title; none at all with no title.
Bytes SmallImage(const char* title) {
    Bytes b = Noise(4096, 7);
    for (std::size_t i = 0; i < 4096; ++i)
        if (b[i] == 'S') b[i] = 's';
    if (!title) return b;
    const auto header =
        testsupport::SampleHeader(testsupport::Padding::Zeros, {{0x80, 128, title}});
    std::copy(header.begin(), header.end(), b.begin() + kAt);
    return b;
}

// What set --title leaves in the title field: the text, padded with spaces to its 127 bytes.
void PutTitle(Bytes& b, const char* title) {
    testsupport::PutField(b.data() + kAt, 0x80, 127, title, testsupport::Padding::Spaces);
}

enum class Kind { Good, Headerless, ReadOnly, Missing };

struct BatchImage {
    const char* name;
    Kind kind;
};

const BatchImage kBatch[] = {
    {"good one.bin", Kind::Good},      {"headerless.bin", Kind::Headerless},
    {"read-only.bin", Kind::ReadOnly}, {"missing.bin", Kind::Missing},
    {"good two.bin", Kind::Good},
};

struct BatchCase {
    const char* name;
    std::vector<std::string> args;  // IMAGES stands for every image of kBatch, in order
    int exitCode;
    // Per image of kBatch: the error code in its JSON line (0: shown) or the title after a set.
    std::vector<int> codes;
    const char* summary;
    bool written;  // the good images got the new title
};
void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name;
}

class Batch : public ::testing::TestWithParam<BatchCase> {};

// A mix of images: each is handled on its own, the output keeps the order of the arguments, the
// exit status is the highest met and the summary counts each kind.
TEST_P(Batch, EachImageOnItsOwnInArgumentOrder) {
    const BatchCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> paths;
    for (const BatchImage& img : kBatch) {
        const std::string path = dir / img.name;
        paths.push_back(path);
        if (img.kind == Kind::Missing) continue;
        WriteBytes(path, SmallImage(img.kind == Kind::Headerless ? nullptr : "OLD"));
#ifdef _WIN32
        ASSERT_TRUE(SetReadOnly(path, img.kind == Kind::ReadOnly));
        if (img.kind == Kind::ReadOnly && !WriteRefused(path))
            GTEST_SKIP() << "this user may write to read-only files";
#else
        // Another user than the owner runs the command, so that read-only holds for root too.
        ASSERT_EQ(::chmod(path.c_str(), img.kind == Kind::ReadOnly ? 0444 : 0666), 0);
#endif
    }
    std::vector<Bytes> before;
    for (const std::string& p : paths) before.push_back(ReadBytes(p));
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        if (a == "IMAGES")
            args.insert(args.end(), paths.begin(), paths.end());
        else
            args.push_back(a);
    }
    const RunResult r = RunCli(args, true);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;

    // Errors first, one line per failed image in argument order, then the summary.
    const std::vector<std::string> errLines = Lines(r.err);
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), std::string("vantor-cli: ") + c.summary);
    std::vector<std::string> failedPaths;
    for (std::size_t i = 0; i < std::size(kBatch); ++i)
        if (c.codes[i] != 0) failedPaths.push_back(paths[i]);
    ASSERT_EQ(errLines.size(), failedPaths.size() + 1) << r.err;
    for (std::size_t i = 0; i < failedPaths.size(); ++i)
        EXPECT_NE(errLines[i].find(failedPaths[i]), std::string::npos) << errLines[i];

    if (c.args[0] == "show") {
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), std::size(kBatch)) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto j = nlohmann::ordered_json::parse(lines[i], nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << lines[i];
            EXPECT_EQ(j.begin().key(), "path");
            EXPECT_EQ(j["path"], paths[i]);
            if (c.codes[i] == 0) {
                EXPECT_EQ(j["offset"], kAt);
                EXPECT_FALSE(j.contains("error"));
            } else {
                EXPECT_FALSE(j.contains("offset"));
                EXPECT_EQ(j["error"]["code"], c.codes[i]);
                const std::string message = j["error"]["message"];
                EXPECT_NE(message.find(paths[i]), std::string::npos) << message;
            }
        }
    } else {
        EXPECT_EQ(r.out, "");
    }

    for (std::size_t i = 0; i < std::size(kBatch); ++i) {
        if (kBatch[i].kind == Kind::Missing) continue;
        Bytes expected = before[i];
        if (c.written && kBatch[i].kind == Kind::Good)
            PutTitle(expected, "NEW");
        EXPECT_EQ(ReadBytes(paths[i]), expected) << paths[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Batch,
    ::testing::Values(BatchCase{"ShowJson",
                                {"show", "--json", "IMAGES"},
                                3,
                                {0, 1, 0, 3, 0},
                                "5 images: 3 read, 1 without a header, 1 failed",
                                false},
                      BatchCase{"ShowJsonOneJob",
                                {"show", "--jobs", "1", "--json", "IMAGES"},
                                3,
                                {0, 1, 0, 3, 0},
                                "5 images: 3 read, 1 without a header, 1 failed",
                                false},
                      BatchCase{"Set",
                                {"set", "IMAGES", "--title", "NEW"},
                                3,
                                {0, 1, 3, 3, 0},
                                "5 images: 2 changed, 0 unchanged, 1 without a header, 2 failed",
                                true},
                      BatchCase{"SetOptionsFirstTwoJobs",
                                {"set", "--jobs", "2", "--title", "NEW", "IMAGES"},
                                3,
                                {0, 1, 3, 3, 0},
                                "5 images: 2 changed, 0 unchanged, 1 without a header, 2 failed",
                                true},
                      BatchCase{"SetSameTitleChangesNothing",
                                {"set", "IMAGES", "--title", "OLD"},
                                3,
                                {0, 1, 3, 3, 0},
                                "5 images: 0 changed, 2 unchanged, 1 without a header, 2 failed",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// Many images over several jobs come out as they do one at a time, in argument order.
TEST(CliSets, ParallelOutputEqualsSerialOutput) {
    TempDir dir;
    std::vector<std::string> args{"show"};
    for (int i = 0; i < 40; ++i) {
        const std::string title = "TITLE " + std::to_string(i);
        const std::string path = dir / ("image" + std::to_string(i) + ".bin");
        WriteBytes(path, SmallImage(i % 7 == 3 ? nullptr : title.c_str()));
        args.push_back(path);
    }
    args.push_back("--jobs");
    args.push_back("1");
    const RunResult serial = RunCli(args);
    args.back() = "8";
    const RunResult parallel = RunCli(args);
    EXPECT_EQ(serial.exitCode, 1);
    EXPECT_EQ(parallel.exitCode, 1);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
    // A heading before each image, a blank line between two.
    const std::vector<std::string> lines = Lines(serial.out);
    std::vector<std::string> headings;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("==> ", 0) == 0) {
            headings.push_back(lines[i]);
            if (i > 0) {
                EXPECT_EQ(lines[i - 1], "");
            }
        }
    ASSERT_EQ(headings.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(headings[std::size_t(i)],
                  "==> " + (dir / ("image" + std::to_string(i) + ".bin")) + " <==");
    EXPECT_NE(serial.err.find("40 images: 34 read, 6 without a header, 0 failed"),
              std::string::npos)
        << serial.err;
}

// locate with several images: the offset and the image's name per line, none for a failure.
TEST(CliSets, LocateSeveralNamesEachImage) {
    TempDir dir;
    const std::string a = dir / "a.bin", b = dir / "b.bin", gdi = dir / "disc.gdi";
    WriteBytes(a, SmallImage("A"));
    WriteBytes(b, SmallImage(nullptr));
    const std::string index =
        "3\n1 0 4 2352 t1.bin 0\n2 756 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n";
    WriteBytes(gdi, Bytes(index.begin(), index.end()));
    WriteBytes(dir / "t3.bin", BootTrack());
    const RunResult r = RunCli({"locate", a, b, gdi});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "1000\t" + a + "\n16\t" + gdi + "\n");
    EXPECT_EQ(r.err, "vantor-cli: no boot header in " + b +
                         "\nvantor-cli: 3 images: 2 read, 1 without a header, 0 failed\n");
    // One image: the offset alone, as always.
    EXPECT_EQ(RunCli({"locate", gdi}).out, "16\n");
}

// A failed set still says what it is, and which track it opened when it got that far.
TEST(CliSets, JsonLinesNameTheSetWhenItFails) {
    TempDir dir;
    const std::string index =
        "3\n1 0 4 2352 t1.bin 0\n2 756 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n";
    const std::string empty = dir / "empty.gdi", broken = dir / "broken.cue";
    WriteBytes(empty, Bytes(index.begin(), index.end()));
    WriteBytes(dir / "t3.bin", Bytes(3 * 2352, 0));  // no header in the boot track
    WriteBytes(broken, Bytes{'T', 'R', 'A', 'C', 'K', '\n'});
    const RunResult r = RunCli({"show", "--json", empty, broken});
    EXPECT_EQ(r.exitCode, 3);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const auto a = nlohmann::ordered_json::parse(lines[0]);
    const auto b = nlohmann::ordered_json::parse(lines[1]);
    const std::string t3 = Joined(dir.Path(), "t3.bin");
    EXPECT_EQ(a, nlohmann::ordered_json(
                     {{"path", empty},
                      {"index", empty},
                      {"track_file", t3},
                      {"track_number", 3},
                      {"error", {{"code", 1}, {"message", "no boot header in " + t3}}}}));
    EXPECT_EQ(b["index"], broken);
    EXPECT_TRUE(b["track_file"].is_null());
    EXPECT_EQ(b["error"]["code"], 3);
    EXPECT_NE(b["error"]["message"].get<std::string>().find("broken.cue line 1"),
              std::string::npos);
}

// A name that is not UTF-8 still gives valid JSON lines (its odd bytes replaced). Windows
// names are always Unicode.
#ifndef _WIN32
TEST(CliSets, JsonLinesStayValidForNamesThatAreNotUtf8) {
    TempDir dir;
    const std::string latin1 = dir / "caf\xE9.bin", missing = dir / "gone\xFF.bin";
    WriteBytes(latin1, SmallImage("OLD"));
    const RunResult r = RunCli({"show", "--json", latin1, missing});
    EXPECT_EQ(r.exitCode, 3);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const auto a = nlohmann::json::parse(lines[0], nullptr, false);
    const auto b = nlohmann::json::parse(lines[1], nullptr, false);
    ASSERT_FALSE(a.is_discarded() || b.is_discarded()) << r.out;
    EXPECT_EQ(a["path"], dir / "caf\xEF\xBF\xBD.bin");
    EXPECT_EQ(a["offset"], kAt);
    EXPECT_EQ(b["error"]["code"], 3);
}
#endif

// The same file named twice (once through a symbolic link) is set once and left alone once.
TEST(CliSets, SameFileTwiceTakesTurns) {
    TempDir dir;
    const std::string a = dir / "a.bin", link = dir / "link.bin";
    WriteBytes(a, SmallImage("OLD"));
#ifdef _WIN32
    // Symbolic links need privileges on Windows: another spelling of the same name instead.
    const std::string second = dir / "./a.bin";
#else
    ASSERT_EQ(::symlink(a.c_str(), link.c_str()), 0);
    const std::string second = link;
#endif
    const RunResult r = RunCli({"set", a, second, a, "--title", "NEW", "--jobs", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "vantor-cli: 3 images: 1 changed, 2 unchanged, 0 without a header, 0 failed\n");
    Bytes expected = SmallImage("OLD");
    PutTitle(expected, "NEW");
    EXPECT_EQ(ReadBytes(a), expected);
}

// --jobs wants a number from 1 on.
TEST(CliSets, JobsMustBePositive) {
    TempDir dir;
    const std::string a = dir / "a.bin";
    WriteBytes(a, SmallImage("OLD"));
    for (const char* n : {"0", "-1", "many"}) {
        const RunResult r = RunCli({"show", "--jobs", n, a});
        EXPECT_EQ(r.exitCode, 2) << n;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
