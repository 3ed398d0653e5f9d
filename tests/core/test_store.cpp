// Opening images, locating the header in real files and writing it back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "TestImages.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using vt::kSig;
namespace fs = std::filesystem;

// Takes a snapshot of the 256 header bytes as a string, which later setters or opens cannot alter
// and which compares directly with what vt::ReadBytes returns.
std::string Copy(const CBootHeader& h) {
    return std::string(h.HeaderBytes().begin(), h.HeaderBytes().end());
}

// Collects what the store reports to the user.
struct Reports {
    std::vector<std::string> messages;
    // The reporter captures this, so the Reports object must stay where it is for as long as h may
    // still report.
    void Attach(CBootHeader& h) {
        h.SetReporter([this](const std::string& m) { messages.push_back(m); });
    }
};

TEST(WriteBack, BytesReachTheFileBeforeTheImageIsClosed) {
    vt::TempDir dir;
    const std::string path = dir.File("a.img");
    vt::MakeImage(path, 100'000, {{40'000, vt::HeaderBlock()}, {99'990, "tailbytes"}});
    const std::string before = vt::ReadAll(path);

    CBootHeader h;
    ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located);
    h.SetProductId("T-1234N");
    h.SetTitle("NEW TITLE");
    ASSERT_EQ(h.WriteBack(), WriteOutcome::Written);
    ASSERT_TRUE(h.IsOpen());

    // The expected file is the original with just the 256 header bytes swapped, so a stray write
    // anywhere else, the tail bytes included, breaks the comparison.
    std::string want = before;
    want.replace(40'000, 256, Copy(h));
    EXPECT_EQ(vt::ReadAll(path), want);  // read through another handle while still open
    // The field at 0x40 is 10 bytes long; "T-1234N" fills 7 and three spaces follow.
    EXPECT_EQ(vt::ReadBytes(path, 40'000 + 0x40, 10), "T-1234N   ");  // padded with spaces
}

TEST(WriteBack, WithoutChangesLeavesTheFileAsItWas) {
    vt::TempDir dir;
    const std::string path = dir.File("a.img");
    vt::MakeImage(path, 5'000'001, {{4'000'000, vt::HeaderBlock(9)}});
    const std::string before = vt::ReadAll(path);
    CBootHeader h;
    ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located);
    // A located header with no edits still counts as Written; NothingToWrite is kept for the case
    // where no header is located.
    EXPECT_EQ(h.WriteBack(), WriteOutcome::Written);
    EXPECT_EQ(vt::ReadAll(path), before);
}

// One object goes through both images, so this shows two things: moving on does not undo the first
// file's header, and the edit made there does not leak into the second.
TEST(WriteBack, OpeningAnotherImageKeepsTheWrittenHeaderInTheFirst) {
    vt::TempDir dir;
    const std::string first = dir.File("first.img"), second = dir.File("second.img");
    vt::MakeImage(first, 10'000, {{512, vt::HeaderBlock(1)}});
    vt::MakeImage(second, 10'000, {{1024, vt::HeaderBlock(2)}});
    CBootHeader h;
    ASSERT_EQ(h.OpenAndLocate(first), LocateOutcome::Located);
    h.SetVersion("V9.999");
    ASSERT_EQ(h.WriteBack(), WriteOutcome::Written);
    const std::string written = Copy(h);
    ASSERT_EQ(h.OpenAndLocate(second), LocateOutcome::Located);
    EXPECT_EQ(vt::ReadBytes(first, 512, 256), written);
    EXPECT_EQ(Copy(h), vt::ReadBytes(second, 1024, 256));
}

TEST(WriteBack, NothingLocatedWritesNothingEvenAfterSetters) {
    vt::TempDir dir;
    const std::string withHeader = dir.File("with.img"), without = dir.File("without.img");
    vt::MakeImage(withHeader, 4'096, {{0, vt::HeaderBlock(3)}});
    // The signature is 32 bytes; with 31 of them the search must not settle for a near match.
    vt::MakeImage(without, 70'000, {{100, kSig.substr(0, 31)}});
    const std::string before = vt::ReadAll(without);

    CBootHeader h;
    ASSERT_EQ(h.OpenAndLocate(withHeader), LocateOutcome::Located);
    for (const HeaderFieldInfo& f : kHeaderFields) EXPECT_TRUE(h.FieldInFile(f.field)) << f.key;
    const std::string earlier = Copy(h);
    EXPECT_EQ(h.OpenAndLocate(without), LocateOutcome::NotLocated);
    // NotLocated is not OpenFailed: the file was opened and stays open, there is just no header in
    // it.
    EXPECT_TRUE(h.IsOpen());
    EXPECT_FALSE(h.FieldInFile(HeaderField::ProductId));  // nowhere to store it
    EXPECT_EQ(Copy(h), earlier);  // the previous image's header stays for the caller's fill
    h.SetTitle("CHANGED");
    // The setter changed only the copy in memory. With no located offset there is no place to
    // write it, and the earlier image's offset must not be used on this file.
    EXPECT_EQ(h.WriteBack(), WriteOutcome::NothingToWrite);
    EXPECT_EQ(vt::ReadAll(without), before);
}

// Windows refuses to delete an open file: the caller checks what happened.
void RemoveIfAllowed(const std::string& path) {
    // The error_code overload reports a refusal without throwing, which would end the test early.
    std::error_code ec;
    fs::remove(path, ec);
}

// The damage is done after the header was located, so the object still holds an offset that the
// file no longer backs. WriteBack has to notice this itself and return Failed instead of trusting
// what it learned on opening.
TEST(WriteBack, FailsWhenTheFileWasCutShortOrDeleted) {
    const struct {
        const char* name;
        void (*damage)(const std::string& path);
        std::int64_t sizeAfter;  // -1: the file is gone
    } rows[] = {
        {"TruncatedInsideTheHeader", [](const std::string& p) { fs::resize_file(p, 20'010); }, 20'010},
        {"TruncatedBeforeTheHeader", [](const std::string& p) { fs::resize_file(p, 100); }, 100},
        {"Deleted", RemoveIfAllowed, -1},
    };
    for (const auto& r : rows) {
        vt::TempDir dir;
        const std::string path = dir.File("a.img");
        vt::MakeImage(path, 40'000, {{20'000, vt::HeaderBlock()}});
        CBootHeader h;
        ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located) << r.name;
        r.damage(path);
#ifdef _WIN32
        // Windows refuses to delete a file that is open: the image stays whole and writable.
        if (r.sizeAfter < 0) {
            ASSERT_TRUE(fs::exists(path)) << r.name;
            h.SetTitle("X");
            EXPECT_EQ(h.WriteBack(), WriteOutcome::Written) << r.name;
            EXPECT_EQ(vt::ReadBytes(path, 20'000 + 0x80, 2), "X ") << r.name;
            continue;
        }
#endif
        // On POSIX systems a deleted file stays writable through a handle that is still open, so a
        // successful write alone would not prove that the image at this path was updated.
        h.SetTitle("X");
        EXPECT_EQ(h.WriteBack(), WriteOutcome::Failed) << r.name;
        if (r.sizeAfter >= 0) {
            // Writing at 20,000 could stretch the cut file again; its size has to stay at 20,010
            // or 100.
            EXPECT_EQ(std::int64_t(fs::file_size(path)), r.sizeAfter) << r.name;
        } else {
            EXPECT_FALSE(fs::exists(path)) << r.name;
        }
    }
}

// A header cut short by the end of the image: found, missing bytes zero, file never grows.
TEST(ShortHeader, LocatedWithMissingBytesZeroAndWrittenInsideTheFile) {
    // Each offset is the size less the header bytes that remain: 100, 32, 32 and 200 of the 256.
    // The 32-byte rows are the shortest header that can be found, the signature alone.
    const struct {
        const char* name;
        std::int64_t size;
        std::int64_t at;
    } rows[] = {{"HundredBytesLeft", 50'000, 50'000 - 100},
                {"OnlyTheSignature", 50'000, 50'000 - 32},
                {"WholeFileIsTheSignature", 32, 0},
                {"InTheTailOfALargeImage", 6'000'000, 6'000'000 - 200}};
    for (const auto& r : rows) {
        vt::TempDir dir;
        // The full image is opened first with a different header, so that bytes left over from it
        // would show up where the cut header must have zeros.
        const std::string full = dir.File("full.img"), cut = dir.File("cut.img");
        vt::MakeImage(full, 1'000, {{0, vt::HeaderBlock(5)}});
        const std::string block = vt::HeaderBlock(6);
        // For the first row 50,000 - 49,900 = 100. A 10-byte field at 0x40 ends at 74 and can be
        // stored whole; the title begins at 0x80, which is 128, and lies outside the file.
        const std::size_t inFile = std::size_t(r.size - r.at);
        vt::MakeImage(cut, r.size, {{r.at, block.substr(0, inFile)}});
        const std::string before = vt::ReadAll(cut);

        CBootHeader h;
        ASSERT_EQ(h.OpenAndLocate(full), LocateOutcome::Located);
        ASSERT_EQ(h.OpenAndLocate(cut), LocateOutcome::Located) << r.name;
        EXPECT_EQ(h.HeaderOffset(), r.at);
        EXPECT_EQ(h.HeaderBytesInFile(), inFile);
        std::string want = block.substr(0, inFile);
        want.resize(256, '\0');  // nothing of the earlier image
        EXPECT_EQ(Copy(h), want) << r.name;
        // Which fields a save can store whole: those that end inside the file.
        for (const HeaderFieldInfo& f : kHeaderFields)
            EXPECT_EQ(h.FieldInFile(f.field), std::size_t(f.offset) + f.length <= inFile)
                << r.name << " " << f.key;

        h.SetMediaId("GD");
        // In the row with 200 bytes left, the title begins at 128, so the file takes only its
        // first 72 characters. The write is still reported as Written.
        h.SetTitle(std::string(127, 't'));
        EXPECT_EQ(h.WriteBack(), WriteOutcome::Written) << r.name;
        // The copy keeps what it could not store, as the file's header joined it.
        EXPECT_EQ(h.GetTitle(), std::string(127, 't')) << r.name;
        EXPECT_EQ(h.GetMediaId(), "GD  ") << r.name;
        EXPECT_EQ(std::int64_t(fs::file_size(cut)), r.size) << r.name;
        std::string after = before;
        // Only the first inFile bytes of the copy may reach the file; the rest of the image must
        // match what was there before.
        after.replace(std::size_t(r.at), inFile, Copy(h).substr(0, inFile));
        EXPECT_EQ(vt::ReadAll(cut), after) << r.name;
    }
}

TEST(OpenImage, OnlyRegularFilesOpenAndOthersReportCantOpenFile) {
    vt::TempDir dir;
    const std::string good = dir.File("good.img");
    vt::MakeImage(good, 1'000, {{0, vt::HeaderBlock(7)}});
    fs::create_directory(dir.File("folder.img"));
    std::vector<std::pair<const char*, std::string>> rows = {
        {"Folder", dir.File("folder.img")},
        {"Missing", dir.File("missing.img")},
        {"EmptyPath", ""},
    };
#ifndef _WIN32
    ASSERT_EQ(mkfifo(dir.File("fifo.img").c_str(), 0600), 0);
    rows.push_back({"Fifo", dir.File("fifo.img")});  // opening would wait for a writer
    rows.push_back({"Device", "/dev/zero"});         // a search would never end
#endif
    for (const auto& [name, path] : rows) {
        for (bool readOnly : {false, true}) {
            // A new object for each try, so that the message list below holds the reports of this
            // try alone.
            CBootHeader h;
            Reports reports;
            reports.Attach(h);
            // Starting from an image that is open and located shows what a failed open clears (the
            // handle and the location) and what it keeps (the header bytes).
            ASSERT_EQ(h.OpenAndLocate(good), LocateOutcome::Located);
            const std::string earlier = Copy(h);
            LocateOptions options;
            options.readOnly = readOnly;
            EXPECT_EQ(h.OpenAndLocate(path, options), LocateOutcome::OpenFailed) << name;
            // Comparing the whole list demands exactly one message: none from opening the good
            // image and no second one from the failure.
            EXPECT_EQ(reports.messages, std::vector<std::string>{"Can't open file"}) << name;
            EXPECT_FALSE(h.IsOpen()) << name;
            EXPECT_FALSE(h.IsLocated()) << name;
            EXPECT_EQ(Copy(h), earlier) << name;
            EXPECT_EQ(h.WriteBack(), WriteOutcome::NothingToWrite) << name;
        }
    }
}

#ifndef _WIN32
// Root may write to any file: take an ordinary user's rights for the scope, if need be.
class AsOrdinaryUser {
public:
    // Only the effective user id is changed, and only if it was root's. The saved id remains 0,
    // which is what lets the destructor switch back.
    AsOrdinaryUser() : m_was(geteuid()) {
        if (m_was == 0) m_ok = seteuid(65534) == 0;
    }
    ~AsOrdinaryUser() {
        // Undoes only a switch that was really made. The result is dropped since a destructor has
        // no way to return it.
        if (m_was == 0 && m_ok) (void)seteuid(0);
    }
    // True if the process was not root to begin with or the switch worked. Callers must check it,
    // because root would open the read-only file for writing and the test would prove nothing.
    bool Ok() const { return m_was != 0 || m_ok; }

private:
    uid_t m_was;
    bool m_ok = false;
};
#endif

TEST(OpenImage, ReadOnlyFileOpensOnlyForReading) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions";
#else
    vt::TempDir dir;
    const std::string other = dir.File("other.img"), ro = dir.File("ro.img");
    vt::MakeImage(other, 1'000, {{0, vt::HeaderBlock(8)}});
    vt::MakeImage(ro, 70'000, {{33'000, vt::HeaderBlock(9)}});
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The files may have been created by root; after the switch the ordinary user must still be
    // able to open this one for writing.
    fs::permissions(other, fs::perms::all);
    const std::string before = vt::ReadAll(ro);

    CBootHeader h;
    Reports reports;
    reports.Attach(h);
    // Comes after the files and their permissions are set up, which may need the original rights.
    // As the last object declared it is destroyed first, so those rights are back before h and the
    // directory are torn down.
    AsOrdinaryUser user;
    ASSERT_TRUE(user.Ok());
    ASSERT_EQ(h.OpenAndLocate(other), LocateOutcome::Located);
    // Without readOnly an image is opened for writing too, so a file that can only be read is
    // refused at once and not at the first save.
    EXPECT_EQ(h.OpenAndLocate(ro), LocateOutcome::OpenFailed);
    EXPECT_EQ(reports.messages, std::vector<std::string>{"Can't open file"});
    EXPECT_FALSE(h.IsOpen());  // the earlier image was closed
    EXPECT_EQ(h.WriteBack(), WriteOutcome::NothingToWrite);

    LocateOptions readOnly;
    readOnly.readOnly = true;
    ASSERT_EQ(h.OpenAndLocate(ro, readOnly), LocateOutcome::Located);
    EXPECT_EQ(h.HeaderOffset(), 33'000);
    EXPECT_EQ(Copy(h), vt::ReadBytes(ro, 33'000, 256));
    h.SetTitle("NOT WRITTEN");
    // The header is located this time, so the answer is Failed and not NothingToWrite.
    EXPECT_EQ(h.WriteBack(), WriteOutcome::Failed);  // opened for reading: never silent
    // Still the one message from the refused open: neither the read-only open nor the failed write
    // added another.
    EXPECT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(vt::ReadAll(ro), before);
#endif
}

// Offsets past 2 GiB and 4 GiB, in sparse files: located, read and written at the right place.
TEST(LargeImages, HeadersPastTwoAndFourGibibytes) {
    // 2,500,000,000 is past 2^31 = 2,147,483,648 and would turn negative in a signed 32-bit
    // offset. 4,294,967,296 + 1,000 is past 2^32 and would wrap to 1,000 in an unsigned one. The
    // other two rows put the header in the last 256 bytes of the file.
    const struct {
        const char* name;
        std::int64_t size;
        std::int64_t at;
    } rows[] = {{"ThreeGBHeaderAtTheEnd", 3'000'000'000, 3'000'000'000 - 256},
                {"ThreeGBHeaderInTheMiddle", 3'000'000'000, 2'500'000'000},
                {"FiveGBHeaderAtTheEnd", 5'000'000'000, 5'000'000'000 - 256},
                {"FiveGBHeaderInTheMiddle", 5'000'000'000, 4'294'967'296 + 1'000}};
    for (const auto& r : rows) {
        vt::TempDir dir;
        const std::string path = dir.File("big.img");
        vt::MakeImage(path, r.size, {{r.at, vt::HeaderBlock(4)}});
        CBootHeader h;
        LocateOptions options;
        ASSERT_EQ(h.OpenAndLocate(path, options), LocateOutcome::Located) << r.name;
        EXPECT_EQ(h.HeaderOffset(), r.at) << r.name;
        EXPECT_EQ(Copy(h), vt::HeaderBlock(4)) << r.name;
        h.SetProductId("BIG-0001");
        ASSERT_EQ(h.WriteBack(), WriteOutcome::Written) << r.name;
        EXPECT_EQ(vt::ReadBytes(path, r.at, 256), Copy(h)) << r.name;
        // The byte just before the header was never set, so it must still be zero; a write that
        // starts one byte early would show here.
        EXPECT_EQ(vt::ReadBytes(path, r.at - 1, 1), std::string(1, '\0')) << r.name;
        EXPECT_EQ(std::int64_t(fs::file_size(path)), r.size) << r.name;
    }
}

}  // namespace
