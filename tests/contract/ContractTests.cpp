// The facts of the platform that the dialogs rely on, written once against Afx.h and the driver
// and run on each backend. A fact that differs between backends is said so where it is tested,
// with how the test accepts both; the dialogs must not rely on such a fact.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Afx.h"
#include "Driver.h"
#include "VantorResources.h"
#include "resource.h"

namespace {

PlatformDriver* g_driver = nullptr;
PlatformDriver& Drv() {
    return *g_driver;
}
using KeyName = PlatformDriver::KeyName;

// The thread that runs the dialogs: the one the tests run on.
std::thread::id g_dialogThread;

// Runs the dialog's thread until done() holds, for at most about ten seconds.
bool ProcessUntil(const std::function<bool()>& done) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= 10000) return false;
        Drv().Process(10);
    }
    return true;
}

// Joins a worker whose calls wait for the dialog's thread. One the platform left unserved gets
// another round; one it never serves cannot end, so it is let go with a failure rather than
// joined into a hang that lasts until CTest's timeout.
void JoinServedWorker(std::thread& worker, const std::function<bool()>& done) {
    if (!done()) ProcessUntil(done);
    if (done()) {
        worker.join();
        return;
    }
    ADD_FAILURE() << "the platform never served the worker's call";
    worker.detach();
}

// ---- A probe dialog of the suite's own --------------------------------------------------------

constexpr int kProbeDialog = 7001;
constexpr int kEdit = 200;
constexpr int kLimitedEdit = 201;
constexpr int kMulti = 202;
constexpr int kBox = 203;
constexpr int kDefault = 204;
constexpr int kOther = 205;
constexpr int kReadOnly = 206;
constexpr int kHidden = 207;
constexpr int kDisabled = 208;
constexpr int kLabel = 209;
constexpr int kShowHide = 0;  // SW_HIDE

constexpr std::uint32_t kC = WS_CHILD | WS_VISIBLE;
constexpr std::uint32_t kEditStyle = kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// The band above y = 24 is left to the toolbar.
const ControlTemplate kProbeControls[] = {
    {"STATIC", kLabel, "Name:", 4, 24, 40, 8, kC | SS_LEFT, 0, 0},
    {"EDIT", kEdit, "", 4, 34, 80, 12, kEditStyle, 0, 0},
    {"EDIT", kLimitedEdit, "", 90, 34, 80, 12, kEditStyle, 0, 0},
    {"EDIT", kMulti, "", 4, 50, 166, 40, kC | WS_BORDER | WS_TABSTOP | ES_MULTILINE, 0, 0},
    {"BUTTON", kBox, "&Box", 4, 94, 50, 10, kC | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0},
    {"EDIT", kReadOnly, "fixed", 90, 94, 80, 12, kEditStyle | ES_READONLY, 0, 0},
    {"BUTTON", kDefault, "&Go", 4, 110, 50, 14, kC | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
    {"BUTTON", kOther, "&Other", 60, 110, 50, 14, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 0},
    {"BUTTON", kHidden, "&Hidden", 116, 110, 50, 14, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0},
    {"BUTTON", kDisabled, "&Disabled", 116, 128, 50, 14,
     kC | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0, 0},
};
const DialogTemplate kProbeTemplate = {
    kProbeDialog,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    180,
    150,
    "Probe",
    "MS Sans Serif",
    8,
    kProbeControls,
    sizeof kProbeControls / sizeof kProbeControls[0]};

// Vantor's resources with the probe dialog added.
const ResourceTable& Resources() {
    static std::vector<const DialogTemplate*> dialogs;
    static ResourceTable table{};
    if (dialogs.empty()) {
        const ResourceTable& vantor = VantorResources();
        dialogs.assign(vantor.dialogs, vantor.dialogs + vantor.dialogCount);
        dialogs.push_back(&kProbeTemplate);
        table = vantor;
        table.dialogs = dialogs.data();
        table.dialogCount = dialogs.size();
    }
    return table;
}

constexpr UINT kAboutCommand = ID_SYSMENU_ABOUT;
constexpr UINT kDeclinedTip = ID_SEARCH_PROD_ID;  // the probe gives no tooltip for it

// Records every notification it gets, with what the dialog showed when it arrived and the
// thread it arrived on. Escape and Enter are only counted: the window stays.
class CProbeDlg : public CDialog {
public:
    CProbeDlg() : CDialog(kProbeDialog) {}

    struct Event {
        int id;
        UINT code;
        std::string text;  // an edit's text, or "1"/"0" for the box's state
        std::thread::id thread;
    };
    std::vector<Event> events;
    std::vector<UINT> sysCommands;
    struct Tick {
        UINT_PTR id;
        std::thread::id thread;
    };
    std::vector<Tick> ticks;
    int cancels = 0;
    int oks = 0;
    std::function<void()> onEditChange;

    CToolBar m_toolBar;
    CEdit m_limitedEdit;

    int Count(int id, UINT code) const {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const Event& e) { return e.id == id && e.code == code; }));
    }
    bool AllOnDialogThread() const {
        return std::all_of(events.begin(), events.end(),
                           [](const Event& e) { return e.thread == g_dialogThread; });
    }

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (CMenu* menu = GetSystemMenu(FALSE)) {
            menu->AppendMenu(MF_SEPARATOR);
            menu->AppendMenu(MF_STRING, kAboutCommand, "&About vantor...");
            menu->EnableMenuItem(SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
            menu->EnableMenuItem(SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
        }
        m_toolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP);
        m_toolBar.LoadToolBar(IDR_TOOLBAR);
        m_toolBar.ShowWindow(SW_SHOW);
        m_toolBar.SetBarStyle(CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
        RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
        // Through the member bound in DoDataExchange.
        m_limitedEdit.LimitText(4);
        SendDlgItemMessage(kMulti, EM_LIMITTEXT, 10);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kLimitedEdit, m_limitedEdit);
    }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }

    void OnSysCommand(UINT nID, LPARAM lParam) {
        sysCommands.push_back(nID);
        if ((nID & 0xFFF0) == kAboutCommand) return;
        CDialog::OnSysCommand(nID, lParam);
    }
    void OnTimer(UINT_PTR id) { ticks.push_back({id, std::this_thread::get_id()}); }

    void OnEditChange() {
        Record(kEdit, EN_CHANGE, GetDlgItemText(kEdit));
        if (onEditChange) onEditChange();
    }
    void OnLimitedChange() { Record(kLimitedEdit, EN_CHANGE, GetDlgItemText(kLimitedEdit)); }
    void OnMultiChange() { Record(kMulti, EN_CHANGE, GetDlgItemText(kMulti)); }
    void OnReadOnlyChange() { Record(kReadOnly, EN_CHANGE, GetDlgItemText(kReadOnly)); }
    void OnBox() { Record(kBox, BN_CLICKED, IsDlgButtonChecked(kBox) ? "1" : "0"); }
    void OnGo() { Record(kDefault, BN_CLICKED, ""); }
    void OnOtherButton() { Record(kOther, BN_CLICKED, ""); }
    void OnHiddenButton() { Record(kHidden, BN_CLICKED, ""); }
    void OnDisabledButton() { Record(kDisabled, BN_CLICKED, ""); }
    void OnOpenCommand() { Record(ID_FILE_OPEN_IMAGE, 0, ""); }
    void OnSaveCommand() { Record(ID_FILE_SAVE_HEADER, 0, ""); }
    void OnUndoCommand() { Record(ID_EDIT_UNDO_HEADER, 0, ""); }

    // The tooltip is the command's string with a prefix of the probe's, so a tooltip shown can
    // only have come from here.
    BOOL OnToolTipText(UINT, NMHDR* hdr, LRESULT* result) {
        auto* ttt = reinterpret_cast<TOOLTIPTEXTW*>(hdr);
        UINT id = UINT(hdr->idFrom);
        if (ttt->uFlags & TTF_IDISHWND) {
            CWnd* tool = CWnd::FromHandle(reinterpret_cast<HWND>(hdr->idFrom));
            id = tool ? UINT(tool->GetDlgCtrlID()) : 0;
        }
        if (id == 0 || id == kDeclinedTip) return FALSE;
        char text[256];
        AfxLoadString(id, text, sizeof text);
        const std::string tip = std::string("Probe: ") + text;
        std::size_t n = 0;
        for (; n < tip.size() && n < 79; ++n)
            ttt->szText[n] = wchar_t(static_cast<unsigned char>(tip[n]));
        ttt->szText[n] = 0;
        *result = 0;
        return TRUE;
    }

private:
    void Record(int id, UINT code, const std::string& text) {
        events.push_back({id, code, text, std::this_thread::get_id()});
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_TIMER()
ON_EN_CHANGE(kEdit, &CProbeDlg::OnEditChange)
ON_EN_CHANGE(kLimitedEdit, &CProbeDlg::OnLimitedChange)
ON_EN_CHANGE(kMulti, &CProbeDlg::OnMultiChange)
ON_EN_CHANGE(kReadOnly, &CProbeDlg::OnReadOnlyChange)
ON_BN_CLICKED(kBox, &CProbeDlg::OnBox)
ON_BN_CLICKED(kDefault, &CProbeDlg::OnGo)
ON_BN_CLICKED(kOther, &CProbeDlg::OnOtherButton)
ON_BN_CLICKED(kHidden, &CProbeDlg::OnHiddenButton)
ON_BN_CLICKED(kDisabled, &CProbeDlg::OnDisabledButton)
ON_COMMAND(ID_FILE_OPEN_IMAGE, &CProbeDlg::OnOpenCommand)
ON_COMMAND(ID_FILE_SAVE_HEADER, &CProbeDlg::OnSaveCommand)
ON_COMMAND(ID_EDIT_UNDO_HEADER, &CProbeDlg::OnUndoCommand)
ON_NOTIFY_EX(TTN_NEEDTEXTW, 0, &CProbeDlg::OnToolTipText)
END_MESSAGE_MAP()

class Contract : public ::testing::Test {
protected:
    void SetUp() override {
        m_dlg = std::make_unique<CProbeDlg>();
        ASSERT_TRUE(m_dlg->Create());
        Drv().Process(0);
        m_dlg->events.clear();
    }
    void TearDown() override {
        if (m_dlg && m_dlg->m_hWnd) m_dlg->DestroyWindow();
        m_dlg.reset();
    }
    CProbeDlg& Dlg() { return *m_dlg; }
    std::unique_ptr<CProbeDlg> m_dlg;
};

// ---- Dialogs from the program's templates -----------------------------------------------------

// Every control of the template is reached by its identifier and shows its text; every static
// shows its text; unused identifiers reach nothing.
TEST(Templates, DialogHasEveryControlWithItsText) {
    struct Row {
        int id;
        int controlsWithId;
        std::vector<int> unused;
    };
    const Row rows[] = {
        {IDD_ABOUTBOX, 1, {2, 1000}},
        // 14 edits, 25 check boxes, 5 push buttons and the status line.
        {IDD_VANTOR_DIALOG, 45, {1026, 1040, 1044, 1048, IDOK}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("template " + std::to_string(row.id));
        const DialogTemplate* t = AfxFindDialogTemplate(row.id);
        ASSERT_NE(t, nullptr);
        CDialog dlg(UINT(row.id));
        ASSERT_TRUE(dlg.Create());
        int withId = 0;
        std::vector<std::string> statics;
        for (std::size_t i = 0; i < t->controlCount; ++i) {
            const ControlTemplate& c = t->controls[i];
            const bool isStatic = std::strcmp(c.windowClass, "STATIC") == 0;
            if (isStatic && (c.style & SS_TYPEMASK) != SS_BITMAP && *c.text)
                statics.push_back(c.text);
            if (c.id == IDC_STATIC) continue;
            SCOPED_TRACE("control " + std::to_string(c.id));
            ++withId;
            CWnd* item = dlg.GetDlgItem(c.id);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->GetDlgCtrlID(), c.id);
            EXPECT_EQ(dlg.GetDlgItemText(c.id), std::string(c.text));
            EXPECT_EQ(Drv().Text(dlg, c.id), std::string(c.text));
            EXPECT_TRUE(Drv().Visible(dlg, c.id));
            EXPECT_TRUE(Drv().Enabled(dlg, c.id));
            EXPECT_TRUE(item->IsWindowEnabled());
            if (std::strcmp(c.windowClass, "BUTTON") == 0 &&
                (c.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
                EXPECT_FALSE(Drv().Checked(dlg, c.id));
                EXPECT_EQ(dlg.IsDlgButtonChecked(c.id), BST_UNCHECKED);
            }
        }
        EXPECT_EQ(withId, row.controlsWithId);
        for (int id : row.unused) EXPECT_EQ(dlg.GetDlgItem(id), nullptr) << id;
        std::vector<std::string> shown = Drv().StaticTexts(dlg);
        shown.erase(std::remove(shown.begin(), shown.end(), std::string()), shown.end());
        std::sort(shown.begin(), shown.end());
        std::sort(statics.begin(), statics.end());
        EXPECT_EQ(shown, statics);
        dlg.DestroyWindow();
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

// A modal dialog runs until it is ended, and DoModal returns how: OK, Enter (OK is the default
// button), Escape, the close command, or EndDialog with a result of the program's.
class CModalProbe : public CDialog {
public:
    explicit CModalProbe(std::function<void(CModalProbe&)> act)
        : CDialog(IDD_ABOUTBOX), m_act(std::move(act)) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetTimer(1, 10);
        return TRUE;
    }
    void OnTimer(UINT_PTR) {
        // Once the modal loop runs; later ticks find nothing left to do.
        if (m_acted) return;
        m_acted = true;
        m_act(*this);
    }

private:
    std::function<void(CModalProbe&)> m_act;
    bool m_acted = false;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModalProbe, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(Templates, ModalDialogEndsAndReturnsTheResult) {
    struct Row {
        const char* name;
        std::function<void(CModalProbe&)> act;
        std::intptr_t result;
    };
    const Row rows[] = {
        {"OK clicked", [](CModalProbe& d) { Drv().Click(d, IDOK); }, IDOK},
        {"Enter", [](CModalProbe& d) { Drv().Key(d, IDOK, KeyName::Enter); }, IDOK},
        {"Escape", [](CModalProbe& d) { Drv().Key(d, IDOK, KeyName::Escape); }, IDCANCEL},
        {"close command", [](CModalProbe& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }, IDCANCEL},
        {"EndDialog", [](CModalProbe& d) { d.EndDialog(42); }, 42},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CModalProbe dlg(row.act);
        EXPECT_EQ(dlg.DoModal(), row.result);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

// ---- Edits ------------------------------------------------------------------------------------

// Setting a single-line edit's text raises its change notification through the message table
// once, before the call returns, every time: also when the text does not change.
TEST_F(Contract, SetTextOnSingleLineEditNotifiesOnceBeforeReturning) {
    const std::pair<std::string, std::string> rows[] = {
        {"abc", "xyz"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& [first, second] : rows) {
        SCOPED_TRACE(first + " then " + second);
        Dlg().events.clear();
        Dlg().SetDlgItemText(kEdit, first);
        ASSERT_EQ(Dlg().Count(kEdit, EN_CHANGE), 1);
        EXPECT_EQ(Dlg().events.back().text, first);
        Dlg().SetDlgItemText(kEdit, second);
        ASSERT_EQ(Dlg().Count(kEdit, EN_CHANGE), 2);
        EXPECT_EQ(Dlg().events.back().text, second);
    }
}

// Backends differ here: Win32 sends no EN_CHANGE when the program sets a multi-line edit's text,
// the Qt backend sends one. The suite accepts none or one per set, and one at most; the dialog
// listens to no multi-line edit's change. Either way the text is there when the call returns.
TEST_F(Contract, SetTextOnMultiLineEditNotifiesAtMostOnce) {
    Dlg().SetDlgItemText(kMulti, "line");
    const int afterFirst = Dlg().Count(kMulti, EN_CHANGE);
    EXPECT_LE(afterFirst, 1);
    EXPECT_EQ(Dlg().GetDlgItemText(kMulti), "line");
    Dlg().SetDlgItemText(kMulti, "line");
    EXPECT_EQ(Dlg().Count(kMulti, EN_CHANGE), 2 * afterFirst);
    for (const CProbeDlg::Event& e : Dlg().events) EXPECT_EQ(e.text, "line");
}

// Typing raises a change notification for each character taken, with the new text already in
// place; typing stops at the length limit (EM_LIMITTEXT); a read-only edit takes nothing.
// Backends differ on a character refused at the limit: Wine's edit control notifies for it too
// (the text unchanged), the Qt backend does not; the suite accepts both, so a change handler
// must do no harm when the text did not change.
TEST_F(Contract, TypingNotifiesEachCharacterAndStopsAtTheLimit) {
    struct Row {
        const char* name;
        int id;
        std::string typed;
        std::string expected;
    };
    const Row rows[] = {
        {"no limit", kEdit, "ab", "ab"},
        {"Latin-1 letters", kEdit, "\xE9t\xE9 \xA3\xFF", "\xE9t\xE9 \xA3\xFF"},
        {"limit 4 set through a bound member", kLimitedEdit, "123456", "1234"},
        {"multi-line, limit 10", kMulti, "0123456789ABC", "0123456789"},
        {"read-only in the template", kReadOnly, "abc", "fixed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.id != kReadOnly) Dlg().SetDlgItemText(row.id, "");
        Dlg().events.clear();
        ASSERT_TRUE(Drv().Type(Dlg(), row.id, row.typed));
        EXPECT_EQ(Dlg().GetDlgItemText(row.id), row.expected);
        EXPECT_EQ(Drv().Text(Dlg(), row.id), row.expected);
        const int taken = row.id == kReadOnly ? 0 : int(row.expected.size());
        const int refused = row.id == kReadOnly ? 0 : int(row.typed.size()) - taken;
        EXPECT_GE(Dlg().Count(row.id, EN_CHANGE), taken);
        EXPECT_LE(Dlg().Count(row.id, EN_CHANGE), taken + refused);
        // Each notification shows the text as typed so far.
        std::string shown;
        for (const CProbeDlg::Event& e : Dlg().events) {
            ASSERT_EQ(e.id, row.id);
            if (shown.size() < row.expected.size()) shown += row.expected[shown.size()];
            EXPECT_EQ(e.text, shown);
        }
    }
}

// EM_SETREADONLY from the program: typing is refused, the program still sets the text.
TEST_F(Contract, ReadOnlyRefusesTypingButNotTheProgram) {
    Dlg().SendDlgItemMessage(kEdit, EM_SETREADONLY, TRUE);
    Drv().Type(Dlg(), kEdit, "typed");
    EXPECT_EQ(Dlg().GetDlgItemText(kEdit), "");
    EXPECT_EQ(Dlg().Count(kEdit, EN_CHANGE), 0);
    Dlg().SetDlgItemText(kEdit, "set");
    EXPECT_EQ(Drv().Text(Dlg(), kEdit), "set");
    Dlg().SendDlgItemMessage(kEdit, EM_SETREADONLY, FALSE);
    Drv().Key(Dlg(), kEdit, KeyName::End);
    Drv().Type(Dlg(), kEdit, "!");
    EXPECT_EQ(Dlg().GetDlgItemText(kEdit), "set!");
}

// The limit binds typing only: text set by the program is kept whole, typing onto it is
// refused, and the user can still shorten it.
TEST_F(Contract, LengthLimitBindsTypingOnly) {
    struct Row {
        int id;
        std::string set;
    };
    const Row rows[] = {{kLimitedEdit, "ABCDEFG"}, {kMulti, std::string(20, 'x')}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Dlg().SetDlgItemText(row.id, row.set);
        EXPECT_EQ(Dlg().GetDlgItemText(row.id), row.set);
        Drv().Key(Dlg(), row.id, KeyName::End);
        Drv().Type(Dlg(), row.id, "H");
        EXPECT_EQ(Dlg().GetDlgItemText(row.id), row.set);
        Drv().Key(Dlg(), row.id, KeyName::Backspace);
        EXPECT_EQ(Dlg().GetDlgItemText(row.id), row.set.substr(0, row.set.size() - 1));
    }
}

// Enter in any edit, the multi-line one included, is the default button's click; it adds no
// line to the multi-line edit.
TEST_F(Contract, EnterInAnEditPressesTheDefaultButton) {
    const int rows[] = {kEdit, kLimitedEdit, kMulti};
    for (int id : rows) {
        SCOPED_TRACE(id);
        Dlg().events.clear();
        Dlg().SetDlgItemText(id, "ab");
        Drv().Key(Dlg(), id, KeyName::End);
        Drv().Key(Dlg(), id, KeyName::Enter);
        EXPECT_EQ(Dlg().Count(kDefault, BN_CLICKED), 1);
        EXPECT_EQ(Dlg().Count(kOther, BN_CLICKED), 0);
        EXPECT_EQ(Dlg().GetDlgItemText(id), "ab");
        EXPECT_EQ(Dlg().oks, 0);
    }
}

// Ctrl+Enter in the multi-line edit starts a new line, stored as CR LF.
TEST_F(Contract, CtrlEnterInMultiLineEditIsANewLine) {
    Drv().Type(Dlg(), kMulti, "ab");
    Drv().Key(Dlg(), kMulti, KeyName::CtrlEnter);
    Drv().Type(Dlg(), kMulti, "cd");
    EXPECT_EQ(Dlg().GetDlgItemText(kMulti), "ab\r\ncd");
    EXPECT_EQ(Drv().Text(Dlg(), kMulti), "ab\r\ncd");
    EXPECT_EQ(Dlg().Count(kDefault, BN_CLICKED), 0);
}

// Escape is the cancel command, through the message table (OnCancel).
TEST_F(Contract, EscapeIsTheCancelCommand) {
    Drv().Key(Dlg(), kEdit, KeyName::Escape);
    EXPECT_EQ(Dlg().cancels, 1);
    EXPECT_EQ(Dlg().Count(kDefault, BN_CLICKED), 0);
}

// OnInitDialog returning TRUE puts the focus on the first control that takes it; Tab moves it
// on in template order over the visible, enabled controls with a tab stop, the multi-line edit
// included (Tab is not a character there).
TEST_F(Contract, FocusStartsFirstAndTabFollowsTheTemplate) {
    EXPECT_EQ(Drv().FocusedId(Dlg()), kEdit);
    const int order[] = {kEdit, kLimitedEdit, kMulti, kBox, kReadOnly, kDefault, kOther};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        Drv().Key(Dlg(), order[i], KeyName::Tab);
        EXPECT_EQ(Drv().FocusedId(Dlg()), order[i + 1]);
    }
    EXPECT_EQ(Dlg().GetDlgItemText(kMulti), "");
    EXPECT_TRUE(Dlg().events.empty());
}

// Latin-1 bytes 0x80-0xFF go into every kind of control and come back unchanged, and the
// control shows them.
TEST_F(Contract, Latin1BytesRoundTrip) {
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    const int rows[] = {kEdit, kMulti, kLabel, kBox, kOther};
    for (int id : rows) {
        SCOPED_TRACE(id);
        Dlg().SetDlgItemText(id, high);
        EXPECT_EQ(Dlg().GetDlgItemText(id), high);
        EXPECT_EQ(Drv().Text(Dlg(), id), high);
        char buffer[8];
        EXPECT_EQ(Dlg().GetDlgItemText(id, buffer, int(sizeof buffer)), 7);
        EXPECT_EQ(std::string(buffer), high.substr(0, 7));
    }
}

// The multi-line edit gives back exactly the CR LF line ends it was given.
TEST_F(Contract, MultiLineCrLfRoundTrips) {
    const std::string rows[] = {
        "A\r\nB", "\r\n", "\r\n\r\nthird line", "line one\r\nline two\r\n", "\xE9\r\n\xFF",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        Dlg().SetDlgItemText(kMulti, text);
        EXPECT_EQ(Dlg().GetDlgItemText(kMulti), text);
        EXPECT_EQ(Drv().Text(Dlg(), kMulti), text);
    }
}

// ---- Buttons ----------------------------------------------------------------------------------

// A click toggles an auto check box before its BN_CLICKED arrives; the program's BM_SETCHECK
// sends none.
TEST_F(Contract, CheckBoxClicksNotifyProgramSetsDoNot) {
    struct Row {
        const char* name;
        std::function<void(CProbeDlg&)> act;
        bool checked;
        int clicks;  // BN_CLICKED so far
    };
    const Row rows[] = {
        {"CheckDlgButton on", [](CProbeDlg& d) { d.CheckDlgButton(kBox, BST_CHECKED); }, true, 0},
        {"BM_SETCHECK off",
         [](CProbeDlg& d) { d.SendDlgItemMessage(kBox, BM_SETCHECK, BST_UNCHECKED); }, false, 0},
        {"click", [](CProbeDlg& d) { Drv().Click(d, kBox); }, true, 1},
        {"Space", [](CProbeDlg& d) { Drv().Key(d, kBox, KeyName::Space); }, false, 2},
        {"BM_SETCHECK on again",
         [](CProbeDlg& d) { d.SendDlgItemMessage(kBox, BM_SETCHECK, BST_CHECKED); }, true, 2},
        {"click off", [](CProbeDlg& d) { Drv().Click(d, kBox); }, false, 3},
    };
    int clicksBefore = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act(Dlg());
        EXPECT_EQ(Dlg().IsDlgButtonChecked(kBox), row.checked ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(Drv().Checked(Dlg(), kBox), row.checked);
        ASSERT_EQ(Dlg().Count(kBox, BN_CLICKED), row.clicks);
        if (row.clicks > std::exchange(clicksBefore, row.clicks)) {
            // The handler already saw the new state.
            EXPECT_EQ(Dlg().events.back().text, row.checked ? "1" : "0");
        }
    }
}

// EnableWindow switches a control and returns whether it was disabled before; a disabled button
// takes no click; a template's WS_DISABLED control starts disabled.
TEST_F(Contract, EnableWindowAndDisabledButtons) {
    CWnd* other = Dlg().GetDlgItem(kOther);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->IsWindowEnabled());
    EXPECT_FALSE(other->EnableWindow(FALSE));
    EXPECT_FALSE(other->IsWindowEnabled());
    EXPECT_FALSE(Drv().Enabled(Dlg(), kOther));
    Drv().Click(Dlg(), kOther);
    EXPECT_EQ(Dlg().Count(kOther, BN_CLICKED), 0);
    EXPECT_TRUE(other->EnableWindow(TRUE));
    EXPECT_TRUE(Drv().Enabled(Dlg(), kOther));
    Drv().Click(Dlg(), kOther);
    EXPECT_EQ(Dlg().Count(kOther, BN_CLICKED), 1);

    EXPECT_FALSE(Drv().Enabled(Dlg(), kDisabled));
    EXPECT_FALSE(Dlg().GetDlgItem(kDisabled)->IsWindowEnabled());
    Drv().Click(Dlg(), kDisabled);
    EXPECT_EQ(Dlg().Count(kDisabled, BN_CLICKED), 0);
}

// GetDlgItem gives the member a control is bound to (DDX_Control), and the same object for an
// unbound control each time while the dialog lives; messages to the member reach the control.
TEST_F(Contract, GetDlgItemGivesTheBoundMember) {
    EXPECT_EQ(Dlg().GetDlgItem(kLimitedEdit), &Dlg().m_limitedEdit);
    EXPECT_EQ(Dlg().m_limitedEdit.GetDlgCtrlID(), kLimitedEdit);
    CWnd* other = Dlg().GetDlgItem(kOther);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Dlg().GetDlgItem(kOther), other);
    EXPECT_EQ(CWnd::FromHandle(other->m_hWnd), other);
    Dlg().m_limitedEdit.SetWindowText("ABCDEF");
    EXPECT_EQ(Drv().Text(Dlg(), kLimitedEdit), "ABCDEF");
    EXPECT_EQ(Dlg().Count(kLimitedEdit, EN_CHANGE), 1);
    Dlg().m_limitedEdit.SetReadOnly(TRUE);
    Drv().Key(Dlg(), kLimitedEdit, KeyName::End);
    Drv().Key(Dlg(), kLimitedEdit, KeyName::Backspace);
    EXPECT_EQ(Dlg().m_limitedEdit.GetWindowText(), "ABCDEF");
}

// A template control without WS_VISIBLE starts hidden; ShowWindow shows and hides.
TEST_F(Contract, ShowWindow) {
    EXPECT_FALSE(Drv().Visible(Dlg(), kHidden));
    EXPECT_TRUE(Drv().Visible(Dlg(), kOther));
    CWnd* hidden = Dlg().GetDlgItem(kHidden);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->ShowWindow(SW_SHOW));
    EXPECT_TRUE(Drv().Visible(Dlg(), kHidden));
    Drv().Click(Dlg(), kHidden);
    EXPECT_EQ(Dlg().Count(kHidden, BN_CLICKED), 1);
    EXPECT_TRUE(hidden->ShowWindow(kShowHide));
    EXPECT_FALSE(Drv().Visible(Dlg(), kHidden));
}

// ---- Toolbar ----------------------------------------------------------------------------------

// A toolbar click is WM_COMMAND with the button's command and code 0, through the owner's table;
// TB_ENABLEBUTTON switches one button, which then takes no click.
TEST_F(Contract, ToolBarCommandsAndEnabling) {
    CToolBar& bar = Dlg().m_toolBar;
    const UINT commands[] = {ID_FILE_OPEN_IMAGE, ID_FILE_SAVE_HEADER, ID_EDIT_UNDO_HEADER};
    for (UINT command : commands) {
        SCOPED_TRACE(command);
        Dlg().events.clear();
        EXPECT_TRUE(bar.SendMessage(TB_ISBUTTONENABLED, command));
        ASSERT_TRUE(Drv().ClickToolBar(bar, command));
        ASSERT_EQ(Dlg().events.size(), 1u);
        EXPECT_EQ(Dlg().events[0].id, int(command));

        EXPECT_TRUE(bar.SendMessage(TB_ENABLEBUTTON, command, FALSE));
        EXPECT_FALSE(bar.SendMessage(TB_ISBUTTONENABLED, command));
        Drv().ClickToolBar(bar, command);
        EXPECT_EQ(Dlg().events.size(), 1u);
        for (UINT others : commands)
            if (others != command) {
                EXPECT_TRUE(bar.SendMessage(TB_ISBUTTONENABLED, others));
            }

        bar.SendMessage(TB_ENABLEBUTTON, command, TRUE);
        EXPECT_TRUE(bar.SendMessage(TB_ISBUTTONENABLED, command));
        Drv().ClickToolBar(bar, command);
        EXPECT_EQ(Dlg().events.size(), 2u);
    }
    EXPECT_EQ(bar.GetBarStyle(), CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
}

// The tooltip of a button is what the owner's TTN_NEEDTEXT handler supplies; none when it
// declines.
TEST_F(Contract, ToolTipsComeFromTheOwner) {
    const std::pair<UINT, std::string> rows[] = {
        {ID_FILE_OPEN_IMAGE, "Probe: Open image file"},
        {ID_FILE_SAVE_HEADER, "Probe: Save Changes"},
        {ID_EDIT_UNDO_HEADER, "Probe: Undo changes since last save"},
        {kDeclinedTip, ""},
    };
    for (const auto& [command, tip] : rows)
        EXPECT_EQ(Drv().ToolTip(Dlg().m_toolBar, command), tip) << command;
}

// ---- System menu ------------------------------------------------------------------------------

// Entries appended in OnInitDialog end the system menu; choosing one reaches OnSysCommand with
// its command; greyed entries cannot be chosen.
TEST_F(Contract, SystemMenuEntryReachesOnSysCommand) {
    const std::vector<std::string> texts = Drv().SystemMenuTexts(Dlg());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "-");
    EXPECT_EQ(texts.back(), "&About vantor...");
    ASSERT_TRUE(Drv().ChooseSystemMenuEntry(Dlg(), "&About vantor..."));
    EXPECT_EQ(Dlg().sysCommands, std::vector<UINT>{kAboutCommand});
    // The backend decides which standard entries a dialog's menu has; those greyed are dead.
    for (const char* greyed : {"&Size", "Ma&ximize"}) {
        if (std::find(texts.begin(), texts.end(), greyed) == texts.end()) continue;
        EXPECT_FALSE(Drv().ChooseSystemMenuEntry(Dlg(), greyed)) << greyed;
    }
    EXPECT_FALSE(Drv().ChooseSystemMenuEntry(Dlg(), "No such entry"));
    EXPECT_EQ(Dlg().sysCommands.size(), 1u);
    EXPECT_EQ(Dlg().cancels, 0);
}

// The close command, passed on by OnSysCommand to the default processing, is the cancel
// command; commands OnSysCommand keeps go nowhere else. The cancel may come a little later
// (Win32 posts it; the Qt backend sends it at once).
TEST_F(Contract, CloseCommandIsCancel) {
    Dlg().SendMessage(WM_SYSCOMMAND, kAboutCommand + 1);
    Drv().Process(20);
    EXPECT_EQ(Dlg().cancels, 0);
    Dlg().SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(ProcessUntil([&] { return Dlg().cancels > 0; }));
    Drv().Process(20);
    EXPECT_EQ(Dlg().cancels, 1);
    EXPECT_EQ(Dlg().sysCommands, (std::vector<UINT>{kAboutCommand + 1, SC_CLOSE}));
    EXPECT_NE(Dlg().m_hWnd, nullptr);
}

// ---- Message boxes ----------------------------------------------------------------------------

// The box shows the text with the application title as caption and returns the answer.
TEST_F(Contract, MessageBoxShowsTheTextAndReturnsTheAnswer) {
    const std::string rows[] = {"Can't open file", "Caf\xE9 \xA9 1999", "two\nlines"};
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        Drv().ArmMessageBoxAnswer(IDOK);
        EXPECT_EQ(AfxMessageBox(text), IDOK);
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Drv().TakeMessageBoxTexts();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, text);
        EXPECT_EQ(seen[0].caption, "Contract App");
        EXPECT_TRUE(seen[0].onDialogThread);
    }
}

// A worker's box comes up on the dialog's thread, not the worker's, and the worker gets the
// answer.
TEST_F(Contract, MessageBoxFromAWorkerRunsOnTheDialogThread) {
    Drv().ArmMessageBoxAnswer(IDOK);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = AfxMessageBox("Can't open file"); });
    const bool returned = ProcessUntil([&] { return answer.load() != -1; });
    const std::vector<PlatformDriver::MessageBoxSeen> seen = Drv().TakeMessageBoxTexts();
    if (!returned) {
        // Let a box that was not answered go, so that the worker can end.
        Drv().ArmMessageBoxAnswer(IDOK);
        ProcessUntil([&] { return answer.load() != -1; });
        Drv().TakeMessageBoxTexts();
    }
    worker.join();
    ASSERT_TRUE(returned);
    EXPECT_EQ(answer.load(), IDOK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Can't open file");
    EXPECT_EQ(seen[0].caption, "Contract App");
    EXPECT_TRUE(seen[0].onDialogThread);
}

// ---- Worker threads ---------------------------------------------------------------------------

// A worker's window calls run on the dialog's thread, and what they raise has run before the
// call returns to the worker.
TEST_F(Contract, WorkerCallsRunOnTheDialogThread) {
    struct Row {
        const char* name;
        std::function<void(CProbeDlg&)> work;   // on the worker
        std::function<void(CProbeDlg&)> check;  // on the dialog's thread, afterwards
    };
    const Row rows[] = {
        {"SetDlgItemText",
         [](CProbeDlg& d) {
             d.SetDlgItemText(kEdit, "from worker");
             EXPECT_EQ(d.Count(kEdit, EN_CHANGE), 1);
         },
         [](CProbeDlg& d) { EXPECT_EQ(Drv().Text(d, kEdit), "from worker"); }},
        {"EnableWindow",
         [](CProbeDlg& d) {
             CWnd* other = d.GetDlgItem(kOther);
             ASSERT_NE(other, nullptr);
             EXPECT_FALSE(other->EnableWindow(FALSE));
             EXPECT_FALSE(other->IsWindowEnabled());
         },
         [](CProbeDlg& d) { EXPECT_FALSE(Drv().Enabled(d, kOther)); }},
        {"SendMessage",
         [](CProbeDlg& d) {
             d.SendMessage(WM_COMMAND, MAKEWPARAM(kOther, BN_CLICKED), 0);
             EXPECT_EQ(d.Count(kOther, BN_CLICKED), 1);
         },
         [](CProbeDlg& d) { EXPECT_EQ(d.Count(kOther, BN_CLICKED), 1); }},
        {"CheckDlgButton and GetDlgItemText",
         [](CProbeDlg& d) {
             d.CheckDlgButton(kBox, BST_CHECKED);
             EXPECT_EQ(d.IsDlgButtonChecked(kBox), BST_CHECKED);
             EXPECT_EQ(d.GetDlgItemText(kReadOnly), "fixed");
         },
         [](CProbeDlg& d) {
             EXPECT_TRUE(Drv().Checked(d, kBox));
             EXPECT_EQ(d.Count(kBox, BN_CLICKED), 0);
         }},
        {"toolbar button",
         [](CProbeDlg& d) {
             d.m_toolBar.SendMessage(TB_ENABLEBUTTON, ID_FILE_OPEN_IMAGE, FALSE);
             EXPECT_FALSE(d.m_toolBar.SendMessage(TB_ISBUTTONENABLED, ID_FILE_OPEN_IMAGE));
         },
         [](CProbeDlg& d) {
             Drv().ClickToolBar(d.m_toolBar, ID_FILE_OPEN_IMAGE);
             EXPECT_TRUE(d.events.empty());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        CProbeDlg& dlg = Dlg();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            row.work(dlg);
            done = true;
        });
        const bool finished = ProcessUntil([&] { return done.load(); });
        JoinServedWorker(worker, [&] { return done.load(); });
        ASSERT_TRUE(finished);
        row.check(dlg);
        EXPECT_TRUE(dlg.AllOnDialogThread());
    }
}

// A timer ticks on the dialog's thread with its id until KillTimer; no tick of it comes after
// KillTimer has returned, also when a worker set and killed it.
TEST_F(Contract, TimerTicksUntilKilled) {
    for (const bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "on the dialog's thread");
        Dlg().ticks.clear();
        auto call = [&](const std::function<void()>& fn) {
            if (!fromWorker) return fn();
            std::atomic<bool> done{false};
            std::thread worker([&] {
                fn();
                done = true;
            });
            ProcessUntil([&] { return done.load(); });
            JoinServedWorker(worker, [&] { return done.load(); });
        };
        UINT_PTR set = 0;
        call([&] { set = Dlg().SetTimer(7, 5); });
        EXPECT_EQ(set, UINT_PTR(7));
        ASSERT_TRUE(ProcessUntil([&] { return Dlg().ticks.size() >= 3; }));
        BOOL killed = FALSE;
        call([&] { killed = Dlg().KillTimer(7); });
        EXPECT_TRUE(killed);
        const std::size_t count = Dlg().ticks.size();
        Drv().Process(60);
        EXPECT_EQ(Dlg().ticks.size(), count);
        for (const CProbeDlg::Tick& t : Dlg().ticks) {
            EXPECT_EQ(t.id, UINT_PTR(7));
            EXPECT_EQ(t.thread, g_dialogThread);
        }
        EXPECT_FALSE(Dlg().KillTimer(7));
    }
}

// Ending the dialog while a worker still calls into it waits for the worker, serving its calls:
// no deadlock, no freed controls touched, and the worker's last call arrives.
TEST_F(Contract, DestroyWaitsForAWorkerThatStillCalls) {
    struct Param {
        CProbeDlg* dlg;
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
    };
    static Param param;
    param.dlg = &Dlg();
    param.stop = false;
    param.calls = 0;
    ASSERT_TRUE(AfxBeginThread(
        [](void* p) -> UINT {
            auto* prm = static_cast<Param*>(p);
            while (!prm->stop.load()) {
                prm->dlg->SetDlgItemText(kEdit, "tick");
                ++prm->calls;
            }
            prm->dlg->SetDlgItemText(kEdit, "last");
            return 0;
        },
        &param));
    ASSERT_TRUE(ProcessUntil([] { return param.calls.load() > 3; }));
    Dlg().onEditChange = [] {
        if (param.calls.load() > 10) param.stop = true;
    };
    Dlg().DestroyWindow();
    EXPECT_TRUE(param.stop.load());
    ASSERT_FALSE(Dlg().events.empty());
    EXPECT_EQ(Dlg().events.back().text, "last");
    EXPECT_EQ(Dlg().m_hWnd, nullptr);
    EXPECT_TRUE(Dlg().AllOnDialogThread());
}

// ---- File dialog and profile ------------------------------------------------------------------

// A test's responder answers the file dialog: it sees the dialog as the program set it up, and
// what it chooses is the dialog's result.
TEST_F(Contract, FileDialogResponderAnswers) {
    struct Row {
        std::intptr_t answer;
        std::string path;
        std::string fileName;
    };
    const Row rows[] = {
        {IDOK, "/data/images/game one.cdi", "game one.cdi"},
        {IDOK, "plain.iso", "plain.iso"},
        {IDCANCEL, "", ""},
    };
    const char* filter = "Images (*.cdi;*.iso)|*.cdi;*.iso|All Files (*.*)|*.*||";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        int calls = 0;
        CFileDialog::SetResponder([&](CFileDialog& d) -> std::intptr_t {
            ++calls;
            EXPECT_TRUE(d.m_bOpenFileDialog);
            EXPECT_EQ(d.m_strFilter, filter);
            EXPECT_STREQ(d.m_ofn.lpstrTitle, "Open Image");
            EXPECT_STREQ(d.m_ofn.lpstrInitialDir, "/data");
            EXPECT_TRUE(d.m_ofn.Flags & OFN_FILEMUSTEXIST);
            if (row.answer == IDOK) d.m_strPathName = row.path;
            return row.answer;
        });
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter,
                           &Dlg());
        dialog.m_ofn.lpstrTitle = "Open Image";
        dialog.m_ofn.lpstrInitialDir = "/data";
        EXPECT_EQ(dialog.DoModal(), row.answer);
        CFileDialog::SetResponder(nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(dialog.GetPathName(), row.path);
        EXPECT_EQ(dialog.GetFileName(), row.fileName);
    }
}

// A profile string written is read back unchanged; a missing one reads as the default.
TEST(Profile, WriteThenReadRoundTrips) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    const char* section = "CONTRACT";
    const char* entry = "VALUE";
    app->WriteProfileString(section, entry, nullptr);
    EXPECT_EQ(app->GetProfileString(section, entry), "");
    EXPECT_EQ(app->GetProfileString(section, entry, "fallback"), "fallback");
    const std::string rows[] = {
        "/data/images",
        "/data/images; more,/",
        "C:\\Games\\Dreamcast",
        "/home/u/Spiele/\xC3\x9C"
        "ber",  // UTF-8, as paths are
        "",
    };
    for (const std::string& value : rows) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(app->WriteProfileString(section, entry, value.c_str()));
        EXPECT_EQ(app->GetProfileString(section, entry, "fallback"), value);
        EXPECT_EQ(app->GetProfileString(section, "OTHER", "fallback"), "fallback");
    }
    EXPECT_TRUE(app->WriteProfileString(section, entry, nullptr));
    EXPECT_EQ(app->GetProfileString(section, entry, "fallback"), "fallback");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<PlatformDriver> driver = MakePlatformDriver(argc, argv);
    g_driver = driver.get();
    g_dialogThread = std::this_thread::get_id();
    AfxSetResources(&Resources());
    CWinApp app("Contract App");
    app.SetNamesFromExecutable(argc > 0 ? argv[0] : "test_contract");
    const int result = RUN_ALL_TESTS();
    g_driver = nullptr;
    return result;
}
