// The main dialog driven as a user drives it, written once against Afx.h and the driver and run
// on each backend: the real template, resources and header store, generated images answered
// through the file dialog's responder, and every message box read and answered by the driver.
#include "DialogSuiteFixture.h"

PlatformDriver* g_driver = nullptr;

namespace {

// ---- Open ------------------------------------------------------------------------------------

// Open through the button or the toolbar: the file dialog as the program sets it up, the load
// in the background, then every field and box showing the header, the status line empty and
// the commands back. The dialog is reused row after row, as a user opens one image after
// another.
TEST_F(DialogContract, OpenFillsEveryField) {
    struct Row {
        Kind kind;
        Via via;
        const char* regions;
    };
    const Row rows[] = {
        {Kind::Plain, Via::Button, "JUE"},
        {Kind::Plain, Via::ToolBar, "J E"},
        {Kind::Raw, Via::Button, " U "},
        {Kind::Raw, Via::ToolBar, "JUE"},
    };
    int dialogs = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind == Kind::Raw ? "raw 2352" : "plain") + ", " +
                     NameOf(row.via) + ", " + row.regions);
        const testimage::Image image = BuildImage(row.kind, row.regions);
        const std::string path = m_dir.File("open.bin");
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path, row.via));
        EXPECT_EQ(m_fileDialogs, ++dialogs);
        EXPECT_EQ(m_fileDialogTitle, "Open Image");
        EXPECT_EQ(m_fileDialogFilter, kImageFilter);
        EXPECT_EQ(Dlg().LastLoadOutcome(), LocateOutcome::Located);
        EXPECT_EQ(g_header.HeaderOffset(), image.headerOffset);

        const unsigned char* header = image.bytes.data() + image.headerOffset;
        ExpectDialogShows(header);
        // The generated header, spelled out once.
        EXPECT_EQ(Text(IDC_PRODUCT_ID), "T-12345N  ");
        EXPECT_EQ(Text(IDC_TITLE), "TEST GAME" + std::string(118, ' '));
        EXPECT_EQ(Text(IDC_CONTROL_DIGITS), "0799");
        EXPECT_TRUE(Checked(IDC_ANALOG_Y1) && Checked(IDC_START_A_B_DPAD));
        EXPECT_FALSE(Checked(IDC_MOUSE));
        EXPECT_EQ(Text(IDC_STATUS), "");
        ExpectCommandsEnabled(true);
        EXPECT_TRUE(Boxes().empty());
        // Opening changes nothing in the file.
        EXPECT_EQ(FirstDifference(ReadFile(path), image.bytes), "");
    }
}

// Cancelling the file dialog starts no load and leaves the fields alone.
TEST_F(DialogContract, CancelledOpenChangesNothing) {
    const Via rows[] = {Via::Button, Via::ToolBar};
    for (Via via : rows) {
        SCOPED_TRACE(NameOf(via));
        Replace(IDC_PRODUCT_ID, "KEEP");
        m_answer.clear();
        ASSERT_TRUE(via == Via::Button ? Drv().Click(Dlg(), IDC_OPEN)
                                       : Drv().ClickToolBar(Dlg().ToolBar(), ID_FILE_OPEN_IMAGE));
        Drv().Process(50);
        EXPECT_EQ(Dlg().LoadsFinished(), 0);
        EXPECT_EQ(Text(IDC_PRODUCT_ID), "KEEP");
        ExpectCommandsEnabled(true);
    }
    EXPECT_EQ(m_fileDialogs, 2);
    EXPECT_TRUE(Boxes().empty());
}

// An image that cannot be opened (a folder, a missing file): "Can't open file" on the dialog's
// thread, then the load ends as usual: the fields refilled from the unchanged copy, the commands
// back, and the title bar names no image. The edits made before are asked about once (Don't
// Save): the failed open leaves no image to save them to.
TEST_F(DialogContract, OpenFailureIsReportedAndTheLoadEnds) {
    const testimage::Image image = BuildImage(Kind::Plain);
    const std::string path = m_dir.File("good.bin");
    WriteFile(path, image.bytes);
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Drv().Title(Dlg()), "good.bin - Vantor");
    Replace(IDC_PRODUCT_ID, "EDITED");
    const std::string folders[] = {m_dir.Path().string(), m_dir.File("missing.bin")};
    bool asked = false;
    for (const std::string& bad : folders) {
        SCOPED_TRACE(bad);
        Drv().ArmMessageBoxAnswer(IDNO);
        ASSERT_TRUE(Open(bad));
        std::vector<PlatformDriver::MessageBoxSeen> seen = Drv().TakeMessageBoxTexts();
        Drv().ArmMessageBoxAnswer(IDOK);
        if (!asked) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0].text, "Save changes to good.bin?");
            seen.erase(seen.begin());
            asked = true;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, "Can't open file");
        EXPECT_EQ(seen[0].caption, Caption());
        EXPECT_TRUE(seen[0].onDialogThread);
        EXPECT_EQ(Dlg().LastLoadOutcome(), LocateOutcome::OpenFailed);
        EXPECT_EQ(Text(IDC_PRODUCT_ID), "T-12345N  ");
        EXPECT_EQ(Text(IDC_STATUS), "");
        EXPECT_EQ(Drv().Title(Dlg()), "Vantor");
        ExpectCommandsEnabled(true);
    }
}

// The chosen image's folder is remembered (DEFDIR) and the next Open starts there, whatever
// separator the system's paths use and also when the folder's name looks like an image's.
TEST_F(DialogContract, OpenRemembersTheFolder) {
    const char* rows[] = {"images one", "game.cdi"};
    const testimage::Image image = BuildImage(Kind::Plain);
    for (const char* folder : rows) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(m_dir.Path() / folder);
        const std::string path = (m_dir.Path() / folder / "game.cdi").string();
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        EXPECT_EQ(g_strImagePath, path);
        const std::string expected = path.substr(0, path.find_last_of("/\\") + 1);
        EXPECT_EQ(AfxGetApp()->GetProfileString("VANTOR", "DEFDIR"), expected);
        std::string initialDir;
        CFileDialog::SetResponder([&](CFileDialog& d) -> std::intptr_t {
            initialDir = d.m_ofn.lpstrInitialDir ? d.m_ofn.lpstrInitialDir : "";
            return IDCANCEL;
        });
        ASSERT_TRUE(Drv().Click(Dlg(), IDC_OPEN));
        EXPECT_EQ(initialDir, expected);
        AnswerFileDialogs();
    }
    EXPECT_TRUE(Boxes().empty());
}

// ---- Typing ----------------------------------------------------------------------------------

// Typing stops at each field's width in the header; text the program sets is not cut.
TEST_F(DialogContract, TypingStopsAtTheFieldWidth) {
    for (const EditField& f : kEditFields) {
        const HeaderFieldInfo& info = FieldInfo(f.field);
        if (!info.writable) continue;
        SCOPED_TRACE(info.key);
        ASSERT_TRUE(Drv().Type(Dlg(), f.id, std::string(info.length + 3u, '1')));
        EXPECT_EQ(Text(f.id), std::string(info.length, '1'));
        const std::string longer(info.length + 5u, 'A');
        Dlg().SetDlgItemText(f.id, longer);
        EXPECT_EQ(Text(f.id), longer);
    }
    EXPECT_TRUE(Boxes().empty());
}

// The Hardware and Vendor IDs are shown only: typing there changes nothing.
TEST_F(DialogContract, IdentifiersRefuseTyping) {
    const int rows[] = {IDC_HARDWARE_ID, IDC_VENDOR_ID};
    for (int id : rows) {
        SCOPED_TRACE(id);
        Dlg().SetDlgItemText(id, "SEGA ENTERPRISES");
        Drv().Key(Dlg(), id, KeyName::End);
        Drv().Key(Dlg(), id, KeyName::Backspace);
        ASSERT_TRUE(Drv().Type(Dlg(), id, "xyz"));
        EXPECT_EQ(Text(id), "SEGA ENTERPRISES");
        EXPECT_TRUE(Drv().Enabled(Dlg(), id));
    }
}

// Enter in any field, the multi-line Title included, is the default button: Open. It adds no
// line to the Title.
TEST_F(DialogContract, EnterInAFieldIsOpen) {
    int expected = 0;
    for (const EditField& f : kEditFields) {
        SCOPED_TRACE(f.id);
        Dlg().SetDlgItemText(f.id, "ab");
        Drv().Key(Dlg(), f.id, KeyName::End);
        Drv().Key(Dlg(), f.id, KeyName::Enter);
        EXPECT_EQ(m_fileDialogs, ++expected);
        EXPECT_EQ(Text(f.id), "ab");
    }
    EXPECT_EQ(Dlg().LoadsFinished(), 0);
    EXPECT_TRUE(Boxes().empty());
}

// ---- Save ------------------------------------------------------------------------------------

// Typed fields are saved padded with spaces; every other byte of the file stays, and on a raw
// image the header's sector gets its EDC/ECC again. What was saved is what Undo shows.
TEST_F(DialogContract, SaveWritesOnlyTheTypedFields) {
    struct Row {
        const char* name;
        Kind kind;
        Via via;
        std::string title;      // typed, or empty: left alone
        std::string productId;  // likewise
    };
    const Row rows[] = {
        {"plain: title", Kind::Plain, Via::Button, "NEW TITLE", ""},
        {"plain: product ID, toolbar", Kind::Plain, Via::ToolBar, "", "T-99999N"},
        {"plain: both", Kind::Plain, Via::Button, "MY GAME", "HDR-0001"},
        {"raw: title", Kind::Raw, Via::Button, "RAW TITLE", ""},
        {"raw: both, toolbar", Kind::Raw, Via::ToolBar, "A", "T1"},
        // A line break typed is stored as CR LF; Latin-1 letters are one byte each.
        {"plain: two lines", Kind::Plain, Via::Button, "LINE ONE\nLINE TWO", ""},
        {"raw: Latin-1", Kind::Raw, Via::Button, "CAF\xC9 \xA9 \xFF", "\xC0-1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const testimage::Image image = BuildImage(row.kind);
        const std::string path = m_dir.File("save.bin");
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        if (!row.title.empty()) Replace(IDC_TITLE, row.title);
        if (!row.productId.empty()) Replace(IDC_PRODUCT_ID, row.productId);
        if (!row.title.empty()) {
            EXPECT_EQ(Text(IDC_TITLE), WithCrLf(row.title));
        }
        ASSERT_TRUE(Save(row.via));
        EXPECT_TRUE(Boxes().empty());  // a successful save stays quiet

        Bytes expected = image.bytes;
        unsigned char* header = expected.data() + image.headerOffset;
        if (!row.title.empty()) PutPadded(header, HeaderField::Title, WithCrLf(row.title));
        if (!row.productId.empty()) PutPadded(header, HeaderField::ProductId, row.productId);
        if (row.kind == Kind::Raw)
            EncodeSector(image.layout, expected.data() + image.SectorStart(image.headerSector));
        const Bytes now = ReadFile(path);
        EXPECT_EQ(FirstDifference(now, expected), "");
        if (row.kind == Kind::Raw && now.size() == image.bytes.size()) {
            for (unsigned s = 0; s < 9; ++s)
                EXPECT_TRUE(
                    sectorcheck::SectorGood(image.layout, now.data() + image.SectorStart(s)))
                    << "sector " << s;
        }
        // The fields keep what was typed until Undo refills them from the saved copy.
        if (!row.productId.empty()) {
            EXPECT_EQ(Text(IDC_PRODUCT_ID), row.productId);
        }
        ASSERT_TRUE(Undo());
        ExpectDialogShows(header);
    }
}

// A region box cleared is one symbol byte in the file, and no text changes in the dialog.
TEST_F(DialogContract, RegionBoxesShowAndSaveTheSymbols) {
    struct Row {
        const char* regions;
        std::array<bool, 3> shown;  // Japan, USA, Europe
    };
    const Row rows[] = {
        {"JUE", {true, true, true}},
        {"J  ", {true, false, false}},
        {"UJE", {false, false, true}},  // each box reads its own position only
        {"jUE", {false, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.regions);
        const testimage::Image image = BuildImage(Kind::Plain, row.regions, false);
        const std::string path = m_dir.File("regions.bin");
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        EXPECT_EQ(Checked(IDC_JAPAN), row.shown[0]);
        EXPECT_EQ(Checked(IDC_USA), row.shown[1]);
        EXPECT_EQ(Checked(IDC_EUROPE), row.shown[2]);

        std::string texts;
        for (const EditField& f : kEditFields) texts += Text(f.id) + "|";
        ASSERT_TRUE(Drv().Click(Dlg(), IDC_USA));
        EXPECT_EQ(Checked(IDC_USA), !row.shown[1]);
        std::string after;
        for (const EditField& f : kEditFields) after += Text(f.id) + "|";
        EXPECT_EQ(after, texts);

        ASSERT_TRUE(Save());
        EXPECT_TRUE(Boxes().empty());
        Bytes expected = image.bytes;
        expected[std::size_t(image.headerOffset) + 0x31] = row.shown[1] ? ' ' : 'U';
        EXPECT_EQ(FirstDifference(ReadFile(path), expected), "");
    }
}

// ---- Undo ------------------------------------------------------------------------------------

// Undo, from the button or the toolbar, puts back every field and box as loaded, however many
// edits came since.
TEST_F(DialogContract, UndoRestoresTheFields) {
    const Via rows[] = {Via::Button, Via::ToolBar};
    const testimage::Image image = BuildImage(Kind::Plain);
    const std::string path = m_dir.File("undo.bin");
    WriteFile(path, image.bytes);
    ASSERT_TRUE(Open(path));
    for (Via via : rows) {
        SCOPED_TRACE(NameOf(via));
        Replace(IDC_PRODUCT_ID, "EDITED");
        Replace(IDC_TITLE, "OTHER TITLE");
        Replace(IDC_VIDEO_DIGIT, "0");
        ASSERT_TRUE(Drv().Click(Dlg(), IDC_MOUSE));
        ASSERT_TRUE(Drv().Click(Dlg(), IDC_USA));
        EXPECT_EQ(Text(IDC_CONTROL_DIGITS), "8799");
        EXPECT_FALSE(Checked(IDC_USA));
        ASSERT_TRUE(Undo(via));
        ExpectDialogShows(image.bytes.data() + image.headerOffset);
    }
    EXPECT_TRUE(Boxes().empty());
    // Nothing was saved.
    EXPECT_EQ(FirstDifference(ReadFile(path), image.bytes), "");
}

// ---- Peripheral digits and their boxes -------------------------------------------------------

// Typing a digit checks the boxes of its field, lower-case hex digits included.
TEST_F(DialogContract, TypedDigitsCheckTheBoxes) {
    struct Row {
        int field;
        std::string before;  // typed first, so that clearing shows
        std::string typed;
        std::vector<int> checked;  // of the field's group
    };
    const std::vector<int> controls = {
        IDC_MOUSE,     IDC_KEYBOARD, IDC_GUN,      IDC_ANALOG_Y2,     IDC_ANALOG_X2, IDC_ANALOG_Y1,
        IDC_ANALOG_X1, IDC_ANALOG_L, IDC_ANALOG_R, IDC_EXP_DPAD,      IDC_Z,         IDC_Y,
        IDC_X,         IDC_D,        IDC_C,        IDC_START_A_B_DPAD};
    const std::vector<int> expansion = {IDC_MEM_CARD, IDC_MIC, IDC_PURU_PURU, IDC_OTHER};
    const Row rows[] = {
        {IDC_CONTROL_DIGITS, "FFFF", "E", {IDC_MOUSE, IDC_KEYBOARD, IDC_GUN}},
        {IDC_CONTROL_DIGITS, "FFFF", "e000", {IDC_MOUSE, IDC_KEYBOARD, IDC_GUN}},
        {IDC_CONTROL_DIGITS, "0000", "12G4", {IDC_ANALOG_Y2, IDC_ANALOG_X1, IDC_D}},
        {IDC_CONTROL_DIGITS, "", "FFFF", controls},
        {IDC_EXTPERIPH_DIGIT, "F", "9", {IDC_MEM_CARD, IDC_OTHER}},
        {IDC_EXTPERIPH_DIGIT, "F", "", {}},
        {IDC_VIDEO_DIGIT, "0", "1", {IDC_VGA_BOX}},
        {IDC_VIDEO_DIGIT, "1", "3", {}},
        {IDC_OS_DIGIT, "1", "0", {IDC_SEGA_OS}},
        {IDC_OS_DIGIT, "0", "1", {}},
        {IDC_OS_DIGIT, "1", "", {IDC_SEGA_OS}},  // an empty OS digit reads as the Sega OS
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.field) + ": " + row.before + " then " + row.typed);
        Replace(row.field, row.before);
        Replace(row.field, row.typed);
        EXPECT_EQ(Text(row.field), row.typed);
        const std::vector<int>& group = row.field == IDC_CONTROL_DIGITS    ? controls
                                        : row.field == IDC_EXTPERIPH_DIGIT ? expansion
                                        : row.field == IDC_VIDEO_DIGIT
                                            ? std::vector<int>{IDC_VGA_BOX}
                                            : std::vector<int>{IDC_SEGA_OS};
        std::vector<int> on;
        for (int id : group)
            if (Checked(id)) on.push_back(id);
        EXPECT_EQ(on, row.checked);
    }
    EXPECT_TRUE(Boxes().empty());
}

// Clicking a box rewrites its field's digits in capitals, from every box of the group.
TEST_F(DialogContract, ClickedBoxesRewriteTheDigits) {
    struct Row {
        int field;
        std::string typed;  // first
        int box;
        std::string digits;  // the field afterwards
    };
    const Row rows[] = {
        {IDC_CONTROL_DIGITS, "e000", IDC_Z, "E020"},
        {IDC_CONTROL_DIGITS, "", IDC_MOUSE, "8000"},
        {IDC_CONTROL_DIGITS, "", IDC_KEYBOARD, "4000"},
        {IDC_CONTROL_DIGITS, "", IDC_GUN, "2000"},
        {IDC_CONTROL_DIGITS, "FFFF", IDC_START_A_B_DPAD, "FFFE"},
        {IDC_CONTROL_DIGITS, "E0", IDC_D, "E004"},
        {IDC_EXTPERIPH_DIGIT, "", IDC_PURU_PURU, "2"},
        {IDC_EXTPERIPH_DIGIT, "f", IDC_MEM_CARD, "7"},
        {IDC_VIDEO_DIGIT, "0", IDC_VGA_BOX, "1"},
        {IDC_VIDEO_DIGIT, "1", IDC_VGA_BOX, "0"},
        {IDC_OS_DIGIT, "1", IDC_SEGA_OS, "0"},
        {IDC_OS_DIGIT, "0", IDC_SEGA_OS, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.box) + " after " + row.typed);
        Replace(row.field, row.typed);
        const bool was = Checked(row.box);
        ASSERT_TRUE(Drv().Click(Dlg(), row.box));
        EXPECT_EQ(Checked(row.box), !was);
        EXPECT_EQ(Text(row.field), row.digits);
        if (row.field == IDC_CONTROL_DIGITS)
            ExpectBoxesShowDigits(row.digits + Text(IDC_EXTPERIPH_DIGIT));
        if (row.field == IDC_EXTPERIPH_DIGIT)
            ExpectBoxesShowDigits(Text(IDC_CONTROL_DIGITS) + row.digits);
    }
    EXPECT_TRUE(Boxes().empty());
}

// ---- Messages --------------------------------------------------------------------------------

// Save with nothing to write says so in a box of the application's, on the dialog's thread, and
// writes nothing.
TEST_F(DialogContract, SaveWithNothingOpenSaysSo) {
    struct Row {
        const char* name;
        Via via;
        bool headerless;  // an image without a boot header is open
    };
    const Row rows[] = {
        {"nothing open", Via::Button, false},
        {"nothing open, toolbar", Via::ToolBar, false},
        {"an image without a header", Via::Button, true},
    };
    const Bytes plain(4096, 'x');
    const std::string path = m_dir.File("plain.bin");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.headerless) {
            WriteFile(path, plain);
            ASSERT_TRUE(Open(path));
            EXPECT_EQ(Dlg().LastLoadOutcome(), LocateOutcome::NotLocated);
            EXPECT_TRUE(Boxes().empty());
        }
        Replace(IDC_TITLE, "TYPED");
        ASSERT_TRUE(Save(row.via));
        Drv().Process(30);
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, kNothingToSave);
        EXPECT_EQ(seen[0].caption, Caption());
        EXPECT_TRUE(seen[0].onDialogThread);
        if (row.headerless) {
            EXPECT_EQ(FirstDifference(ReadFile(path), plain), "");
        }
    }
}

// An image that ends inside the header: Save writes the changed fields that lie in the file,
// names those it cannot write, and the dialog then shows what the file holds.
TEST_F(DialogContract, CutShortImageNamesTheRefusedFields) {
    struct Typed {
        int id;
        HeaderField field;
        std::string text;
    };
    struct Row {
        int inFile;  // header bytes the image holds
        std::vector<Typed> typed;
        std::string refused;  // the names in the box; empty: no box
    };
    const Row rows[] = {
        {0x90,
         {{IDC_PRODUCT_ID, HeaderField::ProductId, "NEWID"},
          {IDC_TITLE, HeaderField::Title, "NEW TITLE"}},
         "Title"},
        {0x48,
         {{IDC_VERSION, HeaderField::Version, "V9.999"},
          {IDC_TITLE, HeaderField::Title, "NEW TITLE"}},
         "Version, Title"},
        {0x4F, {{IDC_MANUFACTURER, HeaderField::Manufacturer, "MAKER"}}, "Manufacturer's name/ID"},
        {0xC0, {{IDC_MANUFACTURER, HeaderField::Manufacturer, "MAKER"}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.inFile);
        const testimage::Image image = BuildImage(Kind::Plain);
        const Bytes original(image.bytes.begin(),
                             image.bytes.begin() + std::ptrdiff_t(image.headerOffset + row.inFile));
        const std::string path = m_dir.File("cut.bin");
        WriteFile(path, original);
        ASSERT_TRUE(Open(path));
        ASSERT_EQ(Dlg().LastLoadOutcome(), LocateOutcome::Located);
        for (const Typed& t : row.typed) Replace(t.id, t.text);
        ASSERT_TRUE(Save());
        Drv().Process(30);
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
        if (row.refused.empty()) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].text, kCutShortIntro + row.refused + kCutShortOutro);
            EXPECT_EQ(seen[0].caption, Caption());
        }

        // The header as the store reads it (zeros past the end), with the fields that fit.
        std::array<unsigned char, 256> held{};
        std::copy(original.begin() + std::ptrdiff_t(image.headerOffset), original.end(),
                  held.begin());
        for (const Typed& t : row.typed) {
            const HeaderFieldInfo& info = FieldInfo(t.field);
            if (info.offset + info.length <= row.inFile) PutPadded(held.data(), t.field, t.text);
        }
        Bytes expected(original.begin(), original.begin() + std::ptrdiff_t(image.headerOffset));
        expected.insert(expected.end(), held.begin(), held.begin() + row.inFile);
        EXPECT_EQ(FirstDifference(ReadFile(path), expected), "");
        // A refused field shows the file's bytes again, before and after Undo.
        for (int round = 0; round < 2; ++round) {
            for (const Typed& t : row.typed) {
                const HeaderFieldInfo& info = FieldInfo(t.field);
                if (info.offset + info.length > row.inFile) {
                    EXPECT_EQ(Text(t.id), FieldText(held.data(), t.field)) << t.id;
                }
            }
            ASSERT_TRUE(Undo());
        }
    }
}

// ---- The window menu and the About box -------------------------------------------------------

// The window menu ends with "&Check Header..." and "&About vantor..."; choosing About shows
// the About box, modal above the dialog, with the template's texts; its OK closes it and the
// dialog carries on.
TEST_F(DialogContract, SystemMenuOpensTheAboutBox) {
    const std::vector<std::string> texts = Drv().SystemMenuTexts(Dlg());
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 3], "-");
    EXPECT_EQ(texts[texts.size() - 2], "&Check Header...");
    EXPECT_EQ(texts.back(), "&About vantor...");

    std::vector<std::string> expectedStatics;
    const DialogTemplate* about = AfxFindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    for (std::size_t i = 0; i < about->controlCount; ++i) {
        const ControlTemplate& c = about->controls[i];
        if (std::strcmp(c.windowClass, "STATIC") == 0 && (c.style & SS_TYPEMASK) != SS_BITMAP &&
            *c.text)
            expectedStatics.push_back(c.text);
    }
    std::sort(expectedStatics.begin(), expectedStatics.end());
    ASSERT_FALSE(expectedStatics.empty());

    // Rows: how often the box is opened in a row; the second time shows it comes back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        bool seen = false;
        std::string caption;
        std::string okLabel;
        std::vector<std::string> statics;
        int tries = 0;
        std::function<void()> answer = [&] {
            CWnd* box = ModalDialogAbove(Dlg());
            if (!box) {
                if (++tries < 500) RunLater(10, answer);
                return;
            }
            seen = true;
            caption = box->GetWindowText();
            okLabel = Drv().Text(*box, IDOK);
            statics = Drv().StaticTexts(*box);
            Drv().Click(*box, IDOK);
        };
        RunLater(10, answer);
        ASSERT_TRUE(Drv().ChooseSystemMenuEntry(Dlg(), "&About vantor..."));
        ASSERT_TRUE(ProcessUntil([&] { return seen && !ModalDialogAbove(Dlg()); }));
        EXPECT_EQ(caption, "About Vantor");
        EXPECT_EQ(okLabel, "OK");
        statics.erase(std::remove(statics.begin(), statics.end(), std::string()), statics.end());
        std::sort(statics.begin(), statics.end());
        EXPECT_EQ(statics, expectedStatics);
        EXPECT_TRUE(Dlg().IsWindowEnabled());
        EXPECT_NE(Dlg().m_hWnd, nullptr);
    }
    // The dialog works on after the box.
    Replace(IDC_VIDEO_DIGIT, "1");
    EXPECT_TRUE(Checked(IDC_VGA_BOX));
    EXPECT_TRUE(Boxes().empty());
}

// ---- Closing during a long load --------------------------------------------------------------

// A 256 MiB image of holes whose search is held halfway until the dialog closes: meanwhile the
// status line says it searches, Open, Save and Undo are out of reach and the rest answers;
// closing ends the search (cancelled), writes nothing, and the dialog is gone cleanly.
TEST_F(DialogContract, ClosingDuringALongLoadEndsCleanly) {
    struct Row {
        const char* name;
        bool modal;  // run as the program runs it, closed by the user
        std::function<void(CDrivenDlg&)> close;
    };
    const Row rows[] = {
        {"the window destroyed", false, [](CDrivenDlg& d) { d.DestroyWindow(); }},
        {"Exit clicked", true, [](CDrivenDlg& d) { Drv().Click(d, IDCANCEL); }},
        {"Escape", true, [](CDrivenDlg& d) { Drv().Key(d, IDC_PRODUCT_ID, KeyName::Escape); }},
        {"window menu Close", true, [](CDrivenDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }},
    };
    constexpr std::int64_t kSize = std::int64_t(256) << 20;
    const std::string path = m_dir.File("huge.img");
    vt::MakeImage(path, kSize, {});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CloseDialog();
        CHeldImage::Gate gate;
        gate.holdAt = kSize / 2;
        std::unique_ptr<CDrivenDlg> owned = std::make_unique<CDrivenDlg>();
        CDrivenDlg& dlg = *owned;
        gate.cancel = &dlg.CancelFlag();
        g_header.SetOpener(
            [&gate](const std::string& p, bool readOnly) -> std::unique_ptr<CImageFile> {
                std::unique_ptr<CImageFile> inner = OpenImageFile(p, readOnly);
                if (!inner) return nullptr;
                return std::make_unique<CHeldImage>(std::move(inner), gate);
            });
        AfxGetApp()->m_pMainWnd = &dlg;

        // What the user sees while the search is held.
        bool searching = false;
        bool commandsOff = false;
        bool stillAnswers = false;
        bool closed = false;
        // Open, then once the search is held, look and close. Runs from the dialog's loop.
        int step = 0;
        int ticks = 0;
        std::function<void()> drive = [&] {
            if (++ticks > 3000) {
                // Never held: close anyway, so that the run ends and the checks below fail.
                gate.release = true;
                closed = true;
                row.close(dlg);
                return;
            }
            if (dlg.m_hWnd && step == 0) {
                m_answer = path;
                Drv().Click(dlg, IDC_OPEN);
                m_answer.clear();
                step = 1;
            } else if (dlg.m_hWnd && step == 1 && gate.held &&
                       Drv().Text(dlg, IDC_STATUS).rfind("Searching...", 0) == 0) {
                searching = true;
                commandsOff = !Drv().Enabled(dlg, IDC_OPEN) && !Drv().Enabled(dlg, IDC_SAVE) &&
                              !Drv().Enabled(dlg, IDC_UNDO) &&
                              !dlg.ToolBar().SendMessage(TB_ISBUTTONENABLED, ID_FILE_OPEN_IMAGE) &&
                              !dlg.ToolBar().SendMessage(TB_ISBUTTONENABLED, ID_FILE_SAVE_HEADER) &&
                              !dlg.ToolBar().SendMessage(TB_ISBUTTONENABLED, ID_EDIT_UNDO_HEADER);
                Drv().Type(dlg, IDC_CONTROL_DIGITS, "8");
                stillAnswers = Drv().Checked(dlg, IDC_MOUSE) && dlg.LoadsFinished() == 0;
                closed = true;
                row.close(dlg);
                return;
            }
            RunLater(10, drive);
        };
        if (row.modal) {
            RunLater(10, drive);
            EXPECT_EQ(dlg.DoModal(), std::intptr_t(IDCANCEL));
        } else {
            ASSERT_TRUE(dlg.Create());
            RunLater(10, drive);
            EXPECT_TRUE(ProcessUntil([&] { return closed; }, 30000));
        }
        gate.release = true;  // in case the close did not cancel
        EXPECT_TRUE(searching);
        EXPECT_TRUE(commandsOff);
        EXPECT_TRUE(stillAnswers);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.LoadsFinished(), 1);
        EXPECT_EQ(dlg.LastLoadOutcome(), LocateOutcome::Cancelled);
        EXPECT_EQ(gate.writes.load(), 0);
        EXPECT_EQ(std::int64_t(std::filesystem::file_size(path)), kSize);
        EXPECT_TRUE(Boxes().empty());
        owned.reset();
        g_header.SetOpener(OpenImageFile);
        AfxGetApp()->m_pMainWnd = nullptr;
    }
    NewDialog();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<PlatformDriver> driver = MakePlatformDriver(argc, argv);
    g_driver = driver.get();
    AfxSetResources(&VantorResources());
    CWinApp app("Dialog Contract");
    app.SetNamesFromExecutable(argc > 0 ? argv[0] : "test_dialog_contract");
    const int result = RUN_ALL_TESTS();
    g_driver = nullptr;
    return result;
}
