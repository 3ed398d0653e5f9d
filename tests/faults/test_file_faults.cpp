// Real files changed between load and save: cut short, deleted, replaced, read-only, and a full
// disk (a tmpfs where the machine allows mounting one). POSIX only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "FaultImages.h"

namespace {

using namespace faults;

// Real files in a folder of their own.
class FileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantor-faults-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        if (m_mounted) umount2(m_dir.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // A tmpfs of the given size over the folder; false where this machine does not allow it.
    bool MountTmpfs(const std::string& options) {
        if (mount("tmpfs", m_dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        m_mounted = true;
        return true;
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    static void Write(const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_dir;
    bool m_mounted = false;
};

TEST_F(FileFaults, CutInsideTheHeaderBetweenLoadAndSaveFailsWithoutGrowing) {
    const std::string path = Path("image.bin");
    Write(path, SmallImage());
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(path), LocateOutcome::Located);
    ASSERT_EQ(truncate(path.c_str(), 1100), 0);
    header.SetTitle("NEW");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Failed) << "[silent]";
    const Bytes image = SmallImage();
    EXPECT_EQ(Read(path), Bytes(image.begin(), image.begin() + 1100));
    ExpectStoreStillWorks(header);
}

TEST_F(FileFaults, CutAfterTheHeaderStillSavesWithoutGrowing) {
    const std::string path = Path("image.bin");
    Write(path, SmallImage());
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(path), LocateOutcome::Located);
    ASSERT_EQ(truncate(path.c_str(), 1256), 0);
    header.SetTitle("NEW");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Written);
    const Bytes image = SmallImage();
    Bytes want(image.begin(), image.begin() + 1256);
    std::fill(want.begin() + 1000 + 0x80, want.begin() + 1000 + 0xFF, ' ');
    std::copy_n("NEW", 3, want.begin() + 1000 + 0x80);
    EXPECT_EQ(Read(path), want);
}

TEST_F(FileFaults, DeletedBetweenLoadAndSaveFails) {
    const std::string path = Path("image.bin");
    Write(path, SmallImage());
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(path), LocateOutcome::Located);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    header.SetTitle("NEW");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Failed) << "[silent]";
    EXPECT_FALSE(std::filesystem::exists(path));
    ExpectStoreStillWorks(header);
}

// Another file moved over the image's name after the load: the save must not report success
// for bytes that went into the replaced file, which nobody can reach any more.
TEST_F(FileFaults, ReplacedBetweenLoadAndSaveIsNotReportedAsSaved) {
    const std::string path = Path("image.bin");
    const std::string other = Path("other.bin");
    Write(path, SmallImage());
    Bytes replacement = SmallImage();
    replacement[0] = 0x01;
    Write(other, replacement);
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(path), LocateOutcome::Located);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    header.SetTitle("NEW");
    const WriteOutcome wrote = header.WriteBack();
    const Bytes after = Read(path);
    // Either the save went into the file that now has the name, or it says it failed.
    if (wrote == WriteOutcome::Written)
        EXPECT_EQ(after[1000 + 0x80], 'N')
            << "[silent] Written, but the file at the path did not change";
    else
        EXPECT_EQ(after, replacement);
}

TEST_F(FileFaults, ReadOnlyFileCannotBeOpenedForSavingAndIsReported) {
    // Root writes through permission bits; a file system mounted read-only stops everyone.
    const bool root = geteuid() == 0;
    if (root && !MountTmpfs("size=1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = Path("image.bin");
    Write(path, SmallImage());
    if (root) {
        ASSERT_EQ(mount("tmpfs", m_dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    } else {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }

    CBootHeader header;
    std::vector<std::string> reports;
    header.SetReporter([&](const std::string& m) { reports.push_back(m); });
    EXPECT_EQ(header.OpenAndLocate(path), LocateOutcome::OpenFailed);
    EXPECT_EQ(reports, std::vector<std::string>{CBootHeader::kCantOpenMessage});
    EXPECT_EQ(header.WriteBack(), WriteOutcome::NothingToWrite);

    // Opened for reading it shows the header, and a save says it failed.
    ASSERT_EQ(header.OpenAndLocate(path, LocateOptions{true, nullptr}), LocateOutcome::Located);
    header.SetTitle("NEW");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Failed) << "[silent]";
    EXPECT_EQ(Read(path), SmallImage());
    EXPECT_EQ(reports.size(), 1u);
}

// On a full tmpfs an in-place write needs no new space, unless the header's bytes after the
// signature lie in a hole of a sparse file: then the write fails for want of space.
TEST_F(FileFaults, FullDiskFailsTheSaveAndASaveAfterFreeingSpaceWrites) {
    if (geteuid() != 0 || !MountTmpfs("size=256k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    const long page = sysconf(_SC_PAGESIZE);
    const std::string path = Path("image.bin");
    const std::string filler = Path("filler");
    // The signature ends the first page; the rest of the header falls in the hole after it.
    Bytes first(std::size_t(page), 0x77);
    std::copy(kSig.begin(), kSig.end(), first.end() - 32);
    Write(path, first);
    ASSERT_EQ(truncate(path.c_str(), 4 * page), 0);
    {
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const Bytes block(std::size_t(page), 0x11);
        while (write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }

    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(path), LocateOutcome::Located);
    ASSERT_EQ(header.HeaderOffset(), page - 32);
    header.SetTitle("NEW TITLE");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Failed) << "[silent]";
    Bytes after = Read(path);
    ASSERT_EQ(after.size(), std::size_t(4 * page));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), after.begin()));
    for (std::size_t i = std::size_t(page) + 224; i < after.size(); ++i)
        ASSERT_EQ(after[i], 0) << i;

    ASSERT_EQ(std::remove(filler.c_str()), 0);
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Written);
    after = Read(path);
    ASSERT_EQ(after.size(), std::size_t(4 * page));
    EXPECT_EQ(std::string(after.begin() + page - 32 + 0x80, after.begin() + page - 32 + 0x89),
              "NEW TITLE");
}

TEST_F(FileFaults, FullDiskStillTakesAnInPlaceSave) {
    if (geteuid() != 0 || !MountTmpfs("size=256k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = Path("image.bin");
    Write(path, SmallImage());
    {
        std::ofstream fill(Path("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), std::streamsize(block.size()))) {
        }
    }
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(path), LocateOutcome::Located);
    header.SetTitle("NEW");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Written);
    Bytes want = SmallImage();
    std::fill(want.begin() + 1000 + 0x80, want.begin() + 1000 + 0xFF, ' ');
    std::copy_n("NEW", 3, want.begin() + 1000 + 0x80);
    EXPECT_EQ(Read(path), want);
}

}  // namespace
