// A modal box for long work on the main dialog's image: the work runs on a worker thread while
// the box says what it is doing and how far it has come, and the dialog keeps painting.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Afx.h"

class CWorkDlg : public CDialog {
public:
    // what: the box's line ("Saving disc.chd..."), followed by a percentage while total is
    // above zero. The counters are read on the dialog's thread; the work writes them.
    CWorkDlg(CWnd* parent, std::string what, std::function<void()> work,
             const std::atomic<std::int64_t>& done, const std::atomic<std::int64_t>& total);
    ~CWorkDlg() override;

    // Runs the work to its end and returns then; on this thread when no box or worker can be
    // had, so that the work is done either way.
    void Run();

    // The box's line for so much done of total.
    static std::string Text(const std::string& what, std::int64_t done, std::int64_t total);

protected:
    BOOL OnInitDialog() override;
    // Escape, Enter and closing do nothing: the work cannot stop half-way.
    void OnOK() override {}
    void OnCancel() override {}
    void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    static UINT Worker(void* param);
    void Finish();

    std::string m_what;
    std::function<void()> m_work;
    const std::atomic<std::int64_t>& m_done;
    const std::atomic<std::int64_t>& m_total;
    std::atomic<bool> m_finished{false};
    bool m_ran = false;  // the work has run or is running
};
