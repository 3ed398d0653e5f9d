#include "WorkDlg.h"

#include <chrono>
#include <thread>
#include <utility>

#include "resource.h"

namespace {

constexpr UINT_PTR kWorkTimer = 1;
constexpr UINT kWorkInterval = 100;  // ms between looks at the counters

}  // namespace

BEGIN_MESSAGE_MAP(CWorkDlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CWorkDlg::CWorkDlg(CWnd* parent, std::string what, std::function<void()> work,
                   const std::atomic<std::int64_t>& done, const std::atomic<std::int64_t>& total)
    : CDialog(IDD_WORKING, parent),
      m_what(std::move(what)),
      m_work(std::move(work)),
      m_done(done),
      m_total(total) {}

CWorkDlg::~CWorkDlg() = default;

std::string CWorkDlg::Text(const std::string& what, std::int64_t done, std::int64_t total) {
    if (total <= 0) return what;
    const std::int64_t percent = done <= 0 ? 0 : done >= total ? 100 : done * 100 / total;
    return what + " " + std::to_string(percent) + "%";
}

void CWorkDlg::Run() {
    DoModal();
    // No window, or no worker: the work runs here all the same.
    if (!m_ran) {
        m_ran = true;
        m_work();
        return;
    }
    // The box ends only once the work has; should it have gone some other way, the worker
    // still holds this object.
    while (!m_finished.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

BOOL CWorkDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_WORK_TEXT, Text(m_what, 0, 0));
    m_ran = true;
    if (SetTimer(kWorkTimer, kWorkInterval) && AfxBeginThread(Worker, this)) return TRUE;
    // Without a timer nothing would end the box; without a worker nothing would run.
    KillTimer(kWorkTimer);
    m_ran = false;
    EndDialog(IDCANCEL);
    return TRUE;
}

UINT CWorkDlg::Worker(void* param) {
    auto* self = static_cast<CWorkDlg*>(param);
    self->m_work();
    // The last touch of the box: its timer ends it once it sees this.
    self->m_finished.store(true, std::memory_order_release);
    return 0;
}

void CWorkDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kWorkTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (m_finished.load(std::memory_order_acquire)) {
        KillTimer(kWorkTimer);
        EndDialog(IDOK);
        return;
    }
    const std::string text = Text(m_what, m_done.load(), m_total.load());
    if (GetDlgItemText(IDC_WORK_TEXT) != text) SetDlgItemText(IDC_WORK_TEXT, text);
}
