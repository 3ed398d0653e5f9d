// The folder the Open command remembers, for both kinds of separator.
#include <gtest/gtest.h>

#include <string>

#include "Paths.h"

namespace {

struct FolderCase {
    // Becomes part of the test's name, so it holds letters and digits only and is unique in the
    // table.
    const char* name;
    PathStyle style;
    const char* path;
    // The expected folder, with its closing separator. It is empty when the path has none, so
    // folder plus file name always gives back the path.
    const char* folder;
};

class FolderOfPathTable : public ::testing::TestWithParam<FolderCase> {};

// The cut comes after the last separator of the row's style. Windows counts both slashes, so
// "C:/images\game.cdi" keeps "C:/images\"; Posix counts only '/', so "a\b\c.cdi" has no folder at
// all.
TEST_P(FolderOfPathTable, KeepsTheFolderWithItsSeparator) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(FolderOfPath(c.path, c.style), c.folder);
}

// The rows are judged as text, so none of these folders has to exist. In the UTF-8 row no byte of
// the two characters equals a separator, and they must come through unchanged.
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

// Leaves the style out, so the default is what is tested. On Posix a default that counted
// backslashes would answer "/data/a\" here.
TEST(FolderOfPathNative, FollowsTheSystem) {
#ifdef _WIN32
    EXPECT_EQ(FolderOfPath("C:\\images\\game.cdi"), "C:\\images\\");
#else
    EXPECT_EQ(FolderOfPath("/data/a\\b.cdi"), "/data/");
#endif
}

}  // namespace
