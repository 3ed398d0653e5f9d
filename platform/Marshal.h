// Carries a worker's window operations over to the dialog's thread and waits for them.
#pragma once

#include <functional>
#include <type_traits>

// Runs fn on the dialog's (GUI) thread: at once when called there, else queued to it while
// the caller waits.
void AfxRunOnGuiThread(const std::function<void()>& fn);
// Makes sure the carrier exists; call on the GUI thread before any worker starts.
void AfxEnsureCarrier();
// Pumps the GUI thread's non-input events until every worker has returned, then joins them.
void AfxWaitForWorkers();

// AfxRunOnGuiThread for a call with a result: the result comes back to the caller.
template <class F>
auto AfxOnGui(F&& f) -> decltype(f()) {
    if constexpr (std::is_void_v<decltype(f())>) {
        AfxRunOnGuiThread([&] { f(); });
    } else {
        decltype(f()) result{};
        AfxRunOnGuiThread([&] { result = f(); });
        return result;
    }
}
