// The Qt backend's profile when its path is not a plain file: a FIFO, a device, a folder or a
// symbolic link to one is read as absent without blocking, and never written or replaced; a
// link to a regular file is followed, and stays a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Afx.h"
#include "ProfileFile.h"

namespace {

namespace fs = std::filesystem;

enum class Node {
    Absent,
    Regular,           // holds DEFDIR=/old/
    Fifo,
    Folder,
    LinkToRegular,     // to target.ini, which holds DEFDIR=/old/
    LinkToFifo,
    LinkToFolder,
    LinkToNowhere,
    LinkLoop,
    LinkToDevNull,     // the system's own device: written only through the check alone
    LinkToOwnDevice,   // a character device made in the test's folder (root only)
};

struct ProfileCase {
    const char* name;
    Node node;
    bool readable;  // the old value is read
    bool writable;  // a new value is written
};
void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

const ProfileCase kCases[] = {
    {"Absent", Node::Absent, false, true},
    {"Regular", Node::Regular, true, true},
    {"Fifo", Node::Fifo, false, false},
    {"Folder", Node::Folder, false, false},
    {"LinkToRegular", Node::LinkToRegular, true, true},
    {"LinkToFifo", Node::LinkToFifo, false, false},
    {"LinkToFolder", Node::LinkToFolder, false, false},
    {"LinkToNowhere", Node::LinkToNowhere, false, false},
    {"LinkLoop", Node::LinkLoop, false, false},
    {"LinkToDevNull", Node::LinkToDevNull, false, false},
    {"LinkToOwnDevice", Node::LinkToOwnDevice, false, false},
};

const char kOld[] = "[VANTOR]\nDEFDIR=/old/\n";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a path is, without following a link: the kind, and for a link where it points.
std::string Describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "absent";
    if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISCHR(st.st_mode)) return "device";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

class ProfileNodes : public ::testing::TestWithParam<ProfileCase> {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantor-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
        m_path = m_dir + "/vantor.ini";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string m_dir, m_path;
};

TEST_P(ProfileNodes, ReadOnlyAPlainFileAndReplaceNothingElse) {
    const ProfileCase& c = GetParam();
    const std::string target = m_dir + "/target";
    switch (c.node) {
        case Node::Absent:
            break;
        case Node::Regular:
            std::ofstream(m_path, std::ios::binary) << kOld;
            break;
        case Node::Fifo:
            ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
            break;
        case Node::Folder:
            fs::create_directory(m_path);
            break;
        case Node::LinkToRegular:
            std::ofstream(target, std::ios::binary) << kOld;
            fs::create_symlink(target, m_path);
            break;
        case Node::LinkToFifo:
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            fs::create_symlink(target, m_path);
            break;
        case Node::LinkToFolder:
            fs::create_directory(target);
            fs::create_symlink(target, m_path);
            break;
        case Node::LinkToNowhere:
            fs::create_symlink(target, m_path);
            break;
        case Node::LinkLoop:
            fs::create_symlink(m_path, target);
            fs::create_symlink(target, m_path);
            break;
        case Node::LinkToDevNull:
            fs::create_symlink("/dev/null", m_path);
            break;
        case Node::LinkToOwnDevice:
            // The null device's numbers, in the test's own folder: replaced by mistake, it
            // harms nothing.
            if (::mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                GTEST_SKIP() << "making a device node needs root";
            fs::create_symlink(target, m_path);
            break;
    }
    const std::string before = Describe(m_path);
    const std::string targetBefore = Describe(target);

    CWinApp app("Profile Test");
    app.m_strProfileName = m_path;
    // A FIFO that were opened for reading would block here until a writer came.
    EXPECT_EQ(app.GetProfileString("VANTOR", "DEFDIR", "fallback"),
              c.readable ? "/old/" : "fallback");
    EXPECT_EQ(ProfileReadable(m_path), c.readable);

    EXPECT_EQ(ProfileWritable(m_path), c.writable);
    // Through the program's own call unless a mistake would replace the system's /dev/null.
    if (c.node != Node::LinkToDevNull || ::geteuid() != 0) {
        EXPECT_EQ(bool(app.WriteProfileString("VANTOR", "DEFDIR", "/new/")), c.writable);
    }

    if (c.writable) {
        EXPECT_EQ(app.GetProfileString("VANTOR", "DEFDIR"), "/new/");
        // A link still points where it did; the file at its end has the value.
        EXPECT_EQ(Describe(m_path), c.node == Node::Absent ? "file" : before);
        if (c.node == Node::LinkToRegular) {
            EXPECT_NE(Read(target).find("DEFDIR=/new/"), std::string::npos);
        }
    } else {
        EXPECT_EQ(Describe(m_path), before);
        EXPECT_EQ(Describe(target), targetBefore);
    }
    if (c.node == Node::LinkToDevNull) {
        EXPECT_EQ(Describe("/dev/null"), "device");
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileNodes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
