// Save while another program changes the same image: its changes to fields the user left alone
// stay and show; a field both changed is asked about (Overwrite, Reload, Cancel); an image held
// by another program's write is reported with the edits kept.
#include "DialogSuiteFixture.h"

namespace {

std::string Unmnemonic(std::string label) {
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    return label;
}

std::string ConflictText(const std::string& name, const std::string& fields) {
    return "Another program has changed " + name +
           " since it was opened or saved here, in fields you changed too:\n" + fields +
           "\n\nOverwrite saves your values; Reload shows the header the file holds now, "
           "without your changes; Cancel saves nothing.";
}

constexpr char kBusyText[] =
    "Nothing was saved: the image is being written by another program.\n"
    "Your changes are kept; save again once it has finished.";

// A field's new text, typed by the user or written by the other program.
struct Change {
    HeaderField field;
    std::string text;
};

int ControlOf(HeaderField field) {
    for (const EditField& f : kEditFields)
        if (f.field == field) return f.id;
    return 0;
}

// The image with the changes made to its header, each field padded with spaces; a raw
// header sector gets its EDC/ECC again, as a careful program leaves it.
Bytes WithChanges(const testimage::Image& image, const Bytes& from,
                  const std::vector<Change>& changes) {
    Bytes bytes = from;
    for (const Change& c : changes) PutPadded(bytes.data() + image.headerOffset, c.field, c.text);
    if (image.layout != SectorLayout::Plain)
        EncodeSector(image.layout, bytes.data() + image.SectorStart(image.headerSector));
    return bytes;
}

// Another program's write: the file rewritten in place, so that the dialog's open image sees it.
bool WriteInPlace(const std::string& path, const Bytes& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.flush();
    return bool(out);
}

// An image whose write lock another program holds for as long as busy is set.
class CLockedImage : public CImageFile {
public:
    CLockedImage(std::unique_ptr<CImageFile> inner, const bool& busy)
        : m_inner(std::move(inner)), m_busy(busy) {}
    std::int64_t Size() override { return m_inner->Size(); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        return m_inner->ReadAt(offset, buffer, size, got);
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        return m_inner->WriteAt(offset, buffer, size);
    }
    bool Commit() override { return m_inner->Commit(); }
    LockStatus LockForWrite(int timeoutMs) override {
        return m_busy ? LockStatus::Busy : m_inner->LockForWrite(timeoutMs);
    }
    void Unlock() override { m_inner->Unlock(); }
    int LastOsError() const override { return m_inner->LastOsError(); }
    bool StillAt(const std::string& path) override { return m_inner->StillAt(path); }

private:
    std::unique_ptr<CImageFile> m_inner;
    const bool& m_busy;
};

class DialogSave : public DialogContract {
protected:
    void Type(const std::vector<Change>& changes) {
        for (const Change& c : changes) Replace(ControlOf(c.field), c.text);
    }
    // The fields typed show what was typed; every other field and box shows header.
    void ExpectShownBesidesTyped(const Bytes& file, std::int64_t headerOffset,
                                 const std::vector<Change>& typed) {
        const unsigned char* header = file.data() + headerOffset;
        for (const EditField& f : kEditFields) {
            const auto mine = std::find_if(typed.begin(), typed.end(),
                                           [&](const Change& c) { return c.field == f.field; });
            EXPECT_EQ(Text(f.id), mine != typed.end() ? mine->text : FieldText(header, f.field))
                << "field " << f.id;
        }
        ExpectBoxesShowDigits(Text(IDC_CONTROL_DIGITS) + Text(IDC_EXTPERIPH_DIGIT));
        EXPECT_EQ(Checked(IDC_JAPAN), header[0x30] == 'J');
        EXPECT_EQ(Checked(IDC_USA), header[0x31] == 'U');
        EXPECT_EQ(Checked(IDC_EUROPE), header[0x32] == 'E');
    }
    void ExpectQuestion(const PlatformDriver::MessageBoxSeen& box, const std::string& text) {
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, Caption());
        EXPECT_TRUE(box.onDialogThread);
        ASSERT_EQ(box.buttons.size(), 3u);
        EXPECT_EQ(box.buttons[0], "&Overwrite");
        EXPECT_EQ(box.buttons[1], "&Reload");
        EXPECT_EQ(Unmnemonic(box.buttons[2]), "Cancel");
    }
};

// The other program changed fields the user left alone: Save asks nothing, writes the user's
// field over the file as it is now, and the dialog then shows the other program's values.
TEST_F(DialogSave, AnotherProgramsChangesToOtherFieldsStay) {
    struct Row {
        const char* name;
        Kind kind;
        std::vector<Change> theirs;
        std::vector<Change> mine;
    };
    const Row rows[] = {
        {"plain: their title, my product ID",
         Kind::Plain,
         {{HeaderField::Title, "THEIR TITLE"}},
         {{HeaderField::ProductId, "T-77777N"}}},
        {"plain: their control digits, my OS digit and version",
         Kind::Plain,
         {{HeaderField::ControlDigits, "8F01"}},
         {{HeaderField::OsDigit, "1"}, {HeaderField::Version, "V1.001"}}},
        {"raw: their release date and maker, my title",
         Kind::Raw,
         {{HeaderField::ReleaseDate, "20261217"}, {HeaderField::Manufacturer, "THEM"}},
         {{HeaderField::Title, "MY TITLE"}}},
        // Both made the same change: nothing to ask.
        {"plain: the same product ID on both sides",
         Kind::Plain,
         {{HeaderField::ProductId, "T-1N"}, {HeaderField::MediaConfig, "CD-ROM1/1"}},
         {{HeaderField::ProductId, "T-1N"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NewDialog();
        const testimage::Image image = BuildImage(row.kind);
        const std::string path = m_dir.File("shared.bin");
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        const Bytes theirs = WithChanges(image, image.bytes, row.theirs);
        ASSERT_TRUE(WriteInPlace(path, theirs));
        Type(row.mine);
        ASSERT_TRUE(Save());
        Drv().Process(30);
        EXPECT_TRUE(Boxes().empty());

        const Bytes expected = WithChanges(image, theirs, row.mine);
        EXPECT_EQ(FirstDifference(ReadFile(path), expected), "");
        ExpectShownBesidesTyped(expected, image.headerOffset, row.mine);
        EXPECT_FALSE(Dlg().HasUnsavedEdits());
        ASSERT_TRUE(Undo());
        ExpectDialogShows(expected.data() + image.headerOffset);
    }
}

// A field both changed: Save asks, naming the fields both changed. Overwrite writes the
// user's values over the file as it is now; Reload writes nothing and shows the file's header;
// Cancel writes nothing and keeps the edits, unsaved, for a later Save.
TEST_F(DialogSave, AFieldBothChangedIsAskedAbout) {
    struct Row {
        int answer;
        std::vector<Change> theirs;
        std::vector<Change> mine;
        const char* named;
    };
    const std::vector<Change> theirs = {{HeaderField::ProductId, "THEIRS"},
                                        {HeaderField::Title, "THEIR TITLE"}};
    const std::vector<Change> mine = {{HeaderField::ProductId, "MINE"},
                                      {HeaderField::Manufacturer, "MY MAKER"}};
    const Row rows[] = {
        {IDYES, theirs, mine, "Product ID"},
        {IDNO, theirs, mine, "Product ID"},
        {IDCANCEL, theirs, mine, "Product ID"},
        {IDYES,
         {{HeaderField::ControlDigits, "8F01"}, {HeaderField::Title, "THEIR TITLE"}},
         {{HeaderField::Title, "MY TITLE"}, {HeaderField::ControlDigits, "0000"}},
         "Controls, Title"},
        {IDNO,
         {{HeaderField::Version, "V2.000"}, {HeaderField::ReleaseDate, "20270101"}},
         {{HeaderField::ReleaseDate, "20261231"}, {HeaderField::Version, "V9.999"}},
         "Version, Release Date"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.named) + ", answer " + std::to_string(row.answer));
        NewDialog();
        const testimage::Image image = BuildImage(Kind::Plain);
        const std::string path = m_dir.File("both.bin");
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        const Bytes onDisk = WithChanges(image, image.bytes, row.theirs);
        ASSERT_TRUE(WriteInPlace(path, onDisk));
        Type(row.mine);
        Drv().ArmMessageBoxAnswer(row.answer);
        ASSERT_TRUE(Save());
        Drv().Process(30);
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
        ASSERT_EQ(seen.size(), 1u);
        ExpectQuestion(seen[0], ConflictText("both.bin", row.named));

        const Bytes overwritten = WithChanges(image, onDisk, row.mine);
        switch (row.answer) {
            case IDYES:
                EXPECT_EQ(FirstDifference(ReadFile(path), overwritten), "");
                ExpectShownBesidesTyped(overwritten, image.headerOffset, row.mine);
                EXPECT_FALSE(Dlg().HasUnsavedEdits());
                break;
            case IDNO:
                EXPECT_EQ(FirstDifference(ReadFile(path), onDisk), "");
                ExpectDialogShows(onDisk.data() + image.headerOffset);
                EXPECT_FALSE(Dlg().HasUnsavedEdits());
                // The file's header is the one loaded now: a save has nothing to ask.
                ASSERT_TRUE(Save());
                EXPECT_TRUE(Boxes().empty());
                EXPECT_EQ(FirstDifference(ReadFile(path), onDisk), "");
                break;
            default:
                EXPECT_EQ(FirstDifference(ReadFile(path), onDisk), "");
                for (const Change& c : row.mine) EXPECT_EQ(Text(ControlOf(c.field)), c.text);
                EXPECT_TRUE(Dlg().HasUnsavedEdits());
                // Saved again, the same question; Overwrite this time.
                Drv().ArmMessageBoxAnswer(IDYES);
                ASSERT_TRUE(Save());
                Drv().Process(30);
                const std::vector<PlatformDriver::MessageBoxSeen> again = Boxes();
                ASSERT_EQ(again.size(), 1u);
                ExpectQuestion(again[0], ConflictText("both.bin", row.named));
                EXPECT_EQ(FirstDifference(ReadFile(path), overwritten), "");
                EXPECT_FALSE(Dlg().HasUnsavedEdits());
                break;
        }
        ASSERT_TRUE(Undo());
        ExpectDialogShows((row.answer == IDNO ? onDisk : overwritten).data() + image.headerOffset);
    }
}

// Leaving with edits that another program's change conflicts with: Save, then Overwrite,
// writes them and the dialog goes.
TEST_F(DialogSave, SaveOnTheWayOutAsksAboutAConflictToo) {
    const testimage::Image image = BuildImage(Kind::Raw);
    const std::string path = m_dir.File("leave.bin");
    WriteFile(path, image.bytes);
    ASSERT_TRUE(Open(path));
    const Bytes onDisk = WithChanges(image, image.bytes, {{HeaderField::ProductId, "THEIRS"}});
    ASSERT_TRUE(WriteInPlace(path, onDisk));
    Type({{HeaderField::ProductId, "MINE"}});
    Drv().ArmMessageBoxAnswer(IDYES);
    ASSERT_TRUE(Drv().Click(Dlg(), IDCANCEL));
    Drv().Process(30);
    const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "Save changes to leave.bin?");
    ExpectQuestion(seen[1], ConflictText("leave.bin", "Product ID"));
    EXPECT_EQ(FirstDifference(ReadFile(path),
                              WithChanges(image, onDisk, {{HeaderField::ProductId, "MINE"}})),
              "");
    EXPECT_FALSE(WindowShown(Dlg()));
}

// Another program holds the image's write lock: Save says so, writes nothing and keeps the
// edits, unsaved; leaving stays. Once the lock is free, Save writes them.
TEST_F(DialogSave, ABusyImageKeepsTheEdits) {
    enum class How { SaveButton, ExitThenSave };
    const How rows[] = {How::SaveButton, How::ExitThenSave};
    const testimage::Image image = BuildImage(Kind::Plain);
    const std::string path = m_dir.File("busy.bin");
    bool busy = true;
    g_header.SetOpener([&busy](const std::string& p, bool readOnly) -> std::unique_ptr<CImageFile> {
        std::unique_ptr<CImageFile> inner = OpenImageFile(p, readOnly);
        if (!inner) return nullptr;
        return std::make_unique<CLockedImage>(std::move(inner), busy);
    });
    const std::vector<Change> mine = {{HeaderField::Title, "MINE"}, {HeaderField::VideoDigit, "0"}};
    for (How how : rows) {
        SCOPED_TRACE(how == How::SaveButton ? "Save" : "Exit, Save");
        NewDialog();
        busy = true;
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        Type(mine);
        Drv().ArmMessageBoxAnswer(IDYES);
        ASSERT_TRUE(Drv().Click(Dlg(), how == How::SaveButton ? IDC_SAVE : IDCANCEL));
        Drv().Process(30);
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
        ASSERT_EQ(seen.size(), how == How::SaveButton ? 1u : 2u);
        EXPECT_EQ(seen.back().text, kBusyText);
        EXPECT_EQ(seen.back().caption, Caption());
        EXPECT_TRUE(WindowShown(Dlg()));
        EXPECT_EQ(FirstDifference(ReadFile(path), image.bytes), "");
        for (const Change& c : mine) EXPECT_EQ(Text(ControlOf(c.field)), c.text);
        EXPECT_FALSE(Checked(IDC_VGA_BOX));
        EXPECT_TRUE(Dlg().HasUnsavedEdits());

        busy = false;
        ASSERT_TRUE(Save());
        Drv().Process(30);
        EXPECT_TRUE(Boxes().empty());
        const Bytes saved = WithChanges(image, image.bytes, mine);
        EXPECT_EQ(FirstDifference(ReadFile(path), saved), "");
        EXPECT_FALSE(Dlg().HasUnsavedEdits());
    }
}

}  // namespace
