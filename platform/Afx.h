// The application framework the dialogs are written against: windows reached by identifier,
// modal dialogs built from templates, per-class message tables, the toolbar, the profile,
// worker threads and the few desktop services the program uses. One backend below it: Qt
// (platform/qt/) or Win32 (platform/win32/); no toolkit type appears here, so ui/ and app/
// build unchanged on both.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Resources.h"
#include "Win.h"

class CWnd;
class CDC;
class CMenu;
class CDataExchange;

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
};

// ---- Message tables -----------------------------------------------------------------------

// Each entry calls its handler through a small function made by the entry's macro, so the
// handler keeps its own type. It returns FALSE when the handler declined the message.
using AFX_PMSG = BOOL (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, UINT id, LRESULT* result);

enum AfxSig {
    AfxSig_end = 0,
    AfxSig_vv,    // void ()
    AfxSig_vwl,   // void (UINT, LPARAM)
    AfxSig_hv,    // HCURSOR ()
    AfxSig_bwnr,  // BOOL (UINT, NMHDR*, LRESULT*)
    AfxSig_hDu,   // HBRUSH (CDC*, UINT)
    AfxSig_vw,    // void (UINT_PTR)
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    int nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                            \
protected:                                               \
    static const AFX_MSGMAP* GetThisMessageMap();        \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        typedef theClass ThisClass;                                                    \
        typedef baseClass TheBaseClass;                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                          \
    {0, 0, 0, 0, AfxSig_end, nullptr}                                              \
    }                                                                              \
    ;                                                                              \
    static_assert(sizeof(ThisClass) > 0, "complete class");                      \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,        \
                                          &_messageEntries[0]};                    \
    return &messageMap;                                                            \
    }

#define AFX_THIS static_cast<ThisClass*>(t)

#define ON_WM_SYSCOMMAND()                                                          \
    {WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl,                                            \
     [](CCmdTarget* t, WPARAM w, LPARAM l, UINT, LRESULT*) -> BOOL {                \
         AFX_THIS->OnSysCommand(UINT(w), l);                                        \
         return TRUE;                                                               \
     }},
#define ON_WM_PAINT()                                                               \
    {WM_PAINT, 0, 0, 0, AfxSig_vv, [](CCmdTarget* t, WPARAM, LPARAM, UINT, LRESULT*) -> BOOL { \
         AFX_THIS->OnPaint();                                                       \
         return TRUE;                                                               \
     }},
#define ON_WM_DESTROY()                                                             \
    {WM_DESTROY, 0, 0, 0, AfxSig_vv, [](CCmdTarget* t, WPARAM, LPARAM, UINT, LRESULT*) -> BOOL { \
         AFX_THIS->OnDestroy();                                                     \
         return TRUE;                                                               \
     }},
// WM_TIMER: wParam is the timer's identifier.
#define ON_WM_TIMER()                                                                            \
    {WM_TIMER, 0, 0, 0, AfxSig_vw, [](CCmdTarget* t, WPARAM w, LPARAM, UINT, LRESULT*) -> BOOL { \
         AFX_THIS->OnTimer(UINT_PTR(w));                                                         \
         return TRUE;                                                                            \
     }},
#define ON_WM_QUERYDRAGICON()                                                       \
    {WM_QUERYDRAGICON, 0, 0, 0, AfxSig_hv,                                          \
     [](CCmdTarget* t, WPARAM, LPARAM, UINT, LRESULT* r) -> BOOL {                  \
         *r = LRESULT(AFX_THIS->OnQueryDragIcon());                                 \
         return TRUE;                                                               \
     }},
// WM_DROPFILES: the dropped files' paths (UTF-8), in the order the drop lists them.
#define ON_WM_DROPFILES()                                                           \
    {WM_DROPFILES, 0, 0, 0, AfxSig_vv,                                              \
     [](CCmdTarget* t, WPARAM w, LPARAM l, UINT, LRESULT*) -> BOOL {                \
         AFX_THIS->OnDropFiles(AfxDroppedFiles(w, l));                              \
         return TRUE;                                                               \
     }},
#define ON_CONTROL(code, id, memberFxn)                                             \
    {WM_COMMAND, UINT(code), UINT(id), UINT(id), AfxSig_vv,                         \
     [](CCmdTarget* t, WPARAM, LPARAM, UINT, LRESULT*) -> BOOL {                    \
         (AFX_THIS->*(memberFxn))();                                                \
         return TRUE;                                                               \
     }},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_NOTIFY_EX(code, id, memberFxn)                                           \
    {WM_NOTIFY, UINT(code), UINT(id), UINT(id), AfxSig_bwnr,                        \
     [](CCmdTarget* t, WPARAM, LPARAM l, UINT i, LRESULT* r) -> BOOL {              \
         return (AFX_THIS->*(memberFxn))(i, reinterpret_cast<NMHDR*>(l), r);        \
     }},
#define ON_WM_CTLCOLOR_REFLECT()                                                    \
    {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, AfxSig_hDu,                            \
     [](CCmdTarget* t, WPARAM w, LPARAM l, UINT, LRESULT* r) -> BOOL {              \
         *r = LRESULT(AFX_THIS->CtlColor(reinterpret_cast<CDC*>(w), UINT(l)));      \
         return TRUE;                                                               \
     }},

// ---- GDI ------------------------------------------------------------------------------------

#ifndef _WIN32
// The system's own on Windows.
struct LOGFONT {
    long lfHeight;  // pixels; negative: character height
    long lfWidth;
    long lfEscapement;
    long lfOrientation;
    long lfWeight;
    unsigned char lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
    unsigned char lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
    char lfFaceName[32];
};

COLORREF GetSysColor(int index);
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL DeleteObject(HBRUSH brush);
HFONT GetStockObject(int object);
int GetObject(HFONT font, int size, LOGFONT* out);
int GetSystemMetrics(int index);
#endif


class CFont {
public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFontIndirect(const LOGFONT* lf);
    BOOL Attach(HFONT font);
    BOOL DeleteObject();
    HFONT m_hObject = nullptr;
};

// A device context for one paint; only valid inside the paint that hands it out.
class CDC {
public:
    virtual ~CDC();
    CFont* SelectObject(CFont* font);
    COLORREF SetTextColor(COLORREF colour);
    int SetBkMode(int mode);
    BOOL DrawIcon(int x, int y, HICON icon);
    HFONT m_hFont = nullptr;
    COLORREF m_crText = 0;
    int m_nBkMode = 2;
    void* m_painter = nullptr;  // the platform's painter
protected:
    CFont* m_pSelectedFont = nullptr;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

private:
    void* m_paint = nullptr;  // the backend's record of the paint, where it needs one
};

// ---- Windows --------------------------------------------------------------------------------

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);

    // Window operations. Called from a worker thread, each is carried out on the dialog's
    // thread while the worker waits.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    int GetDlgCtrlID() const;
    BOOL IsIconic() const;
    BOOL ShowWindow(int cmd);
    void SetFocus();
    BOOL RedrawWindow();
    // Whether files dragged from the desktop may be dropped on the window now: the pointer
    // shows it (where the system shows one) and each drop arrives as WM_DROPFILES.
    void DragAcceptFiles(BOOL accept = TRUE);
    void GetClientRect(RECT* rect) const;
    // Moves, sizes and stacks the window as the SWP_ flags allow; insertAfter &wndTop puts it
    // above its siblings.
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    static const CWnd wndTop;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    CMenu* GetSystemMenu(BOOL revert);
    void RepositionBars(UINT first, UINT last, UINT leftOver);
    // Sends WM_TIMER with id to this window every elapse milliseconds, on the dialog's thread,
    // until KillTimer(id); setting an id again restarts it. From a worker thread the timer is
    // set (and killed) on the dialog's thread while the worker waits, and once KillTimer has
    // returned no WM_TIMER of that id arrives any more. Returns id, 0 when it cannot be set.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);

    // Controls by identifier.
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    int GetDlgItemText(int id, char* buffer, int max) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Binds this object to an existing control of parent, so that its message table
    // receives the control's reflected messages.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Runs a message through the message tables; FALSE when no entry took it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The message tables first, then the default processing.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Overridden by handlers of the same name; the bases do the default processing.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnDestroy();
    void OnTimer(UINT_PTR nIDEvent);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // Default processing of the message being handled.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Msg {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Msg> m_current;  // messages being handled, innermost last
};

class CEdit : public CWnd {
public:
    void SetReadOnly(BOOL readOnly = TRUE) { SendMessage(EM_SETREADONLY, WPARAM(readOnly)); }
    void LimitText(int max) { SendMessage(EM_LIMITTEXT, WPARAM(max)); }
};

class CStatic : public CWnd {};

class CMenu {
public:
    struct Item {
        UINT flags;
        UINT id;
        std::string text;
    };
    BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
    UINT EnableMenuItem(UINT id, UINT enable);
    std::vector<Item> m_items;  // as shown, kept by the platform for every backend
    void* m_hMenu = nullptr;    // the system's menu where the backend has one
};

// Control-bar styles and identifiers.
constexpr std::uint32_t CBRS_ALIGN_TOP = 0x2000;
constexpr std::uint32_t CBRS_BORDER_BOTTOM = 0x0800;
constexpr std::uint32_t CBRS_TOP = 0x2800;  // CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM as the bar window style
constexpr std::uint32_t CBRS_TOOLTIPS = 0x0010;
constexpr std::uint32_t CBRS_FLYBY = 0x0020;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;

class CToolBar : public CWnd {
public:
    // Creates the bar as a child of parent.
    BOOL Create(CWnd* parent, std::uint32_t style, UINT id = AFX_IDW_TOOLBAR);
    // Loads toolbar resource id: its buttons, their commands and its bitmap.
    BOOL LoadToolBar(UINT id);
    void SetBarStyle(std::uint32_t style);
    std::uint32_t GetBarStyle() const { return m_dwStyle; }

private:
    std::uint32_t m_dwStyle = 0;
};

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the window, runs OnInitDialog and the modal loop; returns the EndDialog result,
    // -1 when the window cannot be built.
    virtual std::intptr_t DoModal();
    // Builds and shows the window without a modal loop (tests drive it directly).
    BOOL Create();
    void EndDialog(int result);
    // Ends the window of a Create()d dialog the way the end of DoModal does.
    void DestroyWindow();

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void OnOK();
    virtual void OnCancel();

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    BOOL BuildWindow();
    void FinishWindow(bool waitForWorkers);
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;
    std::unique_ptr<CMenu> m_pSysMenu;
    friend class CWnd;
    friend struct AfxDialogBackend;
};

// ---- Application ----------------------------------------------------------------------------

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HICON LoadIcon(UINT id) const;
    // Profile: section/entry of an INI file named after the executable in the user's
    // configuration folder.
    std::string GetProfileString(const char* section, const char* entry,
                                 const char* defaultValue = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);

    std::string m_strAppName;      // application title
    // The program's arguments after its name, UTF-8, as the command line gave them (the
    // toolkit takes none of them).
    std::vector<std::string> m_arguments;
    std::string m_strProfileName;  // full path of the profile file
    CWnd* m_pMainWnd = nullptr;

    // Derives the title and profile from the executable's path (WinMain does this).
    void SetNamesFromExecutable(const std::string& exePath);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Creates the windowing application, derives the names, runs InitInstance and ExitInstance.
int AfxWinMain(int argc, char** argv);

// A message box with the application title as caption, modal to the main window. From a
// worker thread it is shown on the dialog's thread while the worker waits.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);

// Hands an address to the desktop's browser, with no shell in between.
BOOL AfxOpenUrl(const std::string& url);

// A question with three answers: yesLabel (IDYES), noLabel (IDNO) and Cancel (IDCANCEL, also
// Escape and the close box). Modal to the main window like AfxMessageBox; while the program
// ends it answers IDCANCEL without showing anything.
int AfxQuestionBox(const std::string& text, const std::string& yesLabel,
                   const std::string& noLabel);

// The paths of a WM_DROPFILES message, UTF-8, in the drop's order; the drop's data is released.
std::vector<std::string> AfxDroppedFiles(WPARAM wParam, LPARAM lParam);

using AFX_THREADPROC = UINT (*)(void* param);
// Starts a worker thread. Returns false when it cannot be started.
bool AfxBeginThread(AFX_THREADPROC proc, void* param);
// True while the program is ending and waits for its workers.
bool AfxIsEnding();

// ---- File-open dialog -------------------------------------------------------------------------

#ifndef _WIN32
constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;
constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x800;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
#endif

// What the program sets before the dialog runs; texts are UTF-8.
struct AfxOpenFileName {
    std::uint32_t Flags = 0;
    const char* lpstrTitle = nullptr;
    const char* lpstrInitialDir = nullptr;
};

class CFileDialog {
public:
    // filter: "description|patterns|...||" with patterns separated by ';'.
    CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                std::uint32_t flags = OFN_HIDEREADONLY, const char* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual std::intptr_t DoModal();
    std::string GetPathName() const { return m_strPathName; }
    std::string GetFileName() const;

    AfxOpenFileName m_ofn;
    BOOL m_bOpenFileDialog;
    std::string m_strFilter;
    std::string m_strDefExt;
    std::string m_strPathName;

    // Tests answer the dialog through this: it receives the set-up dialog, may set
    // m_strPathName and returns IDOK or IDCANCEL. Empty: the real dialog runs.
    using Responder = std::function<std::intptr_t(CFileDialog& dialog)>;
    static void SetResponder(Responder responder);
};

// Dialog units to pixels for a font's metrics: average width and height of the font.
struct DialogBaseUnits {
    int cx, cy;
    int X(int dlu) const;
    int Y(int dlu) const;
};
