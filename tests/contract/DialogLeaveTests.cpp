// Unsaved edits are never dropped without a word: closing the dialog or opening another image
// with fields that differ from the header as loaded asks "Save changes to NAME?" first.
#include "DialogSuiteFixture.h"

namespace {

// How the user leaves the image shown.
enum class Leave { Exit, Escape, CloseBox, MenuClose, OpenButton, Enter, OpenTool };
// Labels the failing case in SCOPED_TRACE. The switch has no default, so the empty string is
// reached only by a value outside the enumerators.
const char* NameOf(Leave leave) {
    switch (leave) {
        case Leave::Exit: return "Exit";
        case Leave::Escape: return "Escape";
        case Leave::CloseBox: return "close box";
        case Leave::MenuClose: return "window menu Close";
        case Leave::OpenButton: return "Open";
        case Leave::Enter: return "Enter";
        case Leave::OpenTool: return "toolbar Open";
    }
    return "";
}
// Splits the ways of leaving in two: these four end the dialog, the rest go on to open an image.
// The tests choose their expectations by it, so a new closing way left out here would be tested as
// an opening one.
bool Closes(Leave leave) {
    return leave == Leave::Exit || leave == Leave::Escape || leave == Leave::CloseBox ||
           leave == Leave::MenuClose;
}

// Drops every '&', so a label compares equal whether or not it marks a mnemonic: "&Cancel" and
// "Cancel" both give "Cancel".
std::string Unmnemonic(std::string label) {
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    return label;
}

class DialogLeave : public DialogContract {
protected:
    // Takes one step as the user would. The question and the file dialog come up during the step,
    // so callers set their answers first. A failed ASSERT here returns from this helper only; the
    // test itself runs on.
    void Do(Leave leave) {
        switch (leave) {
            case Leave::Exit: ASSERT_TRUE(Drv().Click(Dlg(), IDCANCEL)); break;
            case Leave::Escape: ASSERT_TRUE(Drv().Key(Dlg(), IDC_PRODUCT_ID, KeyName::Escape)); break;
            case Leave::CloseBox: ClickCloseBox(Dlg()); break;
            case Leave::MenuClose: {
                std::string close;
                // Matches by prefix, as the entry's text may go on after "&Close"; the text found
                // is then passed on whole to choose the entry.
                for (const std::string& t : Drv().SystemMenuTexts(Dlg()))
                    if (t.rfind("&Close", 0) == 0) close = t;
                ASSERT_FALSE(close.empty());
                ASSERT_TRUE(Drv().ChooseSystemMenuEntry(Dlg(), close));
                break;
            }
            case Leave::OpenButton: ASSERT_TRUE(Drv().Click(Dlg(), IDC_OPEN)); break;
            case Leave::Enter: ASSERT_TRUE(Drv().Key(Dlg(), IDC_PRODUCT_ID, KeyName::Enter)); break;
            case Leave::OpenTool:
                ASSERT_TRUE(Drv().ClickToolBar(Dlg().ToolBar(), ID_FILE_OPEN_IMAGE));
                break;
        }
        Drv().Process(30);
    }

    // Waits for a load started by the last step (if any) to end.
    void AwaitLoads(int count) {
        // The count is the dialog's total, not the loads still to come: the first Open makes 1, so
        // a test that opens a second image waits for 2.
        ASSERT_TRUE(ProcessUntil([&] { return Dlg().LoadsFinished() == count; }));
        ASSERT_TRUE(ProcessUntil([&] { return Drv().Enabled(Dlg(), IDC_OPEN); }));
    }
};

// Edits, then each way of leaving with each answer: Save writes them and goes on, Don't Save
// goes on and leaves the file alone, Cancel stays with the edits intact and the file alone.
TEST_F(DialogLeave, EditsAreAskedAboutBeforeTheyGo) {
    const Leave leaves[] = {Leave::Exit,       Leave::Escape, Leave::CloseBox, Leave::MenuClose,
                            Leave::OpenButton, Leave::Enter,  Leave::OpenTool};
    // With the seven ways of leaving this makes 21 cases, each on a new dialog.
    const int answers[] = {IDYES, IDNO, IDCANCEL};
    const testimage::Image image = BuildImage(Kind::Plain);
    const testimage::Image other = BuildImage(Kind::Raw);
    const std::string path = m_dir.File("one.bin");
    const std::string next = m_dir.File("two.bin");
    // Written once, since no case saves to it; one.bin is written afresh each round because the
    // Save answer changes it.
    WriteFile(next, other.bytes);
    for (Leave leave : leaves) {
        for (int answer : answers) {
            SCOPED_TRACE(std::string(NameOf(leave)) + ", answer " + std::to_string(answer));
            NewDialog();
            WriteFile(path, image.bytes);
            ASSERT_TRUE(Open(path));
            Replace(IDC_PRODUCT_ID, "T-55555N");
            // Compared as a difference below, so the counter need not start from zero in each
            // round.
            const int dialogs = m_fileDialogs;
            m_answer = next;
            Drv().ArmMessageBoxAnswer(answer);
            Do(leave);
            // Only a case that goes on to open an image starts a second load; after Cancel or a
            // close the count would never reach 2.
            if (answer != IDCANCEL && !Closes(leave)) AwaitLoads(2);
            m_answer.clear();
            // Boxes hands over what was seen since it was last called, so the result is kept for
            // all the checks below.
            const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();

            // An ASSERT, because the lines below index seen[0]; its failure ends the whole test,
            // later cases included.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].text, "Save changes to one.bin?");
            EXPECT_EQ(seen[0].caption, Caption());
            EXPECT_TRUE(seen[0].onDialogThread);
            ASSERT_EQ(seen[0].buttons.size(), 3u);
            EXPECT_EQ(seen[0].buttons[0], "&Save");
            EXPECT_EQ(seen[0].buttons[1], "Do&n't Save");
            EXPECT_EQ(Unmnemonic(seen[0].buttons[2]), "Cancel");

            // Built from the original bytes with at most the one field patched and compared over
            // the whole file, so a stray write elsewhere fails too. The image is plain, so no
            // sector needs encoding again.
            Bytes expected = image.bytes;
            if (answer == IDYES)
                PutPadded(expected.data() + image.headerOffset, HeaderField::ProductId, "T-55555N");
            EXPECT_EQ(FirstDifference(ReadFile(path), expected), "");
            const bool goesOn = answer != IDCANCEL;
            if (Closes(leave)) {
                EXPECT_EQ(WindowShown(Dlg()), !goesOn);
            } else {
                EXPECT_TRUE(WindowShown(Dlg()));
                // After Cancel the count must not move: the question comes before the file dialog,
                // not after it.
                EXPECT_EQ(m_fileDialogs, dialogs + (goesOn ? 1 : 0));
                EXPECT_EQ(Drv().Title(Dlg()), goesOn ? "two.bin - Vantor" : "one.bin - Vantor");
            }
            if (!goesOn) {
                EXPECT_EQ(Text(IDC_PRODUCT_ID), "T-55555N");
                EXPECT_EQ(Dlg().LoadsFinished(), 1);
            }
        }
    }
}

// Without edits nothing is asked: the dialog closes or opens at once; edits undone, or saved,
// count as none.
TEST_F(DialogLeave, NoEditsNoQuestion) {
    struct Row {
        Leave leave;
        const char* before;  // "", "undo" or "save"
    };
    // Each way of leaving appears once, paired with no edit, an edit undone or an edit saved.
    const Row rows[] = {
        {Leave::Exit, ""},         {Leave::Escape, "undo"},  {Leave::CloseBox, "save"},
        {Leave::MenuClose, ""},    {Leave::OpenButton, ""},  {Leave::Enter, "undo"},
        {Leave::OpenTool, "save"},
    };
    const testimage::Image image = BuildImage(Kind::Plain);
    const std::string path = m_dir.File("same.bin");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(NameOf(row.leave)) + " " + row.before);
        NewDialog();
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));
        // Tests the first character, so "" skips the edits. The two edits cover a text field and a
        // check box, and undo or save has to settle both.
        if (*row.before) {
            Replace(IDC_TITLE, "CHANGED");
            ASSERT_TRUE(Drv().Click(Dlg(), IDC_USA));
            ASSERT_TRUE(std::string(row.before) == "undo" ? Undo() : Save());
        }
        // The same file is opened again, so the title could not tell a reload; the load count
        // reaching 2 does.
        m_answer = path;
        Do(row.leave);
        if (!Closes(row.leave)) AwaitLoads(2);
        m_answer.clear();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(WindowShown(Dlg()), !Closes(row.leave));
    }
}

// An image whose writes fail: Save on the way out reports the failure and the dialog stays,
// edits intact, for the user to decide again.
TEST_F(DialogLeave, AFailedSaveOnTheWayOutKeepsTheDialog) {
    // Reads pass through, so the image loads normally and only the save fails. The virtual
    // functions not overridden here keep the base class's behaviour rather than the inner image's.
    class FailingWrites : public CImageFile {
    public:
        explicit FailingWrites(std::unique_ptr<CImageFile> inner) : m_inner(std::move(inner)) {}
        std::int64_t Size() override { return m_inner->Size(); }
        ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                          std::size_t& got) override {
            return m_inner->ReadAt(offset, buffer, size, got);
        }
        bool WriteAt(std::int64_t, const unsigned char*, std::size_t) override { return false; }

    private:
        std::unique_ptr<CImageFile> m_inner;
    };
    const Leave rows[] = {Leave::Exit, Leave::OpenButton};
    const testimage::Image image = BuildImage(Kind::Plain);
    const std::string path = m_dir.File("stuck.bin");
    WriteFile(path, image.bytes);
    // Set before the dialogs are made, so that their images come wrapped. A failed open stays
    // null, as a wrapper around null would crash on its first call.
    g_header.SetOpener([](const std::string& p, bool readOnly) -> std::unique_ptr<CImageFile> {
        std::unique_ptr<CImageFile> inner = OpenImageFile(p, readOnly);
        if (!inner) return nullptr;
        return std::make_unique<FailingWrites>(std::move(inner));
    });
    for (Leave leave : rows) {
        SCOPED_TRACE(NameOf(leave));
        NewDialog();
        ASSERT_TRUE(Open(path));
        Replace(IDC_PRODUCT_ID, "T-1N");
        const int dialogs = m_fileDialogs;
        // The file dialog must not come up here; a path is set all the same, and the unchanged
        // count below shows it was not asked for.
        m_answer = path;
        Drv().ArmMessageBoxAnswer(IDYES);
        Do(leave);
        m_answer.clear();
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
        // First the question, then the report of the failed write.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].text, "Save changes to stuck.bin?");
        EXPECT_EQ(seen[1].text.rfind("The boot header could not be written", 0), 0u) << seen[1].text;
        EXPECT_TRUE(WindowShown(Dlg()));
        EXPECT_EQ(m_fileDialogs, dialogs);
        EXPECT_EQ(Text(IDC_PRODUCT_ID), "T-1N");
        EXPECT_EQ(FirstDifference(ReadFile(path), image.bytes), "");
    }
}

}  // namespace
