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
#include "LoadJob.h"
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

// The file-open filter of the Open command; a .gdi, .cue or .chd opens its disc's boot track.
inline constexpr char kImageFilter[] =
    "Image Files (*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd)|"
    "*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd|All Files (*.*)|*.*||";

// The question before unsaved edits would be lost, and its two answers besides Cancel.
std::string SaveChangesQuestion(const std::string& name);
inline constexpr char kSaveAnswer[] = "&Save";
inline constexpr char kDontSaveAnswer[] = "Do&n't Save";
// The question when another program changed fields the user changed too (their labels, comma
// separated), and its two answers besides Cancel: keep the user's values, or take the file's.
std::string ConflictQuestion(const std::string& name, const std::string& fields);
inline constexpr char kOverwriteAnswer[] = "&Overwrite";
inline constexpr char kReloadAnswer[] = "&Reload";
// The status line after a load: the image opened for reading only, or without a header.
inline constexpr char kReadOnlyStatus[] = "Read-only";
std::string NoHeaderStatus(const std::string& name);
// What Check Header shows: the findings of the image shown, one a line, or that it has none.
struct DiscCheck;
std::string CheckHeaderText(const std::string& name, const DiscCheck& check);
inline constexpr char kNothingToCheck[] = "Nothing to check: no image with a boot header is open.";
// The title bar: "NAME - Vantor" while an image is loaded, "Vantor" otherwise.
inline constexpr char kProgramTitle[] = "Vantor";
std::string TitleFor(const std::string& name);
// A path's file name as the dialog shows it (Latin-1).
std::string DisplayNameOf(const std::string& path);

// Container formats the program links (a .chd); the application fills it in before loading.
extern std::vector<const CContainerFormat*> g_containerFormats;
// How far the save into the loaded .chd has come (its decode-and-hash pass).
struct ChdCommitProgress;
extern ChdCommitProgress g_commitProgress;

// What a load searches for the chosen path, opened through the store's opener: the file
// itself, or the boot track of a set or container, whose name then goes to trackName. A null
// image is an open that failed (the store reports it). A broken index or container is
// reported here and then searched read-only as plain bytes, so that the load ends with
// nothing to save.
struct ImageToLoad {
    std::unique_ptr<CImageFile> image;
    std::string path;  // what the store checks its saves against
    std::string trackName;
    bool readOnly = false;   // opened for reading only because writing was refused
    bool container = false;  // the boot track of a .chd: a save decodes the whole disc
};
ImageToLoad ImageToSearch(const std::string& chosen, LocateOptions& options);

class CHeaderDlg : public CDialog {
public:
    explicit CHeaderDlg(CWnd* pParent = nullptr);
    ~CHeaderDlg() override;

    void FillFields();
    // The same, leaving the controls in keep as they are.
    void ShowStoredFields(const std::vector<int>& keep);

    // What the last load found, and how many loads have ended.
    LocateOutcome LastLoadOutcome() const { return m_load.Outcome(); }
    int LoadsFinished() const { return m_load.Finished(); }
    bool Loading() const { return m_load.Running(); }
    // Whether the image shown was opened for reading only (it cannot be written).
    bool ImageReadOnly() const { return m_bReadOnly; }

    // Opens path (UTF-8) once the dialog is up, as if chosen in Open; before DoModal.
    void OpenOnStart(const std::string& path) { m_strStartPath = path; }
    // Loads path in the background as Open does after its file dialog: DEFDIR, the status
    // line, the commands greyed until the load ends. False when a load already runs.
    bool StartLoad(const std::string& path);
    // Whether any field or box differs from the header as loaded or last saved, with an
    // image that holds a header open.
    bool HasUnsavedEdits();
    // Asks whether to save unsaved edits before they would go: true to go on (saved, or not
    // wanted), false to stay (Cancel, or the save failed). True at once without edits.
    bool ConfirmLeavingEdits();
    // Saves what the user changed; true when every change reached the file. A field another
    // program changed meanwhile is asked about; one it changed that the user did not shows the
    // file's value once saved.
    bool SaveFields();

    // Handlers; public so that the message table and the worker can reach them.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    void OnOpen();
    void OnSave();
    void OnUndo();
    void OnSearchProdId();
    void OnCheckHeader();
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
    void OnDropFiles(const std::vector<std::string>& paths);
    void OnCancel() override;

    // The worker's end of a load, on the dialog's thread: the status line, the title bar, the
    // commands and the fields.
    void LoadEnded(LocateOutcome outcome, bool readOnly, const std::string& trackName,
                   bool container = false);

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

    // The load in the background: what it loads, cancel, progress, result.
    CLoadJob m_load{*this};
    // The image shown, as the title bar names it (empty: none), and whether it is read-only.
    std::string m_strShownName;
    bool m_bReadOnly = false;
    bool m_bContainer = false;  // the image shown is a track inside a .chd
    std::string m_strStartPath;

    void EnableCommands(BOOL enable);
    // What the question boxes call the image shown.
    std::string ShownName() const;
    // Writes the copy; on a conflict asks the user and acts on the answer. Reloaded: the user
    // took the file's header instead.
    enum class SaveEnd { Written, Reloaded, NotWritten };
    SaveEnd WriteAsking(const std::vector<int>& edited);
    // The store's write of the copy; inside a .chd in a box that shows its progress.
    WriteOutcome WriteBack(const WriteOptions& options);
    DECLARE_MESSAGE_MAP()
};

// The background load of a CLoadJob: search the chosen image, then refill the dialog.
UINT LoadHeaderThread(void* pParam);
