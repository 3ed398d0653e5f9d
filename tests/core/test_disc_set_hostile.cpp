// Disc set indexes written to do harm: a track that is the index itself, names that leave the
// index's folder, control bytes in names, and indexes built to make the parse slow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DiscSet.h"
#include "TestImages.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // "..."s keeps a NUL inside

constexpr std::int64_t kRaw = 2352;

// The index lives in <dir>/sets; "@DIR@" in its text stands for <dir>, absolute.
enum class Extra {
    None,
    HardLinkToIndex,  // <dir>/sets/link.bin is a second name of the index
    SymlinkToIndex,   // <dir>/sets/link.bin points at the index
};

struct HostileCase {
    const char* name;
    const char* index;  // file name in <dir>/sets
    std::string text;
    Extra extra;
    bool allowOutside;
    DiscSetStatus status;
    const char* chosenFile;             // its name as the index gives it, when Ok
    std::vector<std::string> mentions;  // in the message, when not Ok
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Cue(const std::string& name, const char* mode = "MODE1/2352") {
    return "REM HIGH-DENSITY AREA\nFILE \"" + name + "\" BINARY\n  TRACK 01 " + mode +
           "\n    INDEX 01 00:00:00\n";
}

std::string Gdi(const std::string& name) {
    return "1\n1 45000 4 2352 " + name + " 0\n";
}

// Where a set's tracks are: <dir>/sets/t.bin, <dir>/out.bin, <dir>/sets/sub/s.bin.
const HostileCase kCases[] = {
    // The track is the index: a write meant for the header would rewrite the index.
    {"CueNamesItself",
     "self.cue",
     "REM SEGA SEGAKATANA SEGA ENTERPRISES\n" + Cue("self.cue", "MODE1/2048"),
     Extra::None, false, DiscSetStatus::TrackIsIndex, nullptr,
     {"self.cue line 4", "is the index itself"}},
    {"CueNamesItselfThroughDot", "self.cue", Cue("./self.cue"), Extra::None, false,
     DiscSetStatus::TrackIsIndex, nullptr, {"is the index itself"}},
    {"CueNamesItselfThroughSubfolderAndBack", "self.cue", Cue("sub/../self.cue"), Extra::None,
     false, DiscSetStatus::TrackIsIndex, nullptr, {"is the index itself"}},
    {"CueNamesAHardLinkToItself", "self.cue", Cue("link.bin"), Extra::HardLinkToIndex, false,
     DiscSetStatus::TrackIsIndex, nullptr, {"link.bin", "is the index itself"}},
    {"CueNamesASymlinkToItself", "self.cue", Cue("link.bin"), Extra::SymlinkToIndex, false,
     DiscSetStatus::TrackIsIndex, nullptr, {"link.bin", "is the index itself"}},
    {"CueNamesItselfAllowedOutsideStillRefused", "self.cue", Cue("../sets/self.cue"),
     Extra::None, true, DiscSetStatus::TrackIsIndex, nullptr, {"is the index itself"}},
    {"GdiNamesItself", "self.gdi", Gdi("self.gdi"), Extra::None, false,
     DiscSetStatus::TrackIsIndex, nullptr, {"self.gdi line 2", "is the index itself"}},
    {"GdiNamesAHardLinkToItself", "self.gdi", Gdi("link.bin"), Extra::HardLinkToIndex, false,
     DiscSetStatus::TrackIsIndex, nullptr, {"is the index itself"}},

    // Names that leave the index's folder: refused unless allowed, before anything is opened.
    {"CueAbsoluteName", "game.cue", Cue("@DIR@/sets/t.bin"), Extra::None, false,
     DiscSetStatus::TrackOutside, nullptr, {"game.cue line 3", "outside the index's folder"}},
    {"CueClimbsOut", "game.cue", Cue("../out.bin"), Extra::None, false,
     DiscSetStatus::TrackOutside, nullptr, {"../out.bin", "outside the index's folder"}},
    {"CueClimbsOutThroughSubfolder", "game.cue", Cue("sub/../../out.bin"), Extra::None, false,
     DiscSetStatus::TrackOutside, nullptr, {"outside the index's folder"}},
    {"CueClimbsOutOfMissingFile", "game.cue", Cue("../none.bin"), Extra::None, false,
     DiscSetStatus::TrackOutside, nullptr, {"outside the index's folder"}},
    {"GdiAbsoluteName", "disc.gdi", Gdi("@DIR@/out.bin"), Extra::None, false,
     DiscSetStatus::TrackOutside, nullptr, {"disc.gdi line 2", "outside the index's folder"}},
    {"GdiClimbsOut", "disc.gdi", Gdi("../out.bin"), Extra::None, false,
     DiscSetStatus::TrackOutside, nullptr, {"outside the index's folder"}},
    {"CueAbsoluteNameAllowed", "game.cue", Cue("@DIR@/out.bin"), Extra::None, true,
     DiscSetStatus::Ok, "@DIR@/out.bin", {}},
    {"CueClimbsOutAllowed", "game.cue", Cue("../out.bin"), Extra::None, true, DiscSetStatus::Ok,
     "../out.bin", {}},
    {"GdiClimbsOutAllowed", "disc.gdi", Gdi("../out.bin"), Extra::None, true, DiscSetStatus::Ok,
     "../out.bin", {}},
    {"CueSubfolderAndBackStaysInside", "game.cue", Cue("sub/../t.bin"), Extra::None, false,
     DiscSetStatus::Ok, "sub/../t.bin", {}},
    {"CueSubfolderIsInside", "game.cue", Cue("sub/s.bin"), Extra::None, false, DiscSetStatus::Ok,
     "sub/s.bin", {}},
    // Only the boot track is ever opened; an audio track elsewhere does not matter.
    {"CueAudioTrackOutsideDoesNotMatter", "game.cue",
     "FILE \"/nowhere/a.raw\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE ../a.raw BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
     "REM HIGH-DENSITY AREA\nFILE t.bin BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n",
     Extra::None, false, DiscSetStatus::Ok, "t.bin", {}},

    // Control bytes in a name: the line is malformed, and says which byte.
    {"GdiNulCutsNoName", "disc.gdi", "1\n1 45000 4 2352 t.bin\0.iso 0\n"s,
     Extra::None, false, DiscSetStatus::Malformed, nullptr, {"disc.gdi line 2", "0x00"}},
    {"GdiQuotedNameWithNul", "disc.gdi", "1\n1 45000 4 2352 \"t.bin\0x\" 0\n"s,
     Extra::None, false, DiscSetStatus::Malformed, nullptr, {"line 2", "0x00"}},
    {"CueNulInName", "game.cue", Cue("t.bin\0.x"s), Extra::None, false,
     DiscSetStatus::Malformed, nullptr, {"game.cue line 2", "0x00"}},
    {"CueCarriageReturnInName", "game.cue", Cue("t.bin\r.x"), Extra::None, false,
     DiscSetStatus::Malformed, nullptr, {"line 2", "0x0D"}},
    {"CueTabInQuotedName", "game.cue", Cue("t\t.bin"), Extra::None, false,
     DiscSetStatus::Malformed, nullptr, {"line 2", "0x09"}},
    {"CueEscapeInName", "game.cue", Cue("t\x1B[2J.bin"), Extra::None, false,
     DiscSetStatus::Malformed, nullptr, {"line 2", "0x1B"}},
    {"CueDeleteInName", "game.cue", Cue("t\x7F.bin"), Extra::None, false,
     DiscSetStatus::Malformed, nullptr, {"line 2", "0x7F"}},
    {"CueNulOutsideANameIsHarmless", "game.cue", "REM \0\x01\n"s + Cue("t.bin"),
     Extra::None, false, DiscSetStatus::Ok, "t.bin", {}},
    {"CueLatin1AndUtf8NamesAreFine", "game.cue", Cue("caf\xC3\xA9 \xE9.bin"), Extra::None, false,
     DiscSetStatus::TrackMissing, nullptr, {"missing track file"}},
};

std::string Placed(const std::string& text, const std::string& dir) {
    std::string out = text;
    for (std::size_t at; (at = out.find("@DIR@")) != std::string::npos;) out.replace(at, 5, dir);
    return out;
}

class HostileIndex : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileIndex, RefusesOrResolvesInsideTheFolder) {
    const HostileCase& c = GetParam();
    vt::TempDir dir;
    const std::string root = dir.Path().string();
    fs::create_directories(dir.Path() / "sets" / "sub");
    const std::string index = dir.File("sets/" + std::string(c.index));
    const std::string text = Placed(c.text, root);
    std::ofstream(index, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    vt::MakeImage(dir.File("sets/t.bin"), 4 * kRaw, {});
    vt::MakeImage(dir.File("sets/sub/s.bin"), 4 * kRaw, {});
    vt::MakeImage(dir.File("out.bin"), 4 * kRaw, {});
    if (c.extra == Extra::HardLinkToIndex) fs::create_hard_link(index, dir.File("sets/link.bin"));
#ifndef _WIN32
    if (c.extra == Extra::SymlinkToIndex) fs::create_symlink(index, dir.File("sets/link.bin"));
#else
    if (c.extra == Extra::SymlinkToIndex) GTEST_SKIP() << "symbolic links need rights on Windows";
#endif
    const std::uintmax_t indexSize = fs::file_size(index);

    DiscSetOptions options;
    options.allowOutside = c.allowOutside;
    const DiscSetResult r = ResolveDiscSet(index, options);
    ASSERT_EQ(r.status, c.status) << r.message;
    if (c.status == DiscSetStatus::Ok) {
        EXPECT_EQ(r.chosen.file, Placed(c.chosenFile, root));
        const fs::path given = Placed(c.chosenFile, root);
        const fs::path expected = given.is_absolute() ? given : dir.Path() / "sets" / given;
        std::error_code ec;
        EXPECT_TRUE(fs::equivalent(r.chosen.path, expected, ec)) << r.chosen.path;
    } else {
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find('\0'), std::string::npos);
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.message.find(m), std::string::npos) << "'" << m << "' in: " << r.message;
    }
    // Resolving never writes: the index is as it was.
    EXPECT_EQ(fs::file_size(index), indexSize);
}

INSTANTIATE_TEST_SUITE_P(DiscSet, HostileIndex, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The options' default keeps tracks inside, as the call without options does.
TEST(DiscSetOptions, DefaultRefusesOutside) {
    vt::TempDir dir;
    fs::create_directory(dir.Path() / "sets");
    std::ofstream(dir.File("sets/game.cue"), std::ios::binary) << Cue("../out.bin");
    vt::MakeImage(dir.File("out.bin"), kRaw, {});
    EXPECT_EQ(ResolveDiscSet(dir.File("sets/game.cue")).status, DiscSetStatus::TrackOutside);
    EXPECT_EQ(ResolveDiscSet(dir.File("sets/game.cue"), DiscSetOptions{}).status,
              DiscSetStatus::TrackOutside);
}

// Indexes at the size limit built from what once made the parse take the square of their
// size: a remark of half a million words, a long name followed by thousands of INDEX lines,
// and a single endless word. Each still resolves to what it says (bench/disc_set_bench times
// them).
struct LargeCase {
    const char* name;
    std::string (*make)();
    DiscSetStatus status;
};
void PrintTo(const LargeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Filled(std::string head, const std::string& unit, const std::string& tail) {
    while (head.size() + unit.size() + tail.size() <= kMaxIndexSize) head += unit;
    return head + tail;
}

const LargeCase kLarge[] = {
    {"RemarkOfHalfAMillionWords",
     [] { return Filled(Cue("t.bin") + "REM", " a", "\n"); }, DiscSetStatus::Ok},
    {"LongNameTwiceAndManyIndexLines",
     [] {
         const std::string file = "FILE \"" + std::string(300000, 'n') + "\" BINARY\n";
         return Filled(file + "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + file +
                           "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
                       "    INDEX 02 00:00:00\n", "");
     },
     DiscSetStatus::TrackMissing},
    {"OneEndlessWord", [] { return Filled(Cue("t.bin") + "X", "x", "\n"); }, DiscSetStatus::Ok},
    {"EmptyLinesOnly", [] { return Filled(Cue("t.bin"), "\n", ""); }, DiscSetStatus::Ok},
};

class LargeIndex : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeIndex, ResolvesAtTheSizeLimit) {
    vt::TempDir dir;
    const std::string text = GetParam().make();
    ASSERT_LE(text.size(), kMaxIndexSize);
    ASSERT_GT(text.size(), kMaxIndexSize - 300000);
    std::ofstream(dir.File("game.cue"), std::ios::binary) << text;
    vt::MakeImage(dir.File("t.bin"), kRaw, {});
    const DiscSetResult r = ResolveDiscSet(dir.File("game.cue"));
    ASSERT_EQ(r.status, GetParam().status) << r.message;
    if (r.Ok()) {
        EXPECT_EQ(r.chosen.file, "t.bin");
    }
}

INSTANTIATE_TEST_SUITE_P(DiscSet, LargeIndex, ::testing::ValuesIn(kLarge),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
