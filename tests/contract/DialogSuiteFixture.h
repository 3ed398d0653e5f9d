// The main dialog suite's fixture and helpers, shared by its files: the dialog driven as a user
// drives it, generated images answered through the file dialog's responder, and every message
// box read and answered by the driver.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SectorCheck.h"
#include "TestImages.h"
#include "BootHeader.h"
#include "DialogHelpers.h"
#include "Driver.h"
#include "HeaderDlg.h"
#include "ImageFile.h"
#include "RawSector.h"
#include "VantorResources.h"
#include "resource.h"

// The driver of the running suite (set by main).
extern PlatformDriver* g_driver;
inline PlatformDriver& Drv() {
    return *g_driver;
}
using KeyName = PlatformDriver::KeyName;
using Bytes = std::vector<unsigned char>;

// Runs the dialog's thread until done() holds, for at most about limitMs.
inline bool ProcessUntil(const std::function<bool()>& done, int limitMs = 20000) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= limitMs) return false;
        Drv().Process(10);
    }
    return true;
}

// The dialog's texts, as the program's own messages word them.
constexpr char kNothingToSave[] =
    "Nothing was saved: no image with a boot header is open.\n"
    "Open an image first; the header is written back where it was found.";
constexpr char kCutShortIntro[] =
    "The image ends inside the boot header, so these fields could not be written:\n";
constexpr char kCutShortOutro[] = "\nThey show what the file holds. Every other change was saved.";

// The main dialog with its cancel flag in reach, so that an image can hold its reads until the
// dialog closes.
class CDrivenDlg : public CHeaderDlg {
public:
    const std::atomic<bool>& CancelFlag() const { return m_load.CancelFlag(); }
};

// ---- Images ----------------------------------------------------------------------------------

enum class Kind { Plain, Raw };

inline testimage::Image BuildImage(Kind kind, const char* regions = "JUE", bool area = true) {
    testimage::Recipe recipe;
    recipe.layout = kind == Kind::Raw ? SectorLayout::Mode1_2352 : SectorLayout::Plain;
    recipe.regions = regions;
    recipe.area = area;
    std::mt19937 rng(20261216);
    return testimage::Build(recipe, rng);
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The field's bytes as a getter gives them: up to the first zero byte.
inline std::string FieldText(const unsigned char* header, HeaderField field) {
    const HeaderFieldInfo& info = FieldInfo(field);
    std::string text(reinterpret_cast<const char*>(header) + info.offset, info.length);
    return text.substr(0, text.find('\0'));
}

// What typing text into a field and saving leaves there: the text, then spaces to the width.
inline void PutPadded(unsigned char* header, HeaderField field, const std::string& text) {
    const HeaderFieldInfo& info = FieldInfo(field);
    for (std::size_t i = 0; i < info.length; ++i)
        header[info.offset + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
}

// Line breaks as an edit control stores them.
inline std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The first difference of two files, for a readable failure.
inline std::string FirstDifference(const Bytes& now, const Bytes& expected) {
    if (now.size() != expected.size())
        return "size " + std::to_string(now.size()) + ", expected " +
               std::to_string(expected.size());
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != expected[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(now[i]) + ", expected " +
                   std::to_string(expected[i]);
    return "";
}

// A real image whose reads from holdAt on wait until release is raised or the dialog's load is
// cancelled (half a minute at most, so that a failed test cannot hang the load); it counts
// writes.
class CHeldImage : public CImageFile {
public:
    struct Gate {
        std::int64_t holdAt = 0;
        std::atomic<bool> release{false};
        std::atomic<bool> held{false};
        std::atomic<int> writes{0};
        const std::atomic<bool>* cancel = nullptr;
    };
    CHeldImage(std::unique_ptr<CImageFile> inner, Gate& gate)
        : m_inner(std::move(inner)), m_gate(gate) {}
    std::int64_t Size() override { return m_inner->Size(); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        if (offset >= m_gate.holdAt) {
            m_gate.held = true;
            for (int i = 0;
                 i < 30000 && !m_gate.release.load() && !(m_gate.cancel && m_gate.cancel->load());
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m_inner->ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        ++m_gate.writes;
        return m_inner->WriteAt(offset, buffer, size);
    }

private:
    std::unique_ptr<CImageFile> m_inner;
    Gate& m_gate;
};

// ---- The dialog's controls -------------------------------------------------------------------

struct EditField {
    int id;
    HeaderField field;
};
const EditField kEditFields[] = {
    {IDC_HARDWARE_ID, HeaderField::HardwareId},
    {IDC_VENDOR_ID, HeaderField::VendorId},
    {IDC_MEDIA_ID, HeaderField::MediaId},
    {IDC_MEDIA_CONFIG, HeaderField::MediaConfig},
    {IDC_CONTROL_DIGITS, HeaderField::ControlDigits},
    {IDC_EXTPERIPH_DIGIT, HeaderField::ExtPeriphDigit},
    {IDC_VIDEO_DIGIT, HeaderField::VideoDigit},
    {IDC_OS_DIGIT, HeaderField::OsDigit},
    {IDC_PRODUCT_ID, HeaderField::ProductId},
    {IDC_VERSION, HeaderField::Version},
    {IDC_RELEASE_DATE, HeaderField::ReleaseDate},
    {IDC_FIRST_READ, HeaderField::FirstReadFilename},
    {IDC_MANUFACTURER, HeaderField::Manufacturer},
    {IDC_TITLE, HeaderField::Title},
};

// The peripheral boxes by digit and bit value, as the format defines them.
struct BitBox {
    int digit;  // 0-3: the control digits, 4: the expansion digit
    int bit;
    int id;
};
const BitBox kBitBoxes[] = {
    {0, 8, IDC_MOUSE},     {0, 4, IDC_KEYBOARD},  {0, 2, IDC_GUN},       {0, 1, IDC_ANALOG_Y2},
    {1, 8, IDC_ANALOG_X2}, {1, 4, IDC_ANALOG_Y1}, {1, 2, IDC_ANALOG_X1}, {1, 1, IDC_ANALOG_L},
    {2, 8, IDC_ANALOG_R},  {2, 4, IDC_EXP_DPAD},  {2, 2, IDC_Z},         {2, 1, IDC_Y},
    {3, 8, IDC_X},         {3, 4, IDC_D},         {3, 2, IDC_C},         {3, 1, IDC_START_A_B_DPAD},
    {4, 8, IDC_MEM_CARD},  {4, 4, IDC_MIC},       {4, 2, IDC_PURU_PURU}, {4, 1, IDC_OTHER}};

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

const int kCommandButtons[] = {IDC_OPEN, IDC_SAVE, IDC_UNDO};
const UINT kCommandTools[] = {ID_FILE_OPEN_IMAGE, ID_FILE_SAVE_HEADER, ID_EDIT_UNDO_HEADER};

enum class Via { Button, ToolBar };
inline const char* NameOf(Via via) {
    return via == Via::Button ? "button" : "toolbar";
}

// ---- The fixture -----------------------------------------------------------------------------

class DialogContract : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStore();
        AnswerFileDialogs();
        // Every box is answered, so that an unexpected one fails a check instead of hanging.
        Drv().ArmMessageBoxAnswer(IDOK);
        NewDialog();
    }
    void TearDown() override {
        CloseDialog();
        Drv().TakeMessageBoxTexts();
        CFileDialog::SetResponder(nullptr);
        g_header.SetOpener(OpenImageFile);
        ResetStore();
    }

    // The file dialog counts, records how it was set up, and answers m_answer.
    void AnswerFileDialogs() {
        CFileDialog::SetResponder([this](CFileDialog& d) -> std::intptr_t {
            ++m_fileDialogs;
            m_fileDialogTitle = d.m_ofn.lpstrTitle ? d.m_ofn.lpstrTitle : "";
            m_fileDialogFilter = d.m_strFilter;
            if (m_answer.empty()) return IDCANCEL;
            d.m_strPathName = m_answer;
            return IDOK;
        });
    }

    // Nothing open and an all-zero copy, as at start; the store's report stays quiet meanwhile.
    static void ResetStore() {
        g_header.SetReporter({});
        g_header.OpenAndLocate("");
        g_header.SetHeaderBytes({});
        g_header.SetReporter([](const std::string& message) { AfxMessageBox(message); });
    }

    void NewDialog() {
        CloseDialog();
        m_dlg = std::make_unique<CDrivenDlg>();
        ASSERT_TRUE(m_dlg->Create());
        AfxGetApp()->m_pMainWnd = m_dlg.get();
        Drv().Process(0);
    }
    void CloseDialog() {
        if (m_dlg && m_dlg->m_hWnd) m_dlg->DestroyWindow();
        m_dlg.reset();
        AfxGetApp()->m_pMainWnd = nullptr;
    }

    CDrivenDlg& Dlg() { return *m_dlg; }
    std::string Text(int id) { return Drv().Text(Dlg(), id); }
    bool Checked(int id) { return Drv().Checked(Dlg(), id); }

    // The boxes closed since the last call; answering goes on.
    std::vector<PlatformDriver::MessageBoxSeen> Boxes() {
        std::vector<PlatformDriver::MessageBoxSeen> seen = Drv().TakeMessageBoxTexts();
        Drv().ArmMessageBoxAnswer(IDOK);
        return seen;
    }

    // Chooses path in the file dialog opened through the Open button or its toolbar twin and
    // waits for the load to end.
    bool Open(const std::string& path, Via via = Via::Button) {
        const int before = Dlg().LoadsFinished();
        m_answer = path;
        const bool clicked = via == Via::Button
                                 ? Drv().Click(Dlg(), IDC_OPEN)
                                 : Drv().ClickToolBar(Dlg().ToolBar(), ID_FILE_OPEN_IMAGE);
        m_answer.clear();
        return clicked && ProcessUntil([&] { return Dlg().LoadsFinished() == before + 1; }) &&
               ProcessUntil([&] { return Drv().Enabled(Dlg(), IDC_OPEN); });
    }

    bool Save(Via via = Via::Button) {
        return via == Via::Button ? Drv().Click(Dlg(), IDC_SAVE)
                                  : Drv().ClickToolBar(Dlg().ToolBar(), ID_FILE_SAVE_HEADER);
    }
    bool Undo(Via via = Via::Button) {
        return via == Via::Button ? Drv().Click(Dlg(), IDC_UNDO)
                                  : Drv().ClickToolBar(Dlg().ToolBar(), ID_EDIT_UNDO_HEADER);
    }

    // As a user replaces a field's text: to the end of the line, erased character by character
    // (End again each time, as a long Title wraps), then typed; a '\n' is Ctrl+Enter, the new
    // line of the multi-line Title.
    void Replace(int id, const std::string& text) {
        for (int i = 0; i < 400 && !Text(id).empty(); ++i) {
            Drv().Key(Dlg(), id, KeyName::End);
            Drv().Key(Dlg(), id, KeyName::Backspace);
        }
        ASSERT_EQ(Text(id), "") << "field " << id << " not emptied";
        std::size_t from = 0;
        for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
            ASSERT_TRUE(Drv().Type(Dlg(), id, text.substr(from, nl - from)));
            ASSERT_TRUE(Drv().Key(Dlg(), id, KeyName::CtrlEnter));
        }
        ASSERT_TRUE(Drv().Type(Dlg(), id, text.substr(from)));
    }

    // Every box of the four control digits and the expansion digit as digits says.
    void ExpectBoxesShowDigits(const std::string& digits) {
        for (const BitBox& b : kBitBoxes) {
            const char c =
                std::size_t(b.digit) < digits.size() ? digits[std::size_t(b.digit)] : '\0';
            EXPECT_EQ(Checked(b.id), (HexValue(c) & b.bit) != 0) << "box " << b.id;
        }
    }

    // Every field and box shows the header's bytes.
    void ExpectDialogShows(const unsigned char* header) {
        for (const EditField& f : kEditFields)
            EXPECT_EQ(Text(f.id), FieldText(header, f.field)) << "field " << f.id;
        ExpectBoxesShowDigits(FieldText(header, HeaderField::ControlDigits) +
                              FieldText(header, HeaderField::ExtPeriphDigit));
        EXPECT_EQ(Checked(IDC_VGA_BOX), FieldText(header, HeaderField::VideoDigit) == "1");
        EXPECT_EQ(Checked(IDC_SEGA_OS), FieldText(header, HeaderField::OsDigit) == "0");
        EXPECT_EQ(Checked(IDC_JAPAN), header[0x30] == 'J');
        EXPECT_EQ(Checked(IDC_USA), header[0x31] == 'U');
        EXPECT_EQ(Checked(IDC_EUROPE), header[0x32] == 'E');
    }

    void ExpectCommandsEnabled(bool enabled) {
        for (int id : kCommandButtons) EXPECT_EQ(Drv().Enabled(Dlg(), id), enabled) << id;
        for (UINT command : kCommandTools)
            EXPECT_EQ(Dlg().ToolBar().SendMessage(TB_ISBUTTONENABLED, command) != 0, enabled)
                << command;
    }

    std::string Caption() const { return AfxGetApp()->m_strAppName; }

    vt::TempDir m_dir;
    std::unique_ptr<CDrivenDlg> m_dlg;
    std::string m_answer;  // the file dialog's answer; empty: Cancel
    int m_fileDialogs = 0;
    std::string m_fileDialogTitle;
    std::string m_fileDialogFilter;
};
