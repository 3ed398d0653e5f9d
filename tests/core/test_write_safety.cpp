// Writes that survive each other: the image's write lock, merging only the changed fields into
// the header as the file holds it now, conflicts, a file cut short mid-write, the file at the
// path checked through the image, and a FIFO swapped in under the name.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BootHeader.h"
#include "HookedImage.h"
#include "TestImages.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace {

namespace fs = std::filesystem;
using hooked::Hooks;

constexpr std::int64_t kAt = 2'000;  // where the header lies in the test images

std::string MakeImageFile(const vt::TempDir& dir, const char* name = "a.img") {
    const std::string path = dir.File(name);
    vt::MakeImage(path, 6'000, {{kAt, vt::HeaderBlock(3)}, {5'990, "tailbytes"}});
    return path;
}

std::string Field(const std::string& path, HeaderField f) {
    return vt::ReadBytes(path, kAt + FieldInfo(f).offset, FieldInfo(f).length);
}

std::string Padded(const std::string& text, HeaderField f) {
    std::string out = text;
    out.resize(FieldInfo(f).length, ' ');
    return out;
}

TEST(WriteLock, OneWriteHoldsTheLockFromReadToFlush) {
    vt::TempDir dir;
    const std::string path = MakeImageFile(dir);
    auto hooks = std::make_shared<Hooks>();
    auto log = std::make_shared<std::string>();
    CBootHeader h;
    h.SetOpener(hooked::Opener(hooks, log));
    ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located);
    log->clear();
    h.SetTitle("LOCKED");
    ASSERT_EQ(h.WriteBack(), WriteOutcome::Written);
    // Locked, the header read as it is now, written once, flushed, then unlocked.
    EXPECT_EQ(*log, "LRWCU");
    EXPECT_EQ(Field(path, HeaderField::Title), Padded("LOCKED", HeaderField::Title));
}

TEST(WriteLock, AnotherHolderMakesTheWriteBusyAndChangesNothing) {
    vt::TempDir dir;
    const std::string path = MakeImageFile(dir);
    const std::string before = vt::ReadAll(path);
    CBootHeader h;
    ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located);
    h.SetTitle("WAITED");

    const std::unique_ptr<CImageFile> holder = OpenImageFile(path, false);
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->LockForWrite(0), LockStatus::Locked);
    WriteOptions quick;
    quick.lockWaitMs = 0;
    EXPECT_EQ(h.WriteBack(quick), WriteOutcome::Busy);
    EXPECT_EQ(h.LastWrite().message, "the image is being written by another program");
    EXPECT_EQ(vt::ReadAll(path), before);

    holder->Unlock();
    EXPECT_EQ(h.WriteBack(quick), WriteOutcome::Written);
    EXPECT_EQ(Field(path, HeaderField::Title), Padded("WAITED", HeaderField::Title));
}

// Two stores load the same image; each changes fields; A writes, then B. B's write puts only
// its own changes on the header as A left it.
TEST(ConcurrentWriters, TheSecondWriteKeepsTheFirstWritersFields) {
    struct Edit {
        HeaderField field;
        const char* text;
    };
    const struct {
        const char* name;
        std::vector<Edit> a, b;
        ConflictPolicy policy;
        WriteOutcome outcome;
        std::vector<HeaderField> conflicts;
        std::vector<Edit> after;  // fields as the file holds them at the end
    } rows[] = {
        {"DifferentFields",
         {{HeaderField::Title, "FROM A"}},
         {{HeaderField::ProductId, "T-B"}},
         ConflictPolicy::Refuse,
         WriteOutcome::Written,
         {},
         {{HeaderField::Title, "FROM A"}, {HeaderField::ProductId, "T-B"}}},
        {"OnlyAWroteBKeepsItsLoadedCopy",
         {{HeaderField::RegionU, "U"}},
         {},
         ConflictPolicy::Refuse,
         WriteOutcome::Written,
         {},
         {{HeaderField::RegionU, "U"}}},
        {"SameFieldOverwritten",
         {{HeaderField::Title, "FROM A"}},
         {{HeaderField::Title, "FROM B"}},
         ConflictPolicy::Overwrite,
         WriteOutcome::Written,
         {HeaderField::Title},
         {{HeaderField::Title, "FROM B"}}},
        {"SameFieldRefused",
         {{HeaderField::Title, "FROM A"}, {HeaderField::Version, "V9.000"}},
         {{HeaderField::Title, "FROM B"}, {HeaderField::ProductId, "T-B"}},
         ConflictPolicy::Refuse,
         WriteOutcome::Conflict,
         {HeaderField::Title},
         {{HeaderField::Title, "FROM A"}, {HeaderField::ProductId, ""}}},
        {"SameFieldSameValue",
         {{HeaderField::Title, "SAME"}},
         {{HeaderField::Title, "SAME"}},
         ConflictPolicy::Refuse,
         WriteOutcome::Written,
         {},
         {{HeaderField::Title, "SAME"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        vt::TempDir dir;
        const std::string path = MakeImageFile(dir);
        const std::string productBefore = Field(path, HeaderField::ProductId);
        CBootHeader a, b;
        ASSERT_EQ(a.OpenAndLocate(path), LocateOutcome::Located);
        ASSERT_EQ(b.OpenAndLocate(path), LocateOutcome::Located);
        for (const Edit& e : r.a) a.SetField(e.field, e.text);
        for (const Edit& e : r.b) b.SetField(e.field, e.text);
        ASSERT_EQ(a.WriteBack(), WriteOutcome::Written);
        WriteOptions options;
        options.onConflict = r.policy;
        EXPECT_EQ(b.WriteBack(options), r.outcome);
        EXPECT_EQ(b.LastWrite().conflicts, r.conflicts);
        for (const Edit& e : r.after) {
            // An empty text: the field as it was before either write.
            const std::string want = e.text[0] == '\0' ? productBefore : Padded(e.text, e.field);
            EXPECT_EQ(Field(path, e.field), want) << FieldInfo(e.field).key;
        }
        // After a write the copy holds what the file holds, the other writer's fields too.
        if (r.outcome == WriteOutcome::Written) {
            EXPECT_EQ(vt::ReadBytes(path, kAt, 256),
                      std::string(b.HeaderBytes().begin(), b.HeaderBytes().end()));
        }
    }
}

// After a conflict the caller takes the file's header, keeping its own changes or not.
TEST(ConcurrentWriters, AConflictIsSettledByTakingTheFilesHeader) {
    for (const bool keepMine : {true, false}) {
        SCOPED_TRACE(keepMine ? "keep mine" : "take theirs");
        vt::TempDir dir;
        const std::string path = MakeImageFile(dir);
        CBootHeader a, b;
        ASSERT_EQ(a.OpenAndLocate(path), LocateOutcome::Located);
        ASSERT_EQ(b.OpenAndLocate(path), LocateOutcome::Located);
        EXPECT_FALSE(b.TakeDiskHeader(true));  // nothing read under the lock yet
        a.SetTitle("FROM A");
        a.SetVersion("V2.000");
        b.SetTitle("FROM B");
        b.SetReleaseDate("20261217");
        ASSERT_EQ(a.WriteBack(), WriteOutcome::Written);
        WriteOptions refuse;
        refuse.onConflict = ConflictPolicy::Refuse;
        ASSERT_EQ(b.WriteBack(refuse), WriteOutcome::Conflict);
        EXPECT_EQ(b.DiskHeaderBytes(), a.HeaderBytes());
        ASSERT_TRUE(b.TakeDiskHeader(keepMine));
        EXPECT_EQ(b.LoadedHeaderBytes(), a.HeaderBytes());
        EXPECT_EQ(b.GetVersion(), "V2.000");  // the other writer's field, untouched here
        EXPECT_EQ(b.GetTitle(), Padded(keepMine ? "FROM B" : "FROM A", HeaderField::Title));
        EXPECT_EQ(b.WriteBack(refuse), WriteOutcome::Written);
        EXPECT_EQ(Field(path, HeaderField::Title),
                  Padded(keepMine ? "FROM B" : "FROM A", HeaderField::Title));
        EXPECT_EQ(Field(path, HeaderField::ReleaseDate),
                  keepMine ? std::string("20261217") : vt::HeaderBlock(3).substr(0x50, 8));
        EXPECT_EQ(Field(path, HeaderField::Version), "V2.000");
    }
}

// A pauses between reading the header and writing it; B tries to write meanwhile. B is held
// off (Busy with no wait, or waiting in a thread) and, once A is done, its change lands on
// A's: neither edit is lost, whatever the order the threads run in.
TEST(ConcurrentWriters, ASecondWriterDuringTheFirstsWriteIsHeldOffAndBothEditsSurvive) {
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "B waits in a thread" : "B does not wait");
        vt::TempDir dir;
        const std::string path = MakeImageFile(dir);
        auto hooks = std::make_shared<Hooks>();
        CBootHeader a, b;
        a.SetOpener(hooked::Opener(hooks));
        ASSERT_EQ(a.OpenAndLocate(path), LocateOutcome::Located);
        ASSERT_EQ(b.OpenAndLocate(path), LocateOutcome::Located);
        a.SetTitle("FROM A");
        b.SetProductId("T-FROM-B");

        WriteOutcome inPause = WriteOutcome::NothingToWrite;
        std::thread waiter;
        hooks->beforeWrite = [&](int call) {
            if (call != 0) return true;
            if (threaded) {
                waiter = std::thread([&] {
                    WriteOptions patient;
                    patient.lockWaitMs = 600'000;  // only a hang would wait that long
                    inPause = b.WriteBack(patient);
                });
            } else {
                WriteOptions quick;
                quick.lockWaitMs = 0;
                inPause = b.WriteBack(quick);
            }
            return true;
        };
        ASSERT_EQ(a.WriteBack(), WriteOutcome::Written);
        if (threaded) {
            waiter.join();
            EXPECT_EQ(inPause, WriteOutcome::Written);
        } else {
            EXPECT_EQ(inPause, WriteOutcome::Busy);
            EXPECT_EQ(b.WriteBack(), WriteOutcome::Written);
        }
        EXPECT_EQ(Field(path, HeaderField::Title), Padded("FROM A", HeaderField::Title));
        EXPECT_EQ(Field(path, HeaderField::ProductId), Padded("T-FROM-B", HeaderField::ProductId));
    }
}

// The size is checked on the file right before the write: a file cut short while the write
// waits is not written past its new end, and does not grow.
TEST(CutShort, TruncatedJustBeforeTheWriteIsRefusedAndNotGrown) {
    const std::int64_t cuts[] = {kAt + 100, kAt - 1, kAt + 255};
    for (const std::int64_t cut : cuts) {
        SCOPED_TRACE(cut);
        vt::TempDir dir;
        const std::string path = MakeImageFile(dir);
        const std::string before = vt::ReadAll(path);
        auto hooks = std::make_shared<Hooks>();
        hooks->beforeWrite = [&](int) {
            fs::resize_file(path, std::uintmax_t(cut));
            return true;
        };
        CBootHeader h;
        h.SetOpener(hooked::Opener(hooks));
        ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located);
        h.SetTitle("TOO LATE");
        EXPECT_EQ(h.WriteBack(), WriteOutcome::Failed);
        EXPECT_EQ(h.LastWrite().message, "the image was cut short while it was written");
        EXPECT_EQ(vt::ReadAll(path), before.substr(0, std::size_t(cut)));
    }
}

TEST(ImageFile, WritesNeverEndPastTheEnd) {
    const struct {
        const char* name;
        std::int64_t offset;
        std::size_t size;
        bool ok;
    } rows[] = {{"EndsAtTheEnd", 5'990, 10, true},   {"OneByteOver", 5'991, 10, false},
                {"StartsAtTheEnd", 6'000, 1, false}, {"FarPast", 1'000'000, 4, false},
                {"Negative", -1, 4, false},          {"Inside", 0, 6'000, true}};
    vt::TempDir dir;
    const std::string path = MakeImageFile(dir);
    const std::unique_ptr<CImageFile> f = OpenImageFile(path, false);
    ASSERT_TRUE(f);
    for (const auto& r : rows) {
        const std::vector<unsigned char> bytes(r.size, 0x5A);
        const std::string before = vt::ReadAll(path);
        EXPECT_EQ(f->WriteAt(r.offset, bytes.data(), bytes.size()), r.ok) << r.name;
        EXPECT_EQ(fs::file_size(path), 6'000u) << r.name;
        if (!r.ok) {
            EXPECT_EQ(vt::ReadAll(path), before) << r.name;
        }
    }
    EXPECT_TRUE(f->Commit());
}

TEST(ImageFile, TheFileAtThePathIsTheOneOpened) {
    const struct {
        const char* name;
        void (*change)(const std::string& path, const std::string& other);
        bool still;
    } rows[] = {
        {"Untouched", [](const std::string&, const std::string&) {}, true},
        {"ReplacedByRename", [](const std::string& p, const std::string& o) { fs::rename(o, p); },
         false},
#ifndef _WIN32  // Windows keeps an open file from being deleted or replaced
        {"Deleted", [](const std::string& p, const std::string&) { fs::remove(p); }, false},
        {"ReachedThroughALink",
         [](const std::string& p, const std::string& o) {
             fs::remove(o);
             fs::create_hard_link(p, o);
         },
         true},
#endif
    };
    for (const auto& r : rows) {
        vt::TempDir dir;
        const std::string path = MakeImageFile(dir), other = MakeImageFile(dir, "b.img");
        const std::unique_ptr<CImageFile> f = OpenImageFile(path, false);
        ASSERT_TRUE(f) << r.name;
#ifdef _WIN32
        if (std::string(r.name) == "ReplacedByRename") continue;
#endif
        r.change(path, other);
        EXPECT_EQ(f->StillAt(path), r.still) << r.name;
    }
    // An image that is no file of its own at a path keeps the default.
    vt::CMemoryImage memory(10, {});
    EXPECT_TRUE(memory.StillAt("/nowhere/at/all"));
}

TEST(WriteBack, AFailedFlushIsAFailedWrite) {
    vt::TempDir dir;
    const std::string path = MakeImageFile(dir);
    auto hooks = std::make_shared<Hooks>();
    hooks->beforeCommit = [] { return false; };
    CBootHeader h;
    h.SetOpener(hooked::Opener(hooks));
    ASSERT_EQ(h.OpenAndLocate(path), LocateOutcome::Located);
    h.SetTitle("NOT DURABLE");
    EXPECT_EQ(h.WriteBack(), WriteOutcome::Failed);
    EXPECT_NE(h.LastWrite().message.find("flushed"), std::string::npos) << h.LastWrite().message;
    hooks->beforeCommit = nullptr;
    EXPECT_EQ(h.WriteBack(), WriteOutcome::Written);
}

#ifndef _WIN32
// The name flips between a regular file and a FIFO while it is opened again and again: each
// open either refuses the FIFO or gets the regular file, and none waits for a FIFO's writer.
// (A wait would hang here until the test's time limit.)
TEST(OpenImage, FifoSwappedInUnderTheNameIsRefusedWithoutBlocking) {
    vt::TempDir dir;
    const std::string regular = MakeImageFile(dir, "regular.img");
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Two links, swapped in one step each time: the name points at the file or the FIFO.
    const std::string name = dir.File("name.img"), spare = dir.File("spare.img");
    fs::create_symlink(regular, name);
    fs::create_symlink(fifo, spare);
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop) {
            if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0)
                continue;
            // A file system that cannot swap: move a new link over the name instead.
            static unsigned i = 0;
            const std::string next = dir.File("next");
            std::error_code ec;
            fs::remove(next, ec);
            fs::create_symlink(++i % 2 ? regular : fifo, next, ec);
            fs::rename(next, name, ec);
        }
    });
    int regularOpens = 0, fifoOpens = 0;
    for (int i = 0; i < 20000; ++i) {
        for (const bool readOnly : {false, true}) {
            const std::unique_ptr<CImageFile> f = OpenImageFile(name, readOnly);
            if (!f) continue;
            ++(f->Size() == 6'000 ? regularOpens : fifoOpens);
        }
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(fifoOpens, 0);
    EXPECT_GT(regularOpens, 0);
}
#endif

}  // namespace
