// The main dialog: every boot header field, the toolbar, the status line and the commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Afx.h"
#include "BootHeader.h"
#include "ImageTarget.h"
#include "Paths.h"
#include "StatusLabel.h"

// The dialog's image and its path: one of each per process, as the dialog has.
extern CBootHeader g_header;
extern std::string g_strImagePath;

// The address the product lookup opens; the product ID follows it, percent-encoded.
inline constexpr char kCatalogHost[] = "sega.jp";
std::string CatalogAddressFor(const std::string& productId);
// The product ID in the hyphenated form the catalogue uses ("T1234N" -> "T-1234N").
std::string HyphenateProductId(std::string productId);
// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(const std::string& text);

// The status line while a load searches: "Searching..." and, once the size is known, how far
// the search has come ("Searching... 42%").
std::string SearchingText(std::int64_t done, std::int64_t total);
// The progress timer's identifier and period: a few updates a second, never more.
inline constexpr UINT_PTR kProgressTimer = 1;
inline constexpr UINT kProgressInterval = 250;

// The file-open filter of the Open command; a .gdi or .cue opens its set's boot track.
inline constexpr char kImageFilter[] =
    "Image Files (*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue)|"
    "*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue|All Files (*.*)|*.*||";

// Container formats the program links (a .chd); the application fills it in before loading.
extern std::vector<const CContainerFormat*> g_containerFormats;

// What a load searches for the chosen path, opened through the store's opener: the file
// itself, or the boot track of a set or container, whose name then goes to trackName. A null
// image is an open that failed (the store reports it). A broken index or container is
// reported here and then searched read-only as plain bytes, so that the load ends with
// nothing to save.
struct ImageToLoad {
    std::unique_ptr<CImageFile> image;
    std::string path;  // what the store checks its saves against
    std::string trackName;
};
ImageToLoad ImageToSearch(const std::string& chosen, LocateOptions& options);

class CHeaderDlg : public CDialog {
public:
    explicit CHeaderDlg(CWnd* pParent = nullptr);
    ~CHeaderDlg() override;

    void FillFields();

    // What the last load found, and how many loads have ended (both only ever grow or change
    // on the worker; the dialog's thread reads them).
    std::atomic<LocateOutcome> m_lastLoadOutcome{LocateOutcome::NotLocated};
    std::atomic<int> m_nLoadsFinished{0};

    // Handlers; public so that the message table and the worker can reach them.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    void OnOpen();
    void OnSave();
    void OnUndo();
    void OnSearchProdId();
    void OnChangeControlDigits();
    void OnChangeExtPeriphDigit();
    void OnChangeVideoDigit();
    void OnChangeOsDigit();
    void OnControlBox();
    void OnExtPeriphBox();
    void OnVideoBox();
    void OnOsBox();
    void OnDestroy();
    void OnTimer(UINT_PTR nIDEvent);

    CToolBar& ToolBar() { return m_wndToolBar; }
    CStatusLabel& StatusLabel() { return m_statusLabel; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    CEdit m_editTitle;
    CEdit m_editManufacturer;
    CEdit m_editFirstReadFilename;
    CEdit m_editReleaseDate;
    CEdit m_editVersion;
    CEdit m_editProductId;
    CEdit m_editOsDigit;
    CEdit m_editVideoDigit;
    CEdit m_editExtPeriphDigit;
    CEdit m_editControlDigits;
    CEdit m_editMediaConfig;
    CEdit m_editMediaId;
    CEdit m_editHardwareId;
    CEdit m_editVendorId;
    CStatusLabel m_statusLabel;
    CToolBar m_wndToolBar;
    HICON m_hIcon;

    // Raised when the dialog closes; a running search stops at its next chunk.
    std::atomic<bool> m_bCancelLoad{false};
    // How far the running search has come (the search writes it, the progress timer reads it),
    // and whether one runs.
    SearchProgress m_searchProgress;
    std::atomic<bool> m_bSearching{false};

    friend UINT LoadHeaderThread(void* pParam);
    DECLARE_MESSAGE_MAP()
};

// The background load: search the chosen image, then refill the dialog.
UINT LoadHeaderThread(void* pParam);
