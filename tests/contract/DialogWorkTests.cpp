// The box behind which long work on the image runs (a save into a .chd): the work runs on a
// worker thread, the box shows what it does and how far it has come, and Run returns once the
// work has ended.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "DialogSuiteFixture.h"
#include "WorkDlg.h"

namespace {

TEST_F(DialogContract, WorkBoxShowsProgressUntilTheWorkEnds) {
    std::atomic<std::int64_t> done{0}, total{0};
    const std::thread::id dialogThread = std::this_thread::get_id();
    std::string first, later;
    bool onWorker = false;
    CWorkDlg* box = nullptr;
    CWorkDlg work(
        &Dlg(), "Saving disc.chd...",
        [&] {
            onWorker = std::this_thread::get_id() != dialogThread;
            first = box->GetDlgItemText(IDC_WORK_TEXT);
            total = 200;
            done = 100;
            // The box looks at the counters on its timer; wait for it, however slow the machine.
            for (int i = 0; i < 3000 && later != "Saving disc.chd... 50%"; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                later = box->GetDlgItemText(IDC_WORK_TEXT);
            }
            done = 200;
        },
        done, total);
    box = &work;
    work.Run();
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(first, "Saving disc.chd...");
    EXPECT_EQ(later, "Saving disc.chd... 50%");
    EXPECT_EQ(work.m_hWnd, nullptr);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
