// Worker threads on Win32 and the way their window operations reach the dialog's thread: a
// message-only window that runs the work it is sent. SendMessage from another thread waits
// until the dialog's thread has run it, whichever message loop that thread is in (the dialog's,
// a message box's, the file dialog's), so the worker sees the result as a direct call would.
#include "Marshal.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "Win32Backend.h"

namespace {

constexpr UINT kRunMessage = WM_APP + 0x56;
constexpr wchar_t kCarrierClass[] = L"VantorCarrier";

HWND g_carrier = nullptr;
DWORD g_guiThread = 0;
std::atomic<bool> g_ending{false};

struct Worker {
    std::thread thread;
    bool finished = false;
};
std::mutex g_workersMutex;
std::list<Worker> g_workers;

LRESULT CALLBACK CarrierProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunMessage) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Joins the workers that have returned; true when none is left.
bool JoinFinished() {
    std::list<Worker> done;
    bool none;
    {
        std::lock_guard<std::mutex> lock(g_workersMutex);
        for (auto it = g_workers.begin(); it != g_workers.end();) {
            if (it->finished) done.splice(done.end(), g_workers, it++);
            else ++it;
        }
        none = g_workers.empty();
    }
    for (Worker& worker : done) worker.thread.join();
    return none;
}

}  // namespace

void AfxEnsureCarrier() {
    if (g_carrier) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CarrierProc;
    wc.hInstance = AfxInstance();
    wc.lpszClassName = kCarrierClass;
    ::RegisterClassExW(&wc);
    g_guiThread = ::GetCurrentThreadId();
    g_carrier = ::CreateWindowExW(0, kCarrierClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, AfxInstance(),
                                  nullptr);
}

void AfxRunOnGuiThread(const std::function<void()>& fn) {
    if (!g_carrier || ::GetCurrentThreadId() == g_guiThread) {
        fn();
        return;
    }
    ::SendMessageW(g_carrier, kRunMessage, 0, reinterpret_cast<LPARAM>(&fn));
}

void AfxWaitForWorkers() {
    g_ending = true;
    // Only sent messages are handled meanwhile (the workers' calls), no input.
    while (!JoinFinished()) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_SENDMESSAGE, 0);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    g_ending = false;
}

bool AfxBeginThread(AFX_THREADPROC proc, void* param) {
    if (!proc) return false;
    AfxEnsureCarrier();
    JoinFinished();
    std::lock_guard<std::mutex> lock(g_workersMutex);
    g_workers.emplace_back();
    Worker* worker = &g_workers.back();
    try {
        worker->thread = std::thread([proc, param, worker] {
            proc(param);
            std::lock_guard<std::mutex> done(g_workersMutex);
            worker->finished = true;
        });
    } catch (const std::system_error&) {
        g_workers.pop_back();
        return false;
    }
    return true;
}

bool AfxIsEnding() { return g_ending; }
