// The profile file: where it lives, and values with any characters surviving a round trip.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Win32Backend.h"

namespace {

// Checks how a program's base name is taken from its path and how values are stored in and read
// from an INI file. The ProfileFile tests work in a folder of their own, which SetUp makes and
// TearDown removes; they hand the file's path to AfxWriteProfile and AfxReadProfile as UTF-8 and
// touch the same file by its wide name to prepare or inspect it. The bool result of a read tells
// an absent entry from an empty one. ProfileNode gives the same two functions a device and a pipe
// in place of a file.
struct BaseNameCase {
    const char* name;
    const char* path;
    const char* base;
};

class BaseNameTable : public ::testing::TestWithParam<BaseNameCase> {};

TEST_P(BaseNameTable, DropsFolderAndExtension) {
    EXPECT_EQ(AfxBaseNameOf(GetParam().path), GetParam().base);
}

// The extension starts at the last dot of the file name: "my.tool.exe" gives "my.tool". A dot in a
// folder's name does not count, so "C:\\a.b\\prog" stays "prog", and a dot that opens the name
// belongs to it, as in ".hidden".
const BaseNameCase kBaseNameCases[] = {
    {"Backslashes", "C:\\Program Files\\Vantor\\vantor.exe", "vantor"},
    {"ForwardSlashes", "C:/Program Files/Vantor/vantor.exe", "vantor"},
    {"DottedFolder", "C:\\a.b\\prog", "prog"},
    {"TwoDots", "C:\\x\\my.tool.exe", "my.tool"},
    {"NoFolder", "vantor.exe", "vantor"},
    {"LeadingDot", "C:\\x\\.hidden", ".hidden"},
    {"Unicode", "C:\\\xE6\x97\xA5\\v\xC3\xA4ntor.exe", "v\xC3\xA4ntor"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Profile, BaseNameTable, ::testing::ValuesIn(kBaseNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Profile, AppDataFolderIsKnown) {
    // The folder differs by user and machine, so the test can ask no more than that there is one.
    EXPECT_FALSE(AfxAppDataFolder().empty());
}

// A folder of its own under the temporary folder, with characters outside any ANSI code page.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        const std::wstring test =
            AfxWideFromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The path from GetTempPathW ends in a backslash, so the folder's name follows directly.
        // The test's name and the process number keep tests that run at the same time in separate
        // processes out of each other's folder.
        m_folder = std::wstring(temp) + L"vantor \u65E5\u00FC " + test +
                   std::to_wstring(GetCurrentProcessId());
        // The result is not checked, since a folder left from an earlier run will do. The file is
        // deleted next, so that each test begins without a profile.
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_file = m_folder + L"\\vantor.ini";
        DeleteFileW(m_file.c_str());
        m_path = AfxUtf8FromWide(m_file);
    }
    void TearDown() override {
        // The file has to go first: RemoveDirectoryW removes empty folders only.
        DeleteFileW(m_file.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    std::string Bytes() const {
        // Binary mode, so that the byte order mark and the line ends arrive as they are in the
        // file.
        std::ifstream in(m_file.c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::wstring m_folder, m_file;
    // The same file as m_file, in the UTF-8 form the profile functions take.
    std::string m_path;
};

TEST_F(ProfileFile, AbsentFileHasNoValue) {
    // Filled beforehand, to show that a failed read leaves the caller's string as it was.
    std::string value = "untouched";
    EXPECT_FALSE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(ProfileFile, UnicodeFolderSurvivesARoundTrip) {
    // Holds characters of two, three and four UTF-8 bytes; the last one needs a surrogate pair in
    // UTF-16. The closing backslash has to survive as well.
    const std::string folder = "C:\\Spiele \xC3\xBC\\\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE\\";
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", folder.c_str()));
    std::string value;
    ASSERT_TRUE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, folder);
    // A new file is UTF-16 from its first bytes on.
    const std::string bytes = Bytes();
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the little-endian byte order mark. It tells a reader that the rest is UTF-16, so
    // the characters do not hang on a code page.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
}

TEST_F(ProfileFile, OverwriteKeepsOneValue) {
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", "C:\\one\\"));
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", "C:\\two\\"));
    std::string value;
    ASSERT_TRUE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, "C:\\two\\");
}

TEST_F(ProfileFile, EmptyValueIsPresentAndOtherEntriesAreNot) {
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", ""));
    // Starts as "x", so the empty string below must have come from the read.
    std::string value = "x";
    EXPECT_TRUE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(AfxReadProfile(m_path, "VANTOR", "OTHER", value));
    EXPECT_FALSE(AfxReadProfile(m_path, "OTHER", "DEFDIR", value));
}

TEST_F(ProfileFile, NullValueRemovesTheEntry) {
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", "C:\\x\\"));
    // Null removes the entry, unlike the empty string, which is stored as a value; the removal
    // itself reports success.
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", nullptr));
    std::string value;
    EXPECT_FALSE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
}

TEST_F(ProfileFile, LongValueIsReadWhole) {
    // 3 + 3000 + 1 = 3004 characters, far more than a buffer of MAX_PATH holds, so a read into a
    // buffer of that size would cut it.
    const std::string folder = "C:\\" + std::string(3000, 'd') + "\\";
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", folder.c_str()));
    std::string value;
    ASSERT_TRUE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, folder);
}

TEST_F(ProfileFile, LineBreakCannotAddAnEntry) {
    // Written as it is, this value would put "OTHER=1" on a line of its own and so make a second
    // entry. The write is refused as a whole: DEFDIR is absent afterwards too.
    EXPECT_FALSE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", "C:\\x\\\r\nOTHER=1"));
    EXPECT_FALSE(AfxWriteProfile(m_path, "VANTOR", "DEF\nDIR", "C:\\x\\"));
    std::string value;
    EXPECT_FALSE(AfxReadProfile(m_path, "VANTOR", "OTHER", value));
    EXPECT_FALSE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
}

TEST_F(ProfileFile, ExistingAnsiFileIsStillRead) {
    {
        // The inner block closes the stream, so the bytes are in the file before it is read. They
        // carry no byte order mark.
        std::ofstream out(m_file.c_str(), std::ios::binary);
        out << "[VANTOR]\r\nDEFDIR=C:\\old\\\r\n";
    }
    std::string value;
    ASSERT_TRUE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, "C:\\old\\");
    ASSERT_TRUE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", "C:\\new\\"));
    ASSERT_TRUE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, "C:\\new\\");
}

// A folder where the file belongs is neither read nor replaced.
TEST_F(ProfileFile, FolderIsNeitherReadNorReplaced) {
    ASSERT_TRUE(CreateDirectoryW(m_file.c_str(), nullptr));
    std::string value = "untouched";
    EXPECT_FALSE(AfxReadProfile(m_path, "VANTOR", "DEFDIR", value));
    EXPECT_FALSE(AfxWriteProfile(m_path, "VANTOR", "DEFDIR", "C:\\x\\"));
    const DWORD attributes = GetFileAttributesW(m_file.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test below, so it is
    // ruled out first.
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(value, "untouched");
    // TearDown deletes a file of this name, not a folder. Left here, it would keep the outer
    // folder from being removed.
    RemoveDirectoryW(m_file.c_str());
}

// A pipe or a device named as the profile: read as absent at once (a pipe whose server never
// writes would hold a reader for ever), and never written.
struct NodeCase {
    const char* name;
    const wchar_t* path;  // a pipe's name gets the process's number appended
    bool pipe;
};
// Lets GoogleTest name the case in its messages.
void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(ProfileNode, IsNeitherReadNorWritten) {
    std::wstring path = GetParam().path;
    HANDLE server = INVALID_HANDLE_VALUE;
    if (GetParam().pipe) {
        path += std::to_wstring(GetCurrentProcessId());
        // The pipe must exist, or a refusal would show no more than that nothing was found under
        // the name. Nothing connects or writes at this end.
        server = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                  4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
    }
    std::string value = "untouched";
    EXPECT_FALSE(AfxReadProfile(AfxUtf8FromWide(path), "VANTOR", "DEFDIR", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_FALSE(AfxWriteProfile(AfxUtf8FromWide(path), "VANTOR", "DEFDIR", "C:\\x\\"));
    if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
}

const NodeCase kNodeCases[] = {
    {"NullDevice", L"\\\\.\\NUL", false},
    {"NamedPipe", L"\\\\.\\pipe\\vantor-profile-", true},
};

INSTANTIATE_TEST_SUITE_P(Profile, ProfileNode, ::testing::ValuesIn(kNodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileFile, NoPathNoValue) {
    std::string value;
    EXPECT_FALSE(AfxWriteProfile("", "VANTOR", "DEFDIR", "C:\\x\\"));
    EXPECT_FALSE(AfxReadProfile("", "VANTOR", "DEFDIR", value));
    // The path is good here, so the refusal comes from the null section.
    EXPECT_FALSE(AfxWriteProfile(m_path, nullptr, "DEFDIR", "C:\\x\\"));
}

}  // namespace
