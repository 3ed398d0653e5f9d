// A message box with Yes and No renamed: the labels are set as the box comes up, through a
// hook on this thread that lasts only while the box is being made.
#include "Marshal.h"
#include "Win32Backend.h"

namespace {

struct Labels {
    std::wstring yes;
    std::wstring no;
    HHOOK hook = nullptr;
};
// The box being made on this thread (the dialog's thread makes one at a time).
thread_local Labels* t_labels = nullptr;

LRESULT CALLBACK OnBoxCreated(int code, WPARAM wParam, LPARAM lParam) {
    Labels* labels = t_labels;
    if (!labels) return 0;
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        ::SetDlgItemTextW(box, IDYES, labels->yes.c_str());
        ::SetDlgItemTextW(box, IDNO, labels->no.c_str());
        const HHOOK hook = labels->hook;
        labels->hook = nullptr;
        ::UnhookWindowsHookEx(hook);
        return 0;
    }
    return ::CallNextHookEx(labels->hook, code, wParam, lParam);
}

}  // namespace

int AfxQuestionBox(const std::string& text, const std::string& yesLabel,
                   const std::string& noLabel) {
    if (AfxIsEnding()) return IDCANCEL;
    return AfxOnGui([&]() -> int {
        const std::wstring caption = AfxBoxCaption();
        const HWND owner = AfxBoxOwner();
        Labels labels{AfxWideFromLatin1(yesLabel), AfxWideFromLatin1(noLabel), nullptr};
        labels.hook = ::SetWindowsHookExW(WH_CBT, &OnBoxCreated, nullptr, ::GetCurrentThreadId());
        t_labels = &labels;
        const int answer = ::MessageBoxW(owner, AfxWideFromLatin1(text).c_str(), caption.c_str(),
                                         MB_YESNOCANCEL | MB_ICONQUESTION);
        t_labels = nullptr;
        if (labels.hook) ::UnhookWindowsHookEx(labels.hook);
        return answer == IDYES || answer == IDNO ? answer : IDCANCEL;
    });
}
