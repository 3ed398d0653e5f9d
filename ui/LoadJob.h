// One background load of the main dialog's image: the path it loads, the flag that stops it, how
// far it has come and what it found. The dialog owns it and hands it to its worker; the dialog's
// thread starts it, the worker fills it in and ends it.
#pragma once

#include <atomic>
#include <string>

#include "BootHeader.h"
#include "Locator.h"

class CHeaderDlg;

class CLoadJob {
public:
    explicit CLoadJob(CHeaderDlg& dialog) : m_dialog(dialog) {}
    CLoadJob(const CLoadJob&) = delete;
    CLoadJob& operator=(const CLoadJob&) = delete;

    // Dialog's thread, before the worker starts: a new load of path (UTF-8).
    void Begin(const std::string& path) {
        m_path = path;
        m_cancel = false;
        m_progress.done = 0;
        m_progress.total = 0;
        m_readOnly = false;
        m_running = true;
    }
    // Dialog's thread: the worker could not be started after all.
    void Abandon() { m_running = false; }
    // Worker: the load's result; from here on it no longer runs.
    void Finish(LocateOutcome outcome, bool readOnly) {
        m_outcome = outcome;
        m_readOnly = readOnly;
        m_running = false;
        ++m_finished;
    }

    // Closing the dialog: the search stops at its next chunk.
    void Cancel() { m_cancel = true; }

    CHeaderDlg& Dialog() const { return m_dialog; }
    const std::string& Path() const { return m_path; }
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    SearchProgress& Progress() { return m_progress; }
    bool Running() const { return m_running; }
    // What the last load found, whether it opened its image for reading only, and how many
    // loads have ended.
    LocateOutcome Outcome() const { return m_outcome; }
    bool ReadOnly() const { return m_readOnly; }
    int Finished() const { return m_finished; }

private:
    CHeaderDlg& m_dialog;
    std::string m_path;
    std::atomic<bool> m_cancel{false};
    SearchProgress m_progress;
    std::atomic<bool> m_running{false};
    std::atomic<LocateOutcome> m_outcome{LocateOutcome::NotLocated};
    std::atomic<bool> m_readOnly{false};
    std::atomic<int> m_finished{0};
};
