#include "Batch.h"

#include "Cli.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <ostream>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Redrawn at most this often: a terminal gains nothing from more.
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

std::string Duration(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

// The line on standard error: drawn over itself with a carriage return, erased with spaces
// (which every terminal understands, unlike escape sequences).
class CProgressLine {
public:
    explicit CProgressLine(std::ostream& err) : m_err(err) {}

    void Draw(const std::string& text) {
        if (text.empty()) {
            Erase();
            return;
        }
        std::string line = "\r" + text;
        if (text.size() < m_shown) line += std::string(m_shown - text.size(), ' ');
        m_err << line << std::flush;
        m_shown = text.size();
    }

    void Erase() {
        if (m_shown == 0) return;
        m_err << '\r' << std::string(m_shown, ' ') << '\r' << std::flush;
        m_shown = 0;
    }

private:
    std::ostream& m_err;
    std::size_t m_shown = 0;  // characters on the line now
};

// "vantor-cli: PATH: why" as one line, whatever bytes the path holds, written a byte at a time
// so that it needs no memory of its own.
void FailureLine(std::ostream& err, const std::string& path, const char* why) {
    err << "vantor-cli: ";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        err << (u < 0x20 || u == 0x7F ? '?' : c);
    }
    err << ": " << why << '\n';
}

// The job's run failed with why: its status says so, and one line on its err, after what it
// said before. Partial output would be taken for a whole answer (a cut JSON line): dropped.
void RunFailed(CImageJob& job, const char* why) noexcept {
    job.status = kExitImage;
    try {
        job.out.str(std::string());
        FailureLine(job.err, job.path, why);
    } catch (...) {
        // Too little memory even for the line: the status still tells.
    }
}

void RunGuarded(const std::function<void(CImageJob&)>& run, CImageJob& job) noexcept {
    try {
        run(job);
    } catch (const std::bad_alloc&) {
        RunFailed(job, "out of memory");
    } catch (const std::system_error& e) {
        // A lock or thread the run needed: as much a resource the system is out of.
        RunFailed(job, e.code() == std::errc::resource_unavailable_try_again ? "out of resources"
                                                                              : e.what());
    } catch (const std::exception& e) {
        RunFailed(job, e.what());
    } catch (...) {
        RunFailed(job, "unexpected failure");
    }
}

}  // namespace

CFileTurns::Turn::Turn(CFileTurns& turns, std::string key) : m_turns(turns), m_key(std::move(key)) {
    std::unique_lock<std::mutex> lock(m_turns.m_mutex);
    m_turns.m_free.wait(lock, [&] { return m_turns.m_busy.count(m_key) == 0; });
    m_turns.m_busy.insert(m_key);
}

CFileTurns::Turn::~Turn() {
    {
        const std::lock_guard<std::mutex> lock(m_turns.m_mutex);
        m_turns.m_busy.erase(m_key);
    }
    m_turns.m_free.notify_all();
}

void CImageJob::SearchStarts(std::int64_t size) {
    searchStartedNs.store(NowNs(), std::memory_order_relaxed);
    searchSize.store(size, std::memory_order_release);
}

void CImageJob::SavingStarts() {
    savingStartedNs.store(NowNs(), std::memory_order_release);
}

std::string ProgressText(std::size_t images, std::size_t finished, std::size_t shownImage,
                         std::int64_t done, std::int64_t total, double seconds, bool saving) {
    if (shownImage == 0) {
        if (images <= kProgressMinImages) return {};
        return std::to_string(finished) + " of " + std::to_string(images) + " images done";
    }
    std::string text =
        images > 1 ? "Image " + std::to_string(shownImage) + " of " + std::to_string(images) + ": "
                   : std::string(saving ? "Saving: " : "Searching: ");
    if (saving && images > 1) text += "saving ";
    const std::int64_t percent = total > 0 ? std::min<std::int64_t>(100, done * 100 / total) : 0;
    text += std::to_string(percent) + "%";
    // The rate means little in the first moments of a search.
    if (seconds >= 0.2 && done > 0) {
        const double perSecond = double(done) / seconds;
        char rate[32];
        std::snprintf(rate, sizeof rate, ", %.1f MB/s", perSecond / 1e6);
        text += rate;
        text +=
            ", " + Duration(double(std::max<std::int64_t>(0, total - done)) / perSecond) + " left";
    }
    return text;
}

void RunBatch(std::vector<std::unique_ptr<CImageJob>>& jobs, const BatchOptions& options,
              const std::function<void(CImageJob&)>& run,
              const std::function<void(CImageJob&)>& emit, std::ostream& err) {
    const std::size_t count = jobs.size();
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};

    auto work = [&]() noexcept {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            RunGuarded(run, *jobs[i]);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                jobs[i]->finished = true;
                ++finished;
            }
            wake.notify_all();
        }
    };

    // What the waiting loop needs is had before any thread starts: nothing after this point
    // may leave with a thread still running.
    std::vector<char> drawn;  // a large image's line has been shown once
    std::vector<std::thread> threads;
    std::size_t wanted = std::max<std::size_t>(1, std::min<std::size_t>(options.workers, count));
    try {
        drawn.assign(count, 0);
        threads.reserve(wanted);
    } catch (...) {
        // No room even for the bookkeeping: every image here, one after another, unshown.
        drawn.clear();
        wanted = 0;
    }
    for (std::size_t t = 0; t < wanted; ++t) {
        try {
            threads.push_back(options.startThread ? options.startThread(work) : std::thread(work));
        } catch (...) {
            break;  // fewer threads than asked still finish the work
        }
    }
    if (threads.empty()) work();  // no thread at all: run here, in order

    CProgressLine line(err);
    // The lowest unfinished (or not yet emitted) large image whose search has begun.
    auto draw = [&](std::size_t emitted) {
        std::size_t shown = 0;
        for (std::size_t i = emitted; i < count && shown == 0; ++i) {
            CImageJob& job = *jobs[i];
            if (job.searchSize.load(std::memory_order_acquire) < kProgressMinImageSize) continue;
            if (job.finished && drawn[i]) continue;
            shown = i + 1;
        }
        if (shown == 0) {
            line.Draw(ProgressText(count, finished, 0, 0, 0, 0));
            return;
        }
        CImageJob& job = *jobs[shown - 1];
        drawn[shown - 1] = 1;
        // Past its search, a .chd being saved shows the save's own pass.
        const std::int64_t savingNs = job.savingStartedNs.load(std::memory_order_acquire);
        const bool saving = savingNs != 0 && !job.finished;
        const double seconds =
            double(NowNs() - (saving ? savingNs
                                     : job.searchStartedNs.load(std::memory_order_relaxed))) /
            1e9;
        if (saving)
            line.Draw(ProgressText(count, finished, shown,
                                   job.saving.done.load(std::memory_order_relaxed),
                                   job.saving.total.load(std::memory_order_relaxed), seconds, true));
        else
            line.Draw(ProgressText(count, finished, shown,
                                   job.progress.done.load(std::memory_order_relaxed),
                                   job.progress.total.load(std::memory_order_relaxed), seconds));
    };
    const bool progress = options.progress && drawn.size() == count;

    std::size_t emitted = 0;
    auto lastDraw = Clock::now() - kRedrawEvery;
    std::unique_lock<std::mutex> lock(mutex);
    while (emitted < count) {
        if (progress) {
            // A large image shows its line at least once, however fast its search.
            bool unseen = false;
            for (std::size_t i = emitted; i < count && !unseen; ++i)
                unseen = !drawn[i] && jobs[i]->searchSize.load(std::memory_order_acquire) >=
                                          kProgressMinImageSize;
            if (unseen || Clock::now() - lastDraw >= kRedrawEvery) {
                lock.unlock();
                try {
                    draw(emitted);
                } catch (...) {
                    // The line is a courtesy; short of memory it is skipped.
                }
                lastDraw = Clock::now();
                lock.lock();
            }
        }
        if (jobs[emitted]->finished) {
            lock.unlock();
            CImageJob& job = *jobs[emitted];
            try {
                line.Erase();
                emit(job);
            } catch (...) {
                // Its answer could not be shown: it counts as failed, and says so if it can.
                job.status = kExitImage;
                try {
                    FailureLine(err, job.path, "out of memory");
                    err.flush();
                } catch (...) {
                }
            }
            ++emitted;
            lock.lock();
            continue;
        }
        if (progress)
            wake.wait_for(lock, kRedrawEvery);
        else
            wake.wait(lock);
    }
    lock.unlock();
    try {
        line.Erase();
    } catch (...) {
    }
    for (std::thread& t : threads) t.join();
}
