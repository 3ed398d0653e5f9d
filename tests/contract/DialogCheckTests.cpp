// Check Header on the window menu: the findings of the image shown, one a line, in a message box.
#include <sstream>

#include "DialogSuiteFixture.h"

namespace {

constexpr char kCheckEntry[] = "&Check Header...";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// With no image shown there is nothing to check, and the box says so.
TEST_F(DialogContract, CheckHeaderWithNothingOpenSaysSo) {
    ASSERT_TRUE(Drv().ChooseSystemMenuEntry(Dlg(), kCheckEntry));
    Drv().Process(30);
    const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Nothing to check: no image with a boot header is open.");
    EXPECT_EQ(seen[0].caption, Caption());
    EXPECT_TRUE(seen[0].onDialogThread);
}

// The findings of the image shown, one a line under the image's name; a Media ID that does
// not fit the product ID and version is one of them, and nothing is written.
TEST_F(DialogContract, CheckHeaderShowsTheFindings) {
    struct Row {
        Kind kind;
        bool badMediaId;
    };
    const Row rows[] = {{Kind::Plain, false}, {Kind::Plain, true}, {Kind::Raw, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind == Kind::Raw ? "raw" : "plain") +
                     (row.badMediaId ? ", bad Media ID" : ""));
        NewDialog();
        testimage::Image image = BuildImage(row.kind);
        const std::string path = m_dir.File("check.bin");
        WriteFile(path, image.bytes);
        // The Media ID the product ID and version call for, or one that fits nothing.
        std::string mediaId = "ZZZZ";
        if (!row.badMediaId) {
            CBootHeader probe;
            LocateOptions options;
            options.readOnly = true;
            ASSERT_EQ(probe.OpenAndLocate(path, options), LocateOutcome::Located);
            mediaId = probe.ExpectedMediaId();
        }
        PutPadded(image.bytes.data() + image.headerOffset, HeaderField::MediaId, mediaId);
        if (row.kind == Kind::Raw)
            EncodeSector(image.layout, image.bytes.data() + image.SectorStart(image.headerSector));
        WriteFile(path, image.bytes);
        ASSERT_TRUE(Open(path));

        ASSERT_TRUE(Drv().ChooseSystemMenuEntry(Dlg(), kCheckEntry));
        Drv().Process(30);
        const std::vector<PlatformDriver::MessageBoxSeen> seen = Boxes();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, Caption());
        const std::vector<std::string> lines = Lines(seen[0].text);
        ASSERT_FALSE(lines.empty());
        if (lines.size() == 1) {
            EXPECT_EQ(lines[0], "No findings: the boot header of check.bin looks sound.");
            EXPECT_FALSE(row.badMediaId);
        } else {
            EXPECT_EQ(lines[0], "Findings for check.bin:");
        }
        bool mediaIdFound = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].rfind("warning ", 0) == 0 || lines[i].rfind("error ", 0) == 0)
                << lines[i];
            if (lines[i].rfind("warning media-id media_id: found ZZZZ; expected ", 0) == 0)
                mediaIdFound = true;
        }
        EXPECT_EQ(mediaIdFound, row.badMediaId) << seen[0].text;
        EXPECT_EQ(FirstDifference(ReadFile(path), image.bytes), "");
    }
}

}  // namespace
