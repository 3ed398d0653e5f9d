/*
 * Starts worker threads and carries their calls over to the GUI thread. A worker's
 * AfxRunOnGuiThread queues a job in the one Carrier, wakes it and sleeps; the notifier fires in
 * the GUI thread's event loop, and Drain runs the job and releases the worker. One mutex guards
 * both the job queue and the list of workers. The first AfxEnsureCarrier must run on the GUI
 * thread, since the notifier belongs to the thread that makes it. AfxWaitForWorkers goes on
 * serving jobs until the workers have finished, then joins them.
 */
#include "Marshal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "Afx.h"

namespace {

// Jobs pass through a std::mutex and the wake-up through an eventfd, so the hand-over is
// visible to ThreadSanitizer (Qt's own queues are not instrumented).
struct Job {
    std::function<void()> fn;
    bool done = false;
};

struct Worker {
    std::thread thread;
    bool finished = false;
};

class Carrier {
public:
    Carrier() {
        m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { Drain(); });
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
    }

    void Call(const std::function<void()>& fn) {
        // The job can live on the caller's stack because the caller stays here until done is set.
        // If Drain gets there first, the wait below finds done already true and does not sleep.
        Job job{fn};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(&job);
        }
        Wake();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return job.done; });
    }

    void Drain() {
        std::uint64_t value = 0;
        // The counter is emptied before the queue: three wakes add up to 3 and one read takes them
        // all, while a wake after this read fires the notifier again.
        [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof value);
        for (;;) {
            Job* job = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_jobs.empty()) return;
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            // The job is off the queue and the mutex is free, so fn may itself call
            // AfxBeginThread.
            job->fn();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job->done = true;
            }
            // The caller may have returned by now and its Job be gone, so job is not touched
            // again. Waiters share the condition, and each tests its own job.
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job*> m_jobs;
    std::list<Worker> m_workers;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

Carrier* g_carrier = nullptr;
std::atomic<bool> g_ending{false};

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

void AfxEnsureCarrier() {
    if (!g_carrier) g_carrier = new Carrier;
}

void AfxRunOnGuiThread(const std::function<void()>& fn) {
    if (OnGuiThread() || !g_carrier) {
        fn();
        return;
    }
    g_carrier->Call(fn);
}

bool AfxBeginThread(AFX_THREADPROC proc, void* param) {
    AfxEnsureCarrier();
    Carrier* carrier = g_carrier;
    std::lock_guard<std::mutex> lock(carrier->m_mutex);
    // A list keeps its elements in place, so the pointer the thread holds stays good while other
    // workers come and go.
    carrier->m_workers.emplace_back();
    Worker* worker = &carrier->m_workers.back();
    try {
        worker->thread = std::thread([carrier, worker, proc, param] {
            proc(param);
            {
                std::lock_guard<std::mutex> done(carrier->m_mutex);
                worker->finished = true;
            }
            // AfxWaitForWorkers may be asleep in processEvents; this wake makes it look at
            // finished again.
            carrier->Wake();
        });
    } catch (const std::system_error&) {
        carrier->m_workers.pop_back();
        return false;
    }
    // Finished workers of earlier loads are joined here, so they never pile up.
    for (auto it = carrier->m_workers.begin(); it != carrier->m_workers.end();) {
        if (it->finished) {
            it->thread.join();
            it = carrier->m_workers.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool AfxIsEnding() {
    return g_ending.load();
}

void AfxWaitForWorkers() {
    if (!g_carrier) return;
    g_ending = true;
    for (;;) {
        bool allDone = true;
        {
            std::lock_guard<std::mutex> lock(g_carrier->m_mutex);
            for (const Worker& w : g_carrier->m_workers) allDone = allDone && w.finished;
        }
        if (allDone) break;
        // The worker's calls to the dialog are served here; input is held back.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(g_carrier->m_mutex);
        workers.swap(g_carrier->m_workers);
    }
    for (Worker& w : workers) w.thread.join();
    g_ending = false;
}
