// The file dialog's settings in the system's form, and the path it hands back.
#include <gtest/gtest.h>

#include <string>

#include "Win32Backend.h"

namespace {

// A wide literal with the NULs inside it.
template <std::size_t N>
std::wstring Nuls(const wchar_t (&text)[N]) {
    // N counts the NUL the compiler adds, so N - 1 keeps just the written ones: L"A\0*.a\0\0"
    // gives 7 characters. Without a length the string would end after the "A".
    return std::wstring(text, N - 1);
}

struct FilterCase {
    const char* name;
    const char* mfc;
    // A string object and not a pointer, because the expected text has NULs inside it and its
    // length must be compared too.
    std::wstring system;
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

// Each bar becomes a NUL, and one more NUL ends the list: "A|*.a||" turns into A, NUL, *.a, NUL,
// NUL.
TEST_P(FilterTable, BecomesNulSeparatedPairsEndedTwice) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(AfxWin32Filter(c.mfc), c.system);
}

// Only whole pairs count. A description without a pattern is dropped, and an empty pair ends the
// list even if more follows, since the system would stop at the double NUL as well. With no whole
// pair the result is empty, not two NULs.
const FilterCase kFilterCases[] = {
    {"ProgramsFilter",
     "Image Files (*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd)|"
     "*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd|All Files (*.*)|*.*||",
     Nuls(L"Image Files (*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd)\0"
          L"*.cdi;*.nrg;*.iso;*.bin;*.img;*.gdi;*.cue;*.chd\0All Files (*.*)\0*.*\0\0")},
    {"OnePair", "A|*.a||", Nuls(L"A\0*.a\0\0")},
    {"NoClosingBars", "A|*.a", Nuls(L"A\0*.a\0\0")},
    {"OneClosingBar", "A|*.a|", Nuls(L"A\0*.a\0\0")},
    {"LoneDescriptionDropped", "A|*.a|B||", Nuls(L"A\0*.a\0\0")},
    {"EmptyPairEndsTheList", "A|*.a||B|*.b||", Nuls(L"A\0*.a\0\0")},
    {"Empty", "", L""},
    {"OnlyBars", "||", L""},
    {"DescriptionOnly", "A", L""},
    {"Utf8Description", "\xC3\x9C|*.u||", Nuls(L"\u00DC\0*.u\0\0")},
};

INSTANTIATE_TEST_SUITE_P(FileDialog, FilterTable, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFileRequest, CarriesTitleFolderFilterAndOwner) {
    AfxOpenFileName settings;
    settings.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    settings.lpstrTitle = "Open Image";
    settings.lpstrInitialDir = "C:\\Bilder \xC3\xBC\\\xE6\x97\xA5\\";
    // A window that always exists serves as the owner, so none has to be created; no dialog is
    // opened here.
    const HWND owner = GetDesktopWindow();
    AfxOpenFileRequest request(settings, "A|*.a||", ".cdi", "", owner);
    const OPENFILENAMEW& ofn = request.ofn;
    EXPECT_EQ(ofn.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(ofn.hwndOwner, owner);
    EXPECT_STREQ(ofn.lpstrTitle, L"Open Image");
    EXPECT_STREQ(ofn.lpstrInitialDir, L"C:\\Bilder \u00FC\\\u65E5\\");
    // Compared by length, as a plain string comparison would stop at the first NUL and see only
    // the "A".
    EXPECT_EQ(std::wstring(ofn.lpstrFilter, 7), Nuls(L"A\0*.a\0\0"));
    // The system counts filters from 1, so this selects the first pair.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    // The extension goes in without its dot, because the system puts one in itself.
    EXPECT_STREQ(ofn.lpstrDefExt, L"cdi");
    EXPECT_EQ(ofn.nMaxFile, DWORD(AfxOpenFileRequest::kPathChars));
    EXPECT_STREQ(ofn.lpstrFile, L"");
    // The last two flags are not in the settings above: the request adds them itself.
    for (DWORD flag : {DWORD(OFN_HIDEREADONLY), DWORD(OFN_PATHMUSTEXIST), DWORD(OFN_FILEMUSTEXIST),
                       DWORD(OFN_EXPLORER), DWORD(OFN_NOCHANGEDIR)})
        EXPECT_EQ(ofn.Flags & flag, flag) << std::hex << flag;
}

// Empty texts must become null pointers, which make the system use its own title and starting
// folder; an empty title would not do the same.
TEST(OpenFileRequest, LeavesUnsetTextsToTheSystem) {
    AfxOpenFileRequest request(AfxOpenFileName(), "", "", "", nullptr);
    EXPECT_EQ(request.ofn.lpstrTitle, nullptr);
    EXPECT_EQ(request.ofn.lpstrInitialDir, nullptr);
    EXPECT_EQ(request.ofn.lpstrFilter, nullptr);
    EXPECT_EQ(request.ofn.lpstrDefExt, nullptr);
    EXPECT_EQ(request.ofn.hwndOwner, nullptr);
}

TEST(OpenFileRequest, DropsOptionsItCannotCarryOut) {
    AfxOpenFileName settings;
    settings.Flags = OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    AfxOpenFileRequest request(settings, "", "", "", nullptr);
    // The three options are masked out one by one, so an ordinary flag set along with them has to
    // survive.
    EXPECT_EQ(request.ofn.Flags & (OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE), 0u);
    EXPECT_EQ(request.ofn.Flags & OFN_HIDEREADONLY, DWORD(OFN_HIDEREADONLY));
}

TEST(OpenFileRequest, SuggestedNameStartsTheBuffer) {
    AfxOpenFileRequest request(AfxOpenFileName(), "", "", "game.cdi", nullptr);
    EXPECT_STREQ(request.ofn.lpstrFile, L"game.cdi");
    // Path reads the same buffer the system writes to, so before the dialog has run it gives the
    // suggested name.
    EXPECT_EQ(request.Path(), "game.cdi");
}

TEST(OpenFileRequest, ChosenUnicodePathComesBackAsUtf8) {
    AfxOpenFileRequest request(AfxOpenFileName(), "", "", "", nullptr);
    // What the system writes into the buffer when the user picks a file.
    const std::wstring chosen = L"C:\\\u65E5\u672C\\sp\u00E9l \U0001F3AE.cdi";
    // Copies at most nMaxFile characters, the closing NUL included, just as the system must stay
    // within the buffer.
    lstrcpynW(request.ofn.lpstrFile, chosen.c_str(), int(request.ofn.nMaxFile));
    // The last character before ".cdi" takes two UTF-16 units but has to come out as one sequence
    // of four UTF-8 bytes, not as two separate halves.
    EXPECT_EQ(request.Path(), "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\sp\xC3\xA9l \xF0\x9F\x8E\xAE.cdi");
}

TEST(OpenFileRequest, NameLongerThanTheBufferIsNotSuggested) {
    // Fills the buffer exactly, which leaves no room for the closing NUL. The name is then left
    // out altogether, as a shortened one would point to a different file.
    const std::string name(AfxOpenFileRequest::kPathChars, 'x');
    AfxOpenFileRequest request(AfxOpenFileName(), "", "", name, nullptr);
    EXPECT_STREQ(request.ofn.lpstrFile, L"");
}

}  // namespace
