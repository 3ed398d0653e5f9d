// One command over many images: worker threads, output in argument order, and the progress
// line on a terminal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChdFormat.h"
#include "Locator.h"

// One image of a command line and what its run printed, kept until its turn to be shown.
struct CImageJob {
    explicit CImageJob(std::string p) : path(std::move(p)) {}

    std::string path;  // as given
    std::ostringstream out;
    std::ostringstream err;
    int status = 0;
    bool changed = false;  // set: the header was (or in a dry run would be) written

    // Filled by the run before its search starts, read by the progress line at any time.
    SearchProgress progress;
    std::atomic<std::int64_t> searchSize{-1};      // bytes of the file searched
    std::atomic<std::int64_t> searchStartedNs{0};  // steady clock
    std::atomic<bool> finished{false};
    // A .chd's save: the content is decoded and hashed again before the new state is written,
    // which on a large disc takes as long as a search. Shown once savingStartedNs is set.
    ChdCommitProgress saving;
    std::atomic<std::int64_t> savingStartedNs{0};

    // Called by the run right before it searches size bytes.
    void SearchStarts(std::int64_t size);
    // Called by the run right before a container's save.
    void SavingStarts();
};

// Keeps two runs off the same file at once: each takes its turn by the file's key.
class CFileTurns {
public:
    class Turn {
    public:
        Turn(CFileTurns& turns, std::string key);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        CFileTurns& m_turns;
        std::string m_key;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::set<std::string> m_busy;
};

// Images at least this large show the progress line while searched.
inline constexpr std::int64_t kProgressMinImageSize = std::int64_t(256) << 20;
// More images than this show how many are done.
inline constexpr std::size_t kProgressMinImages = 4;

// Starts a worker thread running work; throws as std::thread's constructor does when it cannot.
using ThreadStarter = std::function<std::thread(std::function<void()> work)>;

struct BatchOptions {
    unsigned workers = 1;
    bool progress = false;  // standard error is a terminal and --quiet was not given
    ThreadStarter startThread;  // empty: std::thread; tests make it fail
};

// Runs run on every job with up to options.workers threads and hands each finished job to
// emit on this thread, in the jobs' order, as soon as it and every job before it have ended.
// While waiting, it keeps a progress line on err up to date a few times a second when asked,
// erased before anything is emitted and at the end.
// A run that throws (out of memory included) fails its own job alone: the job gets status
// kExitImage and one line on its err saying why, and the other jobs go on. Threads that cannot
// be started leave the work to those that could, or to this thread. Nothing is thrown.
void RunBatch(std::vector<std::unique_ptr<CImageJob>>& jobs, const BatchOptions& options,
              const std::function<void(CImageJob&)>& run,
              const std::function<void(CImageJob&)>& emit, std::ostream& err);

// The progress line's text for the given state; empty when nothing is worth showing. Exposed
// for tests.
// For a save, saving words the line as one.
std::string ProgressText(std::size_t images, std::size_t finished, std::size_t shownImage,
                         std::int64_t done, std::int64_t total, double seconds,
                         bool saving = false);
