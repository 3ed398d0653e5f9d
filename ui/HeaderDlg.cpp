/*
 * Drives the main dialog around the boot header held in g_header: it sets up the controls, fills
 * them from the stored header and runs the background load. LoadHeaderThread takes g_strImagePath
 * through ImageToSearch, hands the opened image to g_header.Locate and passes the outcome to
 * LoadEnded on the dialog's thread. Meanwhile OnTimer reads the job's counters for the status
 * line, and OnDestroy cancels a search still under way. Tables pair control IDs with header
 * getters, so a fill and an undo take the same path. The free text functions build titles,
 * messages and the lookup address without touching the dialog.
 */
#include "HeaderDlg.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ChdFormat.h"
#include "ImageTarget.h"
#include "Marshal.h"
#include "Utf8Path.h"
#include "Peripherals.h"
#include "TextCodec.h"
#include "resource.h"

namespace {

using Getter = std::string (CBootHeader::*)() const;

// The edit fields in fill order.
struct FilledField {
    int id;
    Getter get;
};
// ShowStoredFields walks this table, so an edit field without a row here would keep its old text
// when another header is shown.
const FilledField kFillOrder[] = {
    {IDC_HARDWARE_ID, &CBootHeader::GetHardwareId},
    {IDC_VENDOR_ID, &CBootHeader::GetVendorId},
    {IDC_MEDIA_ID, &CBootHeader::GetMediaId},
    {IDC_MEDIA_CONFIG, &CBootHeader::GetMediaConfig},
    {IDC_CONTROL_DIGITS, &CBootHeader::GetControlDigits},
    {IDC_EXTPERIPH_DIGIT, &CBootHeader::GetExtPeriphDigit},
    {IDC_VIDEO_DIGIT, &CBootHeader::GetVideoDigit},
    {IDC_OS_DIGIT, &CBootHeader::GetOsDigit},
    {IDC_PRODUCT_ID, &CBootHeader::GetProductId},
    {IDC_VERSION, &CBootHeader::GetVersion},
    {IDC_RELEASE_DATE, &CBootHeader::GetReleaseDate},
    {IDC_FIRST_READ, &CBootHeader::GetFirstReadFilename},
    {IDC_MANUFACTURER, &CBootHeader::GetManufacturer},
    {IDC_TITLE, &CBootHeader::GetTitle},
};

// A region box is checked when its getter returns exactly symbol; an empty or different string
// leaves it unchecked.
struct RegionBox {
    int id;
    Getter get;
    const char* symbol;
};
const RegionBox kRegionBoxes[] = {
    {IDC_JAPAN, &CBootHeader::GetRegionJ, "J"},
    {IDC_USA, &CBootHeader::GetRegionU, "U"},
    {IDC_EUROPE, &CBootHeader::GetRegionE, "E"},
};

}  // namespace

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Plain char may be signed, and a Latin-1 byte such as 0xE9 would then be negative and
        // index kHex out of range; unsigned, it gives E and 9, so "%E9".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// The size tests keep a bare prefix unchanged, and the test of the next character keeps an ID that
// already has its hyphen from getting a second one. "HDR0001" becomes "HDR-0001", while "T-1234N"
// and an empty ID come back as they were.
std::string HyphenateProductId(std::string id) {
    if (!id.empty() && id[0] == 'T' && id.size() > 2 && id[1] != '-') id.insert(1, "-");
    if (id.compare(0, 3, "HDR") == 0 && id.size() > 4 && id[3] != '-') id.insert(3, "-");
    return id;
}

std::string CatalogAddressFor(const std::string& productId) {
    return std::string("http://") + kCatalogHost + "/cgi-bin/dc_soft.cgi?key_id=" + PercentEncode(productId);
}

std::string SaveChangesQuestion(const std::string& name) { return "Save changes to " + name + "?"; }

std::string NoHeaderStatus(const std::string& name) { return "No boot header found in " + name; }

std::string TitleFor(const std::string& name) {
    return name.empty() ? std::string(kProgramTitle) : name + " - " + kProgramTitle;
}

// Takes the last path component, so "/games/disc.cdi" gives "disc.cdi"; a path that ends in a
// separator gives an empty name.
std::string DisplayNameOf(const std::string& path) {
    return Utf8ToLatin1ForDisplay(Utf8Path(path).filename().u8string());
}

std::string SearchingText(std::int64_t done, std::int64_t total) {
    // An unknown size is passed as zero; returning here also keeps the division below from having
    // a zero divisor.
    if (total <= 0) return "Searching...";
    // Whole percent, rounded down, so 100% shows only when every byte has been searched.
    const double share = double(std::max<std::int64_t>(0, std::min(done, total))) / double(total);
    // A double cannot hold every large count: 2^60 - 1 of 2^60 bytes divides to exactly 1.0, so
    // the cap at 99 is needed to keep 100 for a finished search. 999 of 1000 shows 99.
    const int percent = done >= total ? 100 : std::min(99, int(share * 100.0));
    return "Searching... " + std::to_string(percent) + "%";
}

// Menu commands and push buttons for open, save, undo and lookup lead to the same handlers, so a
// change there affects both routes. The boxes behind one digit field also share a handler, which
// takes no argument and so is not told which box was clicked.
BEGIN_MESSAGE_MAP(CHeaderDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_COMMAND(ID_FILE_OPEN_IMAGE, &CHeaderDlg::OnOpen)
    ON_COMMAND(ID_FILE_SAVE_HEADER, &CHeaderDlg::OnSave)
    ON_COMMAND(ID_SEARCH_PROD_ID, &CHeaderDlg::OnSearchProdId)
    ON_COMMAND(ID_EDIT_UNDO_HEADER, &CHeaderDlg::OnUndo)
    ON_EN_CHANGE(IDC_CONTROL_DIGITS, &CHeaderDlg::OnChangeControlDigits)
    ON_EN_CHANGE(IDC_EXTPERIPH_DIGIT, &CHeaderDlg::OnChangeExtPeriphDigit)
    ON_EN_CHANGE(IDC_VIDEO_DIGIT, &CHeaderDlg::OnChangeVideoDigit)
    ON_EN_CHANGE(IDC_OS_DIGIT, &CHeaderDlg::OnChangeOsDigit)
    ON_BN_CLICKED(IDC_MOUSE, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_KEYBOARD, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_GUN, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_ANALOG_Y2, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_ANALOG_X2, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_ANALOG_Y1, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_ANALOG_X1, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_ANALOG_L, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_ANALOG_R, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_EXP_DPAD, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_Z, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_Y, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_X, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_D, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_C, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_START_A_B_DPAD, &CHeaderDlg::OnControlBox)
    ON_BN_CLICKED(IDC_MEM_CARD, &CHeaderDlg::OnExtPeriphBox)
    ON_BN_CLICKED(IDC_MIC, &CHeaderDlg::OnExtPeriphBox)
    ON_BN_CLICKED(IDC_PURU_PURU, &CHeaderDlg::OnExtPeriphBox)
    ON_BN_CLICKED(IDC_OTHER, &CHeaderDlg::OnExtPeriphBox)
    ON_BN_CLICKED(IDC_VGA_BOX, &CHeaderDlg::OnVideoBox)
    ON_BN_CLICKED(IDC_SEGA_OS, &CHeaderDlg::OnOsBox)
    ON_BN_CLICKED(IDC_OPEN, &CHeaderDlg::OnOpen)
    ON_BN_CLICKED(IDC_SAVE, &CHeaderDlg::OnSave)
    ON_BN_CLICKED(IDC_UNDO, &CHeaderDlg::OnUndo)
    ON_BN_CLICKED(IDC_SEARCH_PROD_ID, &CHeaderDlg::OnSearchProdId)
    ON_NOTIFY_EX(TTN_NEEDTEXTW, 0, &CHeaderDlg::OnToolTipText)
    ON_NOTIFY_EX(TTN_NEEDTEXTA, 0, &CHeaderDlg::OnToolTipText)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_DROPFILES()
    END_MESSAGE_MAP()

    CHeaderDlg::CHeaderDlg(CWnd* pParent) : CDialog(IDD_VANTOR_DIALOG, pParent) {
        // Without an application object there is no icon to load, and the handle must still be set
        // because OnInitDialog and OnPaint read it.
        m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr;
    }

CHeaderDlg::~CHeaderDlg() = default;

// Ties the members to their controls without moving any text; field values travel through
// GetDlgItemText and SetDlgItemText instead.
void CHeaderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TITLE, m_editTitle);
    DDX_Control(pDX, IDC_MANUFACTURER, m_editManufacturer);
    DDX_Control(pDX, IDC_FIRST_READ, m_editFirstReadFilename);
    DDX_Control(pDX, IDC_RELEASE_DATE, m_editReleaseDate);
    DDX_Control(pDX, IDC_VERSION, m_editVersion);
    DDX_Control(pDX, IDC_PRODUCT_ID, m_editProductId);
    DDX_Control(pDX, IDC_OS_DIGIT, m_editOsDigit);
    DDX_Control(pDX, IDC_VIDEO_DIGIT, m_editVideoDigit);
    DDX_Control(pDX, IDC_EXTPERIPH_DIGIT, m_editExtPeriphDigit);
    DDX_Control(pDX, IDC_CONTROL_DIGITS, m_editControlDigits);
    DDX_Control(pDX, IDC_MEDIA_CONFIG, m_editMediaConfig);
    DDX_Control(pDX, IDC_MEDIA_ID, m_editMediaId);
    DDX_Control(pDX, IDC_HARDWARE_ID, m_editHardwareId);
    DDX_Control(pDX, IDC_VENDOR_ID, m_editVendorId);
    DDX_Control(pDX, IDC_STATUS, m_statusLabel);
}

BOOL CHeaderDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches m_statusLabel; setting its colour further
    // down depends on that.
    CDialog::OnInitDialog();

    // The Check Header and About entries of the window menu.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        char strAboutMenu[256];
        char strCheckMenu[256];
        // The length is tested before the separator is added, so a missing About string does not
        // leave a lone separator at the end of the menu.
        if (AfxLoadString(IDS_ABOUTBOX, strAboutMenu, sizeof strAboutMenu) > 0) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            if (AfxLoadString(IDS_CHECKHEADER, strCheckMenu, sizeof strCheckMenu) > 0)
                pSysMenu->AppendMenu(MF_STRING, ID_SYSMENU_CHECK, strCheckMenu);
            // OnSysCommand clears the low four bits before comparing, so the IDs of both entries
            // must be multiples of 16 to be recognised.
            pSysMenu->AppendMenu(MF_STRING, ID_SYSMENU_ABOUT, strAboutMenu);
            pSysMenu->EnableMenuItem(SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
            pSysMenu->EnableMenuItem(SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // The window has to exist before its buttons can be loaded, and RepositionBars comes last so
    // that it places the finished bar. CBRS_TOOLTIPS turns on the tip requests that OnToolTipText
    // answers.
    m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR);
    m_wndToolBar.LoadToolBar(IDR_TOOLBAR);
    m_wndToolBar.ShowWindow(SW_SHOW);
    m_wndToolBar.SetBarStyle(CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY);
    RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);

    m_statusLabel.SetTextColor(RGB(255, 0, 0));

    // These two fields are shown from the header but cannot be typed into.
    SendDlgItemMessage(IDC_VENDOR_ID, EM_SETREADONLY, TRUE, 0);
    SendDlgItemMessage(IDC_HARDWARE_ID, EM_SETREADONLY, TRUE, 0);

    // Each limit is the width of the header field behind the control.
    SendDlgItemMessage(IDC_MEDIA_ID, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(IDC_MEDIA_CONFIG, EM_LIMITTEXT, 9, 0);
    SendDlgItemMessage(IDC_CONTROL_DIGITS, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(IDC_EXTPERIPH_DIGIT, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(IDC_VIDEO_DIGIT, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(IDC_OS_DIGIT, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(IDC_PRODUCT_ID, EM_LIMITTEXT, 10, 0);
    SendDlgItemMessage(IDC_VERSION, EM_LIMITTEXT, 6, 0);
    SendDlgItemMessage(IDC_RELEASE_DATE, EM_LIMITTEXT, 8, 0);
    SendDlgItemMessage(IDC_FIRST_READ, EM_LIMITTEXT, 16, 0);
    SendDlgItemMessage(IDC_MANUFACTURER, EM_LIMITTEXT, 16, 0);
    SendDlgItemMessage(IDC_TITLE, EM_LIMITTEXT, 127, 0);

    // With no image shown yet the name is empty, and the title is the program name alone.
    SetWindowText(TitleFor(m_strShownName));
    DragAcceptFiles(TRUE);
    // The image named on the command line loads once the dialog runs, as if chosen in Open.
    if (!m_strStartPath.empty()) StartLoad(m_strStartPath);
    return TRUE;
}

void CHeaderDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        // Centres the icon, the added 1 rounding an odd gap up: a client width of 37 with a 32
        // pixel icon gives (37 - 32 + 1) / 2 = 3.
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CHeaderDlg::OnQueryDragIcon() { return m_hIcon; }

// Answers both the ANSI and the wide request. The two pointers view the same block, and the
// notification code tells which layout applies, so it is tested before any field of that layout is
// read.
BOOL CHeaderDlg::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
    auto* pTTTA = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
    auto* pTTTW = reinterpret_cast<TOOLTIPTEXTW*>(pNMHDR);
    std::uintptr_t nID = pNMHDR->idFrom;
    if ((pNMHDR->code == TTN_NEEDTEXTA && (pTTTA->uFlags & TTF_IDISHWND)) ||
        (pNMHDR->code == TTN_NEEDTEXTW && (pTTTW->uFlags & TTF_IDISHWND))) {
        // With TTF_IDISHWND set, idFrom carries the tool's window handle rather than an ID, so it
        // is turned into the control ID that also numbers the string resource.
        CWnd* tool = CWnd::FromHandle(reinterpret_cast<HWND>(nID));
        nID = tool ? std::uintptr_t(tool->GetDlgCtrlID()) : 0;
    }
    // Returning FALSE leaves the notification to other handlers, as there is no string to look up.
    if (nID == 0) return FALSE;

    char szFullText[512];
    AfxLoadString(UINT(nID), szFullText, 256);
    if (pNMHDR->code == TTN_NEEDTEXTA) {
        std::size_t n = 0;
        // The text is cut to the structure's own buffer, with one place kept for the terminating
        // zero.
        for (; n < sizeof pTTTA->szText - 1 && szFullText[n]; ++n) pTTTA->szText[n] = szFullText[n];
        pTTTA->szText[n] = 0;
    } else {
        // Strings are in the single-byte code page (Latin-1): each byte is its own code point.
        std::size_t n = 0;
        // The limit counts wide characters, not bytes; using sizeof alone would run past the
        // array.
        for (; n < sizeof pTTTW->szText / sizeof pTTTW->szText[0] - 1 && szFullText[n]; ++n)
            pTTTW->szText[n] = wchar_t(static_cast<unsigned char>(szFullText[n]));
        pTTTW->szText[n] = 0;
    }
    *pResult = 0;
    // The tip stays above the toolbar's other windows.
    if (CWnd* tip = CWnd::FromHandle(pNMHDR->hwndFrom))
        tip->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
    return TRUE;
}

void CHeaderDlg::FillFields() { ShowStoredFields({}); }

// Each getter is called on g_header through its member pointer, and controls listed in keep are
// passed over, so an empty list refreshes them all. The peripheral, video and OS boxes are not set
// here; the message map sends text changes in their digit fields to the OnChange handlers.
void CHeaderDlg::ShowStoredFields(const std::vector<int>& keep) {
    const auto kept = [&keep](int id) { return std::find(keep.begin(), keep.end(), id) != keep.end(); };
    for (const FilledField& field : kFillOrder)
        if (!kept(field.id)) SetDlgItemText(field.id, (g_header.*field.get)());
    for (const RegionBox& box : kRegionBoxes)
        if (!kept(box.id))
            SendDlgItemMessage(box.id, BM_SETCHECK,
                               (g_header.*box.get)() == box.symbol ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Goes back to the values g_header holds, not one step at a time: all edits still in the fields
// are replaced together.
void CHeaderDlg::OnUndo() { FillFields(); }

void CHeaderDlg::OnSearchProdId() {
    // Reads the control rather than g_header, so an ID typed but not yet saved is the one looked
    // up. "T1234N" is hyphenated to "T-1234N", and the hyphen passes the encoding unchanged.
    AfxOpenUrl(CatalogAddressFor(HyphenateProductId(GetDlgItemText(IDC_PRODUCT_ID))));
}

std::vector<const CContainerFormat*> g_containerFormats;
ChdCommitProgress g_commitProgress;

// Tries the chosen path for writing first unless options asks for reading only, then once more
// read-only. If both attempts fail, target still holds the first one, so its status and message
// decide what follows.
ImageToLoad ImageToSearch(const std::string& chosen, LocateOptions& options) {
    OpenTargetOptions how;
    how.readOnly = options.readOnly;
    how.containers = g_containerFormats;
    how.opener = g_header.GetOpener();
    OpenedTarget target = OpenTarget(chosen, how);
    // An image that cannot be written is shown all the same, for reading only.
    bool readOnlyFallback = false;
    if (!target.Ok() && !how.readOnly) {
        how.readOnly = true;
        OpenedTarget readable = OpenTarget(chosen, how);
        how.readOnly = false;
        if (readable.Ok()) {
            target = std::move(readable);
            // The caller passes this same options object on to Locate, which must know that the
            // image cannot be written.
            options.readOnly = true;
            readOnlyFallback = true;
        }
    }
    ImageToLoad load{std::move(target.image), target.StorePath(), std::string(),
                     readOnlyFallback};
    if (target.hasTrack) load.trackName = Utf8ToLatin1ForDisplay(target.displayName);
    if (load.image) {
        // The image may be wrapped, so the type test looks at the underlying one; anything but a
        // .chd track leaves container false.
        if (auto* chd = dynamic_cast<CChdTrackImage*>(load.image->Underlying())) {
            chd->SetCommitProgress(&g_commitProgress);
            load.container = true;
        }
    }
    // A folder, FIFO, missing or locked file is refused by the store like any other image.
    if (target.Ok() || target.status == TargetStatus::Unopenable) return load;
    AfxMessageBox(target.message);
    options.readOnly = true;
    // From here the chosen file itself is searched, so the path and track name of the failed
    // target are dropped. The readOnly member of load stays false, because it marks just the case
    // where writing was refused and reading worked. Without an opener the image is null.
    load.path = chosen;
    load.trackName.clear();
    load.image = how.opener ? how.opener(chosen, true) : nullptr;
    return load;
}

// Runs on the worker thread with the dialog's own CLoadJob as parameter; the job belongs to the
// dialog and must not be deleted here.
UINT LoadHeaderThread(void* pParam) {
    auto* job = static_cast<CLoadJob*>(pParam);
    CHeaderDlg* pDlg = &job->Dialog();

    // Buttons and toolbar entries are disabled separately because either one reaches the handlers.
    // Nothing in this function enables them again; that is left to the end of the load.
    pDlg->GetDlgItem(IDC_OPEN)->EnableWindow(FALSE);
    pDlg->GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
    pDlg->GetDlgItem(IDC_UNDO)->EnableWindow(FALSE);
    pDlg->ToolBar().SendMessage(TB_ENABLEBUTTON, ID_FILE_OPEN_IMAGE, FALSE);
    pDlg->ToolBar().SendMessage(TB_ENABLEBUTTON, ID_FILE_SAVE_HEADER, FALSE);
    pDlg->ToolBar().SendMessage(TB_ENABLEBUTTON, ID_EDIT_UNDO_HEADER, FALSE);
    pDlg->SetDlgItemText(IDC_STATUS, SearchingText(0, 0));
    // The dialog's thread shows how far the search has come, from the counter it updates.
    pDlg->SetTimer(kProgressTimer, kProgressInterval);

    LocateOptions options;
    // The search works on the job's own flag and counters, which is how Cancel in OnDestroy and
    // the reads in OnTimer reach it while it runs.
    options.cancel = &job->CancelFlag();
    options.progress = &job->Progress();
    ImageToLoad load = ImageToSearch(g_strImagePath, options);
    const std::string trackName = load.trackName;
    const bool readOnly = load.readOnly;
    const bool container = load.container;
    // Only the image member is moved from, so load.path is still intact when it is passed in the
    // same call.
    const LocateOutcome outcome = g_header.Locate(std::move(load.image), load.path, options);
    // No header: nothing of the image before may show as if it were this one's.
    if (outcome == LocateOutcome::NotLocated) g_header.SetHeaderBytes({});

    pDlg->KillTimer(kProgressTimer);
    // The end on the dialog's thread, so that nothing sees the job over before the dialog
    // shows its result.
    AfxOnGui([&] {
        // The lambda captures locals by reference, so AfxOnGui must not return before it has run.
        // Doing both calls in one go leaves no room for a timer tick between the result and the
        // end of the job.
        pDlg->LoadEnded(outcome, readOnly, trackName, container);
        job->Finish(outcome, readOnly);
    });
    return 0;
}

void CHeaderDlg::OnDestroy() {
    // Closing during a load: the search stops, and the platform waits for the worker's last
    // steps before the controls go.
    m_load.Cancel();
    CDialog::OnDestroy();
}

void CHeaderDlg::OnTimer(UINT_PTR nIDEvent) {
    // Timers with another identifier belong to the base class.
    if (nIDEvent != kProgressTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // A tick already queued when the timer was killed can still arrive; without this test it would
    // write "Searching..." over the result.
    if (!m_load.Running()) return;
    const std::string text = SearchingText(m_load.Progress().done, m_load.Progress().total);
    // The percentage often stays the same between ticks, and comparing first avoids redrawing an
    // unchanged label.
    if (GetDlgItemText(IDC_STATUS) != text) SetDlgItemText(IDC_STATUS, text);
}
