// The contract suite's driver on the Win32 backend: plain Win32 on the real windows (m_hWnd is
// the HWND). Keys are posted to the control and go through the dialog manager, as a user's do;
// characters arrive as WM_CHAR; buttons are clicked with BM_CLICK, toolbar buttons with the
// mouse messages at the button's place.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Driver.h"
// Needs <windows.h> first, which Driver.h brings in.
#include <shlobj.h>

namespace {

std::string Latin1FromWide(const std::wstring& wide) {
    std::string text;
    for (wchar_t c : wide) text += c < 0x100 ? char(c) : '?';
    return text;
}

std::wstring TextOf(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    std::wstring text(std::size_t(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(std::size_t(got > 0 ? got : 0));
    return text;
}

bool HasClass(HWND hwnd, const wchar_t* name) {
    wchar_t buffer[64] = {};
    ::GetClassNameW(hwnd, buffer, int(std::size(buffer)));
    return ::lstrcmpiW(buffer, name) == 0;
}

HWND Item(CWnd& dlg, int id) {
    return dlg.m_hWnd ? ::GetDlgItem(dlg.m_hWnd, id) : nullptr;
}

// A message box: a dialog window with exactly one static of identifier 0xFFFF (its text) and a
// button. The program's own dialogs have none, or several, such statics.
HWND BoxText(HWND window) {
    if (!HasClass(window, L"#32770")) return nullptr;
    HWND text = nullptr;
    int texts = 0;
    bool button = false;
    for (HWND child = ::GetWindow(window, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (HasClass(child, L"Static") && ::GetDlgCtrlID(child) == 0xFFFF) {
            text = child;
            ++texts;
        }
        button = button || HasClass(child, L"Button");
    }
    return texts == 1 && button ? text : nullptr;
}

class Win32Driver;
Win32Driver* g_self = nullptr;

class Win32Driver : public PlatformDriver {
public:
    Win32Driver() {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
        ::InitCommonControlsEx(&controls);
        g_self = this;
    }
    ~Win32Driver() override {
        if (m_boxTimer) ::KillTimer(nullptr, m_boxTimer);
        g_self = nullptr;
    }

    void Process(int ms) override {
        const ULONGLONG end = ::GetTickCount64() + ULONGLONG(ms > 0 ? ms : 0);
        for (;;) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // As a dialog's own loop: the dialog manager first (it translates what it
                // passes on), else translated and dispatched.
                const HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
                if (root && HasClass(root, L"#32770") && ::IsDialogMessageW(root, &msg)) continue;
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            const ULONGLONG now = ::GetTickCount64();
            if (now >= end) return;
            ::MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(end - now), QS_ALLINPUT,
                                          MWMO_INPUTAVAILABLE);
        }
    }

    bool Type(CWnd& dlg, int id, const std::string& latin1) override {
        const HWND control = Focus(dlg, id);
        if (!control) return false;
        for (char c : latin1)
            ::SendMessageW(control, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
        Process(0);
        return true;
    }

    bool Key(CWnd& dlg, int id, KeyName key) override {
        const HWND control = Focus(dlg, id);
        if (!control) return false;
        UINT vk = VK_RETURN;
        switch (key) {
            case KeyName::Enter:
            case KeyName::CtrlEnter:
                vk = VK_RETURN;
                break;
            case KeyName::Escape:
                vk = VK_ESCAPE;
                break;
            case KeyName::Backspace:
                vk = VK_BACK;
                break;
            case KeyName::Space:
                vk = VK_SPACE;
                break;
            case KeyName::End:
                vk = VK_END;
                break;
            case KeyName::Tab:
                vk = VK_TAB;
                break;
        }
        // Control held down for the thread, as GetKeyState and TranslateMessage read it.
        BYTE saved[256] = {};
        const bool ctrl = key == KeyName::CtrlEnter;
        if (ctrl) {
            ::GetKeyboardState(saved);
            BYTE held[256];
            std::memcpy(held, saved, sizeof held);
            held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
            ::SetKeyboardState(held);
        }
        const LPARAM scan = LPARAM(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
        ::PostMessageW(control, WM_KEYDOWN, vk, scan | 1);
        ::PostMessageW(control, WM_KEYUP, vk, scan | 1 | LPARAM(0xC0000000u));
        // Some answers come as posted messages of their own (an edit hands Enter to the
        // default button that way).
        Process(0);
        Process(0);
        if (ctrl) ::SetKeyboardState(saved);
        Process(0);
        return true;
    }

    bool Click(CWnd& dlg, int id) override {
        const HWND button = Item(dlg, id);
        if (!button) return false;
        // The system gives no mouse input to a disabled or hidden window.
        if (::IsWindowEnabled(button) && ::IsWindowVisible(button))
            ::SendMessageW(button, BM_CLICK, 0, 0);
        Process(0);
        return true;
    }

    bool ClickToolBar(CWnd& toolbar, UINT command) override {
        const HWND bar = toolbar.m_hWnd;
        RECT rect{};
        if (!bar || !::SendMessageW(bar, TB_GETRECT, command, reinterpret_cast<LPARAM>(&rect)))
            return false;
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        ::SendMessageW(bar, WM_MOUSEMOVE, 0, at);
        ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(bar, WM_LBUTTONUP, 0, at);
        Process(0);
        return true;
    }

    std::string Text(CWnd& dlg, int id) override {
        const HWND control = Item(dlg, id);
        return control ? Latin1FromWide(TextOf(control)) : std::string();
    }

    std::vector<std::string> StaticTexts(CWnd& dlg) override {
        std::vector<std::string> texts;
        if (!dlg.m_hWnd) return texts;
        for (HWND child = ::GetWindow(dlg.m_hWnd, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT))
            if (HasClass(child, L"Static")) texts.push_back(Latin1FromWide(TextOf(child)));
        return texts;
    }

    int FocusedId(CWnd& dlg) override {
        const HWND focus = ::GetFocus();
        return focus && dlg.m_hWnd && ::IsChild(dlg.m_hWnd, focus) ? ::GetDlgCtrlID(focus) : 0;
    }

    bool Checked(CWnd& dlg, int id) override {
        const HWND box = Item(dlg, id);
        return box && ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    bool Enabled(CWnd& dlg, int id) override {
        const HWND control = Item(dlg, id);
        return control && ::IsWindowEnabled(control);
    }

    bool Visible(CWnd& dlg, int id) override {
        const HWND control = Item(dlg, id);
        return control && ::IsWindowVisible(control);
    }

    std::string ToolTip(CWnd& toolbar, UINT command) override {
        const HWND bar = toolbar.m_hWnd;
        const HWND tips =
            bar ? reinterpret_cast<HWND>(::SendMessageW(bar, TB_GETTOOLTIPS, 0, 0)) : nullptr;
        if (!tips) return {};
        // Asking the tooltip for a tool's text asks the owner, as showing it does.
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = bar;
        tool.uId = command;
        tool.lpszText = text;
        ::SendMessageW(tips, TTM_GETTEXTW, WPARAM(std::size(text)),
                       reinterpret_cast<LPARAM>(&tool));
        return Latin1FromWide(text);
    }

    std::vector<std::string> SystemMenuTexts(CWnd& dlg) override {
        std::vector<std::string> texts;
        const HMENU menu = dlg.m_hWnd ? ::GetSystemMenu(dlg.m_hWnd, FALSE) : nullptr;
        const int count = menu ? ::GetMenuItemCount(menu) : 0;
        for (int i = 0; i < count; ++i) {
            Entry entry;
            if (Read(menu, i, entry))
                texts.push_back(entry.separator ? std::string("-") : entry.text);
        }
        return texts;
    }

    bool ChooseSystemMenuEntry(CWnd& dlg, const std::string& text) override {
        const HMENU menu = dlg.m_hWnd ? ::GetSystemMenu(dlg.m_hWnd, FALSE) : nullptr;
        const int count = menu ? ::GetMenuItemCount(menu) : 0;
        for (int i = 0; i < count; ++i) {
            Entry entry;
            if (!Read(menu, i, entry) || entry.separator || entry.text != text) continue;
            if (entry.grey) return false;
            // What choosing the entry sends.
            ::SendMessageW(dlg.m_hWnd, WM_SYSCOMMAND, entry.id, 0);
            Process(0);
            return true;
        }
        return false;
    }

    std::string Title(CWnd& dlg) override {
        return dlg.m_hWnd ? Latin1FromWide(TextOf(dlg.m_hWnd)) : std::string();
    }

    bool DropFiles(CWnd& dlg, const std::vector<std::string>& paths) override {
        if (!dlg.m_hWnd) return false;
        // What Explorer hands a window that accepts files: a DROPFILES block followed by the
        // wide paths, each ended by a zero and the list by another, in WM_DROPFILES. A window
        // that does not accept files gets no message at all.
        if (!(::GetWindowLongW(dlg.m_hWnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return false;
        std::wstring list;
        for (const std::string& p : paths) {
            const int n = ::MultiByteToWideChar(CP_UTF8, 0, p.data(), int(p.size()), nullptr, 0);
            std::wstring wide(std::size_t(n), L'\0');
            ::MultiByteToWideChar(CP_UTF8, 0, p.data(), int(p.size()), wide.data(), n);
            list += wide;
            list += L'\0';
        }
        list += L'\0';
        const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        HGLOBAL block = ::GlobalAlloc(GHND, bytes);
        if (!block) return false;
        auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
                    list.size() * sizeof(wchar_t));
        ::GlobalUnlock(block);
        // The receiver frees the block (DragFinish).
        ::SendMessageW(dlg.m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
        Process(0);
        return true;
    }

    void ArmMessageBoxAnswer(int answer) override {
        m_answer = answer;
        m_boxes.clear();
        // A thread timer: it fires in whichever loop the thread runs, a box's own included.
        if (!m_boxTimer) m_boxTimer = ::SetTimer(nullptr, 0, 10, &Win32Driver::OnBoxTimer);
    }

    std::vector<MessageBoxSeen> TakeMessageBoxTexts() override {
        if (m_boxTimer) ::KillTimer(nullptr, m_boxTimer);
        m_boxTimer = 0;
        std::vector<MessageBoxSeen> seen;
        seen.swap(m_boxes);
        return seen;
    }

private:
    struct Entry {
        bool separator = false;
        bool grey = false;
        UINT id = 0;
        std::string text;
    };
    static bool Read(HMENU menu, int index, Entry& entry) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = UINT(std::size(text) - 1);
        if (!::GetMenuItemInfoW(menu, UINT(index), TRUE, &info)) return false;
        entry.separator = (info.fType & MFT_SEPARATOR) != 0;
        entry.grey = (info.fState & (MFS_GRAYED | MFS_DISABLED)) != 0;
        entry.id = info.wID;
        entry.text = Latin1FromWide(text);
        return true;
    }

    HWND Focus(CWnd& dlg, int id) {
        const HWND control = Item(dlg, id);
        // Focusing again would not change it; the dialog manager would select an edit's text.
        if (control && ::GetFocus() != control) ::SetFocus(control);
        return control;
    }

    static void CALLBACK OnBoxTimer(HWND, UINT, UINT_PTR, DWORD) {
        if (g_self) g_self->AnswerBoxes();
    }

    // Every box of the process, whichever thread shows it, so that a box a worker shows itself
    // (a fault) is reported and closed rather than left to hang the worker.
    void AnswerBoxes() {
        std::vector<HWND> windows;
        ::EnumWindows(
            [](HWND hwnd, LPARAM list) -> BOOL {
                DWORD process = 0;
                ::GetWindowThreadProcessId(hwnd, &process);
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd))
                    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        // A box answered stays up until it has handled the answer: it is answered once.
        m_answered.erase(std::remove_if(m_answered.begin(), m_answered.end(),
                                        [](HWND hwnd) { return !::IsWindow(hwnd); }),
                         m_answered.end());
        for (HWND box : windows) {
            const HWND text = BoxText(box);
            if (!text || std::find(m_answered.begin(), m_answered.end(), box) != m_answered.end())
                continue;
            m_answered.push_back(box);
            const DWORD thread = ::GetWindowThreadProcessId(box, nullptr);
            std::vector<std::string> labels;
            for (int id : {IDOK, IDYES, IDNO, IDCANCEL})
                if (HWND button = ::GetDlgItem(box, id)) labels.push_back(Latin1FromWide(TextOf(button)));
            m_boxes.push_back({Latin1FromWide(TextOf(box)), Latin1FromWide(TextOf(text)),
                               thread == ::GetCurrentThreadId(), labels});
            const int answer = ::GetDlgItem(box, m_answer) ? m_answer : IDOK;
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(box, answer)));
        }
    }

    UINT_PTR m_boxTimer = 0;
    std::vector<HWND> m_answered;
    int m_answer = IDOK;
    std::vector<MessageBoxSeen> m_boxes;
};

}  // namespace

std::unique_ptr<PlatformDriver> MakePlatformDriver(int&, char**) {
    return std::make_unique<Win32Driver>();
}
