// A save stopped at each of its writes (the write fails, or the process ends just before or
// just after it): every sector it touches still holds a valid EDC, and holds its old bytes or
// its new ones, never a mix. And two processes that write the same image take turns.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "HookedImage.h"
#include "SectorCheck.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace testimage;
using hooked::Hooks;
using sectorcheck::SectorGood;

enum class Stop { FailWrite, ExitBefore, ExitAfter };

const char* StopName(Stop s) {
    switch (s) {
        case Stop::FailWrite:
            return "the write fails";
        case Stop::ExitBefore:
            return "the process ends before the write";
        case Stop::ExitAfter:
            return "the process ends after the write";
    }
    return "";
}

// A save that rewrites both sectors: a new title, and Europe dropped with its area text.
void Edit(CBootHeader& h) {
    h.SetTitle("AFTER THE KILL");
    h.SetRegionE(" ");
}

WriteOptions EditOptions() {
    WriteOptions options;
    options.areaText = AreaTextWrite::FollowRegionChanges;
    return options;
}

struct Expected {
    std::vector<unsigned char> oldHeader, newHeader, oldBlock, newBlock;
};

Expected ExpectedBytes(const Image& img) {
    Expected e;
    e.oldHeader.assign(img.bytes.begin() + img.headerOffset,
                       img.bytes.begin() + img.headerOffset + 256);
    CBootHeader model;
    std::array<unsigned char, 256> bytes{};
    std::memcpy(bytes.data(), e.oldHeader.data(), 256);
    model.SetHeaderBytes(bytes);
    Edit(model);
    e.newHeader.assign(model.HeaderBytes().begin(), model.HeaderBytes().end());
    e.oldBlock.assign(img.bytes.begin() + img.areaOffset, img.bytes.begin() + img.areaOffset + 96);
    e.newBlock.resize(96);
    PutAreaBlock(e.newBlock.data(), AreaRegions{true, true, false});
    return e;
}

// Each sector valid (when raw), the header and block each old or new as the stop point says,
// and nothing else of the image changed.
void ExpectWhole(const Image& img, const std::vector<unsigned char>& after, bool headerNew,
                 bool blockNew) {
    const Expected e = ExpectedBytes(img);
    ASSERT_EQ(after.size(), img.bytes.size());
    const std::vector<unsigned char> header(after.begin() + img.headerOffset,
                                            after.begin() + img.headerOffset + 256);
    const std::vector<unsigned char> block(after.begin() + img.areaOffset,
                                           after.begin() + img.areaOffset + 96);
    EXPECT_TRUE(header == (headerNew ? e.newHeader : e.oldHeader))
        << "[silent] header mixed or wrong";
    EXPECT_TRUE(block == (blockNew ? e.newBlock : e.oldBlock))
        << "[silent] area block mixed or wrong";
    Ranges allowed{{img.headerOffset, img.headerOffset + 256},
                   {img.areaOffset, img.areaOffset + 96}};
    if (IsRaw(img.layout)) {
        for (const unsigned s : {img.headerSector, img.headerSector + 6}) {
            EXPECT_TRUE(SectorGood(img.layout, after.data() + img.SectorStart(s)))
                << "[silent] sector " << s << " left with a wrong EDC";
            for (const auto& r : ParityRanges(img.layout, img.SectorStart(s))) allowed.push_back(r);
        }
    }
    for (const std::int64_t at : Changed(img.bytes, after))
        EXPECT_TRUE(Inside(at, allowed)) << "[outside-header] byte " << at << " changed";
}

Image MakeImage(SectorLayout layout) {
    std::mt19937 rng(0xC0FFEE);
    Recipe r;
    r.layout = layout;
    return Build(r, rng);
}

const SectorLayout kLayouts[] = {SectorLayout::Mode1_2352, SectorLayout::Mode2F1_2352,
                                 SectorLayout::Mode2F1_2336, SectorLayout::Plain};
constexpr int kWrites = 2;  // the area block's sector, then the header's

// Runs the save with a stop before or after write number at; returns whether it said Written.
// ExitBefore and ExitAfter run it in a child process that ends there.
bool SaveStoppedAt(const std::string& path, Stop stop, int at) {
    auto run = [&]() -> WriteOutcome {
        auto hooks = std::make_shared<Hooks>();
        if (stop == Stop::FailWrite) hooks->beforeWrite = [at](int call) { return call != at; };
#ifndef _WIN32
        if (stop == Stop::ExitBefore)
            hooks->beforeWrite = [at](int call) {
                if (call == at) _exit(100);
                return true;
            };
        if (stop == Stop::ExitAfter)
            hooks->afterWrite = [at](int call) {
                if (call == at) _exit(100);
            };
#endif
        CBootHeader h;
        h.SetOpener(hooked::Opener(hooks));
        if (h.OpenAndLocate(path) != LocateOutcome::Located) return WriteOutcome::NothingToWrite;
        Edit(h);
        return h.WriteBack(EditOptions());
    };
    if (stop == Stop::FailWrite) return run() == WriteOutcome::Written;
#ifdef _WIN32
    return false;
#else
    const pid_t child = fork();
    if (child == 0) _exit(run() == WriteOutcome::Written ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

TEST(WriteKills, EverySectorIsWholeWhereverTheSaveStops) {
    std::vector<Stop> stops{Stop::FailWrite};
#ifndef _WIN32
    stops.push_back(Stop::ExitBefore);
    stops.push_back(Stop::ExitAfter);
#endif
    for (const SectorLayout layout : kLayouts) {
        const Image img = MakeImage(layout);
        for (const Stop stop : stops) {
            for (int at = 0; at <= kWrites; ++at) {
                if (stop == Stop::ExitAfter && at == kWrites) continue;
                SCOPED_TRACE(std::string(StopName(stop)) + " at write " + std::to_string(at) +
                             ", layout " + std::to_string(int(layout)));
                TempFile file(img.bytes);
                const bool written = SaveStoppedAt(file.Path(), stop, at);
                // Writes before the stop landed (and the one it follows, for ExitAfter).
                const int landed = stop == Stop::ExitAfter ? at + 1 : at;
                EXPECT_EQ(written, at == kWrites);
                ExpectWhole(img, file.Read(), landed > 1, landed > 0);
                if (HasFailure()) return;

                // The next save, in a new process or this one, finishes the job.
                CBootHeader again;
                ASSERT_EQ(again.OpenAndLocate(file.Path()), LocateOutcome::Located);
                Edit(again);
                ASSERT_EQ(again.WriteBack(EditOptions()), WriteOutcome::Written);
                ExpectWhole(img, file.Read(), true, true);
            }
        }
    }
}

// The same store saves again after its write failed: the edit and the sectors come out whole.
TEST(WriteKills, TheStoreWhoseWriteFailedSavesItNext) {
    for (const SectorLayout layout : kLayouts) {
        for (int at = 0; at < kWrites; ++at) {
            SCOPED_TRACE("layout " + std::to_string(int(layout)) + ", write " + std::to_string(at));
            const Image img = MakeImage(layout);
            TempFile file(img.bytes);
            auto hooks = std::make_shared<Hooks>();
            hooks->beforeWrite = [at](int call) { return call != at; };
            CBootHeader h;
            h.SetOpener(hooked::Opener(hooks));
            ASSERT_EQ(h.OpenAndLocate(file.Path()), LocateOutcome::Located);
            Edit(h);
            EXPECT_EQ(h.WriteBack(EditOptions()), WriteOutcome::Failed);
            EXPECT_FALSE(h.LastWrite().message.empty());
            hooks->beforeWrite = nullptr;
            // Bytes of our own failed write are not taken for another program's change.
            WriteOptions refuse = EditOptions();
            refuse.onConflict = ConflictPolicy::Refuse;
            EXPECT_EQ(h.WriteBack(refuse), WriteOutcome::Written);
            ExpectWhole(img, file.Read(), true, true);
        }
    }
}

#ifndef _WIN32
// Another process writes while this one holds the image's lock: it is told Busy and writes
// nothing; once the lock is let go, its write goes through.
TEST(WriteKills, TwoProcessesTakeTurnsOnTheLock) {
    const Image img = MakeImage(SectorLayout::Mode1_2352);
    TempFile file(img.bytes);
    auto childSave = [&]() -> int {
        const pid_t child = fork();
        if (child == 0) {
            CBootHeader h;
            if (h.OpenAndLocate(file.Path()) != LocateOutcome::Located) _exit(99);
            Edit(h);
            WriteOptions quick = EditOptions();
            quick.lockWaitMs = 0;
            _exit(int(h.WriteBack(quick)));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::unique_ptr<CImageFile> holder = OpenImageFile(file.Path(), false);
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->LockForWrite(0), LockStatus::Locked);
    EXPECT_EQ(childSave(), int(WriteOutcome::Busy));
    EXPECT_TRUE(file.Read() == img.bytes);
    holder->Unlock();
    EXPECT_EQ(childSave(), int(WriteOutcome::Written));
    ExpectWhole(img, file.Read(), true, true);
}
#endif

}  // namespace
