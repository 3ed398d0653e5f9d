// CDialog on Win32: the templates of res/ become in-memory DLGTEMPLATEs, so that the system
// lays the dialog out in its own dialog units and runs its own modal loop.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Marshal.h"
#include "Win32Backend.h"

namespace {

// A DLGTEMPLATE with its items, built up in WORDs; every item starts on a DWORD boundary.
class TemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD d) {
        Word(WORD(d & 0xFFFF));
        Word(WORD(d >> 16));
    }
    void Short(int v) { Word(WORD(std::int16_t(v))); }
    void Text(const std::wstring& text) {
        for (wchar_t c : text) Word(WORD(c));
        Word(0);
    }
    void Align() {
        if (m_words.size() % 2) Word(0);
    }
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    std::vector<WORD> m_words;
};

WORD ClassAtom(const char* windowClass) {
    if (std::strcmp(windowClass, "BUTTON") == 0) return 0x0080;
    if (std::strcmp(windowClass, "EDIT") == 0) return 0x0081;
    if (std::strcmp(windowClass, "STATIC") == 0) return 0x0082;
    return 0;
}

bool IsBitmapStatic(const ControlTemplate& c) {
    return std::strcmp(c.windowClass, "STATIC") == 0 && (c.style & SS_TYPEMASK) == SS_BITMAP;
}

// A multi-line edit scrolls down as typing passes its last visible line, as on the Qt backend:
// without ES_AUTOVSCROLL Windows refuses the characters that do not fit, well short of the
// length limit (the Title took 121 of its 127).
DWORD ControlStyle(const ControlTemplate& c) {
    if (IsBitmapStatic(c)) return (c.style & ~DWORD(SS_TYPEMASK)) | SS_BITMAP;
    if (std::strcmp(c.windowClass, "EDIT") == 0 && (c.style & ES_MULTILINE))
        return c.style | ES_AUTOVSCROLL;
    return c.style;
}

void WriteTemplate(const DialogTemplate& t, TemplateWriter& out) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < t.controlCount; ++i)
        if (ClassAtom(t.controls[i].windowClass)) ++count;
    const bool font = (t.style & DS_SETFONT) && t.fontName;
    out.Dword(font ? t.style : (t.style & ~DWORD(DS_SETFONT)));
    out.Dword(t.exStyle);
    out.Word(WORD(count));
    out.Short(t.x);
    out.Short(t.y);
    out.Short(t.cx);
    out.Short(t.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(AfxWideFromLatin1(t.caption ? t.caption : ""));
    if (font) {
        out.Word(WORD(t.pointSize));
        out.Text(AfxWideFromLatin1(t.fontName));
    }
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        const WORD atom = ClassAtom(c.windowClass);
        if (!atom) continue;
        out.Align();
        // A picture is set once the dialog exists (the images are data, not module resources).
        out.Dword(ControlStyle(c));
        out.Dword(c.exStyle);
        out.Short(c.x);
        out.Short(c.y);
        out.Short(c.cx);
        out.Short(c.cy);
        out.Word(WORD(c.id));
        out.Word(0xFFFF);
        out.Word(atom);
        out.Text(IsBitmapStatic(c) ? std::wstring() : AfxWideFromLatin1(c.text ? c.text : ""));
        out.Word(0);  // no creation data
    }
}

// Dialogs run from DoModal (the rest were made by Create); dialog's thread only.
std::unordered_set<const CDialog*>& ModalDialogs() {
    static std::unordered_set<const CDialog*> modal;
    return modal;
}

// Dialogs whose end waits for the workers: the main window, and those ended by DestroyWindow.
std::unordered_set<const CDialog*>& WaitingDialogs() {
    static std::unordered_set<const CDialog*> waiting;
    return waiting;
}

// Centres window over its owner, or in the work area when it has none.
void CentreOver(HWND window, HWND owner) {
    RECT mine{}, theirs{};
    if (!::GetWindowRect(window, &mine)) return;
    if (!owner) {
        MONITORINFO primary{};
        primary.cbSize = sizeof primary;
        if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &primary)) return;
        theirs = primary.rcWork;
    } else if (!::GetWindowRect(owner, &theirs)) {
        return;
    }
    const int width = mine.right - mine.left;
    const int height = mine.bottom - mine.top;
    int x = theirs.left + ((theirs.right - theirs.left) - width) / 2;
    int y = theirs.top + ((theirs.bottom - theirs.top) - height) / 2;
    // Kept inside the work area of the owner's monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& area = monitor.rcWork;
        if (x + width > area.right) x = area.right - width;
        if (y + height > area.bottom) y = area.bottom - height;
        if (x < area.left) x = area.left;
        if (y < area.top) y = area.top;
    }
    ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The dialog procedure and the steps around the window's life, with access to CDialog.
struct AfxDialogBackend {
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_INITDIALOG) return FALSE;
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        return Init(dialog, hwnd);
    }

    static INT_PTR Init(CDialog* dialog, HWND hwnd) {
        AfxAttachWindow(dialog, hwnd, true);
        const DialogTemplate* t = AfxFindDialogTemplate(int(dialog->m_nIDTemplate));
        // Bitmap statics carry no identifier of their own: the children come in template order.
        HWND item = t ? ::GetWindow(hwnd, GW_CHILD) : nullptr;
        for (std::size_t i = 0; t && item && i < t->controlCount; ++i) {
            const ControlTemplate& c = t->controls[i];
            if (!ClassAtom(c.windowClass)) continue;
            if (IsBitmapStatic(c)) AfxSetPicture(item, c.imageId, AfxDpiOf(hwnd));
            item = ::GetWindow(item, GW_HWNDNEXT);
        }
        if (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_SYSMENU) {
            auto menu = std::make_unique<CMenu>();
            const HMENU hmenu = ::GetSystemMenu(hwnd, FALSE);
            menu->m_hMenu = hmenu;
            // The bookkeeping starts from the entries the system put there.
            const int count = hmenu ? ::GetMenuItemCount(hmenu) : 0;
            for (int i = 0; i < count; ++i) {
                wchar_t text[128] = {};
                MENUITEMINFOW info{};
                info.cbSize = sizeof info;
                info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
                info.dwTypeData = text;
                info.cch = UINT(std::size(text) - 1);
                if (!::GetMenuItemInfoW(hmenu, UINT(i), TRUE, &info)) continue;
                const bool separator = (info.fType & MFT_SEPARATOR) != 0;
                menu->m_items.push_back({UINT((separator ? MF_SEPARATOR : MF_STRING) |
                                              ((info.fState & MFS_GRAYED) ? MF_GRAYED : 0)),
                                         separator ? 0u : info.wID,
                                         separator ? std::string() : AfxLatin1FromWide(text)});
            }
            dialog->m_pSysMenu = std::move(menu);
        }
        const BOOL focusDefault = dialog->OnInitDialog();
        CentreOver(hwnd, ::GetWindow(hwnd, GW_OWNER));
        return focusDefault;
    }

    static HWND Owner(CDialog* dialog) {
        if (dialog->m_pParentWnd && dialog->m_pParentWnd->m_hWnd) return dialog->m_pParentWnd->m_hWnd;
        CWnd* main = AfxGetMainWnd();
        if (main && main != dialog) return AfxOwnerWindow();
        return nullptr;
    }

    static bool Template(CDialog* dialog, TemplateWriter& out) {
        const DialogTemplate* t = AfxFindDialogTemplate(int(dialog->m_nIDTemplate));
        if (!t) return false;
        WriteTemplate(*t, out);
        return true;
    }

    static void Destroying(CDialog* dialog) {
        dialog->WindowProc(WM_DESTROY, 0, 0);
        const bool wait = AfxGetMainWnd() == dialog || WaitingDialogs().count(dialog) != 0;
        // A load still running reaches the controls; they stay until it has returned.
        if (wait) AfxWaitForWorkers();
    }

    static void Destroyed(CDialog* dialog, HWND hwnd) {
        // Bound controls let go of their objects at their own end (every binding subclasses);
        // what was made on demand for the dialog's windows goes now.
        AfxForgetTemporaries(hwnd);
        dialog->m_pSysMenu.reset();
        ModalDialogs().erase(dialog);
        WaitingDialogs().erase(dialog);
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == dialog) app->m_pMainWnd = nullptr;
    }
};

void AfxDialogDestroying(CDialog* dialog) { AfxDialogBackend::Destroying(dialog); }
void AfxDialogDestroyed(CDialog* dialog, HWND hwnd) { AfxDialogBackend::Destroyed(dialog, hwnd); }

CDialog::~CDialog() {
    if (m_hWnd) AfxOnGui([&] { ::DestroyWindow(m_hWnd); });
}

BOOL CDialog::BuildWindow() {
    TemplateWriter out;
    if (!AfxDialogBackend::Template(this, out)) return FALSE;
    AfxEnsureCarrier();
    const HWND hwnd = ::CreateDialogIndirectParamW(AfxInstance(), out.Data(), AfxDialogBackend::Owner(this),
                                                   &AfxDialogBackend::Proc, reinterpret_cast<LPARAM>(this));
    return hwnd != nullptr;
}

BOOL CDialog::Create() {
    if (m_hWnd || !BuildWindow()) return FALSE;
    ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

std::intptr_t CDialog::DoModal() {
    if (m_hWnd) return -1;
    TemplateWriter out;
    if (!AfxDialogBackend::Template(this, out)) return -1;
    AfxEnsureCarrier();
    m_nModalResult = -1;
    ModalDialogs().insert(this);
    const INT_PTR result = ::DialogBoxIndirectParamW(AfxInstance(), out.Data(), AfxDialogBackend::Owner(this),
                                                     &AfxDialogBackend::Proc, reinterpret_cast<LPARAM>(this));
    ModalDialogs().erase(this);
    if (result == -1) return -1;
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    AfxOnGui([&] {
        m_nModalResult = result;
        if (!m_hWnd) return;
        if (ModalDialogs().count(this)) ::EndDialog(m_hWnd, result);
        else ::ShowWindow(m_hWnd, SW_HIDE);
    });
}

void CDialog::DestroyWindow() {
    if (!m_hWnd) return;
    AfxOnGui([&] {
        WaitingDialogs().insert(this);
        ::DestroyWindow(m_hWnd);
    });
}

void CDialog::FinishWindow(bool) {}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CWnd::DefWindowProc(message, wParam, lParam);
}
