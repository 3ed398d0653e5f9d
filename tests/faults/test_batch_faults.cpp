// A batch over many images when one image's run throws (out of memory above all) or worker
// threads cannot be started: that image alone fails with its own line, every other image is
// done and shown in order, and the batch returns so that the summary can be printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Batch.h"
#include "Cli.h"

namespace {

enum class Throw { BadAlloc, Runtime, Again, Int };

struct FaultCase {
    const char* name;
    unsigned workers;
    int threadsThatStart;            // -1: as many as asked
    Throw starterThrows;             // what a thread that cannot start throws
    std::set<std::size_t> failing;   // jobs whose run throws
    Throw runThrows;
    const char* line;                // the failing jobs' line ends so
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

[[noreturn]] void Raise(Throw kind) {
    switch (kind) {
        case Throw::BadAlloc:
            throw std::bad_alloc();
        case Throw::Runtime:
            throw std::runtime_error("disk on fire");
        case Throw::Again:
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        case Throw::Int:
            throw 7;
    }
    throw 0;
}

const FaultCase kCases[] = {
    {"OneImageOutOfMemory", 4, -1, Throw::Again, {5}, Throw::BadAlloc, ": out of memory"},
    {"FirstAndLastOutOfMemory", 3, -1, Throw::Again, {0, 19}, Throw::BadAlloc, ": out of memory"},
    {"OutOfMemoryOnOneWorker", 1, -1, Throw::Again, {7}, Throw::BadAlloc, ": out of memory"},
    {"OtherExceptionSaysWhat", 4, -1, Throw::Again, {3}, Throw::Runtime, ": disk on fire"},
    {"ResourceUnavailable", 4, -1, Throw::Again, {3}, Throw::Again, ": out of resources"},
    {"ThrownNonException", 4, -1, Throw::Again, {3}, Throw::Int, ": unexpected failure"},
    // --jobs far above what the system can start: the threads that did start do it all.
    {"OnlyTwoOfAThousandThreadsStart", 1000, 2, Throw::Again, {}, Throw::BadAlloc, ""},
    {"ThreadsOutOfMemory", 1000, 3, Throw::BadAlloc, {4}, Throw::BadAlloc, ": out of memory"},
    {"NoThreadStarts", 8, 0, Throw::Again, {}, Throw::BadAlloc, ""},
    {"NoThreadStartsAndOneImageOutOfMemory", 8, 0, Throw::BadAlloc, {2}, Throw::BadAlloc,
     ": out of memory"},
};

class BatchFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BatchFaults, TheImageFailsAloneAndTheBatchEnds) {
    const FaultCase& c = GetParam();
    constexpr std::size_t kImages = 20;
    std::vector<std::unique_ptr<CImageJob>> jobs;
    for (std::size_t i = 0; i < kImages; ++i)
        jobs.push_back(std::make_unique<CImageJob>("m" + std::to_string(i) + ".bin"));

    BatchOptions options;
    options.workers = c.workers;
    int started = 0;
    options.startThread = [&](std::function<void()> work) {
        if (c.threadsThatStart >= 0 && started >= c.threadsThatStart) Raise(c.starterThrows);
        ++started;
        return std::thread(std::move(work));
    };

    std::map<const CImageJob*, std::size_t> indexOf;
    for (std::size_t i = 0; i < kImages; ++i) indexOf[jobs[i].get()] = i;
    std::mutex mutex;
    std::set<std::thread::id> ran;  // the threads that ran a job
    auto run = [&](CImageJob& job) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ran.insert(std::this_thread::get_id());
        }
        const std::size_t i = indexOf.at(&job);
        job.out << "partial ";  // what a run said before it failed is not shown as an answer
        if (c.failing.count(i)) Raise(c.runThrows);
        job.out.str("done " + job.path);
        job.changed = true;
    };
    std::vector<std::string> shown;
    std::ostringstream err;
    auto emit = [&](CImageJob& job) { shown.push_back(job.out.str() + "|" + job.err.str()); };

    RunBatch(jobs, options, run, emit, err);

    ASSERT_EQ(shown.size(), kImages);  // every image, once, in order
    for (std::size_t i = 0; i < kImages; ++i) {
        const std::string& path = jobs[i]->path;
        if (c.failing.count(i)) {
            EXPECT_EQ(jobs[i]->status, kExitImage) << path;
            EXPECT_EQ(shown[i], "|vantor-cli: " + path + c.line + "\n");
        } else {
            EXPECT_EQ(jobs[i]->status, kExitOk) << path;
            EXPECT_EQ(shown[i], "done " + path + "|");
        }
    }
    if (c.threadsThatStart >= 0) {
        EXPECT_EQ(started, c.threadsThatStart);
        EXPECT_LE(ran.size(), std::size_t(std::max(1, c.threadsThatStart)));
    }
    if (c.threadsThatStart == 0) {
        EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
    }
    EXPECT_EQ(err.str(), "");  // no progress line was asked for
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Showing an image's answer can fail too: that image counts as failed and says so, and the
// images after it are still shown.
TEST(BatchFaults, ShowingAnAnswerOutOfMemory) {
    std::vector<std::unique_ptr<CImageJob>> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.push_back(std::make_unique<CImageJob>("m\n" + std::to_string(i) + ".bin"));
    BatchOptions options;
    options.workers = 2;
    std::vector<std::string> shown;
    std::ostringstream err;
    RunBatch(
        jobs, options, [](CImageJob& job) { job.out << "done"; },
        [&](CImageJob& job) {
            if (&job == jobs[1].get()) throw std::bad_alloc();
            shown.push_back(job.path);
        },
        err);
    EXPECT_EQ(shown, (std::vector<std::string>{"m\n0.bin", "m\n2.bin", "m\n3.bin", "m\n4.bin"}));
    EXPECT_EQ(jobs[1]->status, kExitImage);
    EXPECT_EQ(jobs[0]->status, kExitOk);
    // One line: the newline in the name does not start another.
    EXPECT_EQ(err.str(), "vantor-cli: m?1.bin: out of memory\n");
}

}  // namespace
