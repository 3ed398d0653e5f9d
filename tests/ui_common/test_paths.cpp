// The folder the Open command remembers, for both kinds of separator.
#include <gtest/gtest.h>

#include <string>

#include "Paths.h"

namespace {

struct FolderCase {
    const char* name;
    PathStyle style;
    const char* path;
    const char* folder;
};

class FolderOfPathTable : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfPathTable, KeepsTheFolderWithItsSeparator) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(FolderOfPath(c.path, c.style), c.folder);
}

const FolderCase kFolderCases[] = {
    {"PosixFile", PathStyle::Posix, "/data/game.cdi", "/data/"},
    {"PosixFolderNamedLikeAFile", PathStyle::Posix, "/data/game.cdi/game.cdi", "/data/game.cdi/"},
    {"PosixRoot", PathStyle::Posix, "/game.cdi", "/"},
    {"PosixBareName", PathStyle::Posix, "game.cdi", ""},
    {"PosixEmpty", PathStyle::Posix, "", ""},
    {"PosixBackslashIsPartOfTheName", PathStyle::Posix, "/data/a\\b.cdi", "/data/"},
    {"PosixOnlyBackslashes", PathStyle::Posix, "a\\b\\c.cdi", ""},
    {"WindowsBackslashes", PathStyle::Windows, "C:\\images\\game.cdi", "C:\\images\\"},
    {"WindowsForwardSlashes", PathStyle::Windows, "C:/images/game.cdi", "C:/images/"},
    {"WindowsMixedLastIsBackslash", PathStyle::Windows, "C:/images\\game.cdi", "C:/images\\"},
    {"WindowsMixedLastIsSlash", PathStyle::Windows, "C:\\images/game.cdi", "C:\\images/"},
    {"WindowsDriveRoot", PathStyle::Windows, "C:\\game.cdi", "C:\\"},
    {"WindowsShare", PathStyle::Windows, "\\\\server\\share\\game.cdi", "\\\\server\\share\\"},
    {"WindowsBareName", PathStyle::Windows, "game.cdi", ""},
    {"WindowsUtf8Folder", PathStyle::Windows, "C:\\\xC3\xBC\xE6\x97\xA5\\g.cdi",
     "C:\\\xC3\xBC\xE6\x97\xA5\\"},
};

INSTANTIATE_TEST_SUITE_P(Paths, FolderOfPathTable, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderOfPathNative, FollowsTheSystem) {
#ifdef _WIN32
    EXPECT_EQ(FolderOfPath("C:\\images\\game.cdi"), "C:\\images\\");
#else
    EXPECT_EQ(FolderOfPath("/data/a\\b.cdi"), "/data/");
#endif
}

}  // namespace

namespace {

struct DisplayCase {
    const char* name;
    std::string utf8;
    std::string shown;
};

class DisplayNameTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayNameTable, ShowsLatin1OrTheBytes) {
    EXPECT_EQ(Latin1DisplayName(GetParam().utf8), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayNameTable,
    ::testing::Values(DisplayCase{"Ascii", "Track 2.bin", "Track 2.bin"},
                      DisplayCase{"Latin1",
                                  "Pi\xC3\xB1"
                                  "a.bin",
                                  "Pi\xF1"
                                  "a.bin"},
                      DisplayCase{"OutsideLatin1", "\xE3\x83\x88.bin", "?.bin"},
                      DisplayCase{"FourBytes", "\xF0\x9F\x98\x80.bin", "?.bin"},
                      DisplayCase{"NotUtf8", "caf\xE9.bin", "caf\xE9.bin"},
                      DisplayCase{"CutShort", "x\xC3", "x\xC3"},
                      DisplayCase{"Overlong", "\xC0\xAF", "\xC0\xAF"},
                      DisplayCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
