// Text between the program and the system, and which addresses reach the shell.
#include <gtest/gtest.h>

#include <string>

#include "Win32Backend.h"

namespace {

// Checks the conversions between UTF-8 or Latin-1 bytes and UTF-16, and the rule for which
// addresses may be opened. The pairs in the UTF-8 table are run in both directions; input that
// cannot survive the way back, such as a broken sequence or a character above U+00FF, has tests of
// its own. The address table runs against AfxIsWebAddress, while AfxOpenUrl gets nothing but
// addresses it must refuse, so the tests start no program.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, ConvertsBothWays) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(AfxWideFromUtf8(c.utf8), c.wide);
    EXPECT_EQ(AfxUtf8FromWide(c.wide), c.utf8);
}

// The character outside the basic plane is U+1F3AE: less 0x10000 that leaves 0xF3AE, whose upper
// part gives 0xD83C and whose lower ten bits give 0xDFAE. The case with a null gives its length,
// as the literal alone would end after "a"; the conversion must go by length too.
const Utf8Case kUtf8Cases[] = {
    {"Empty", "", L""},
    {"Ascii", "C:\\images\\game.cdi", L"C:\\images\\game.cdi"},
    {"Umlaut", "\xC3\xBC", std::wstring(1, wchar_t(0xFC))},
    {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", std::wstring{wchar_t(0x65E5), wchar_t(0x672C)}},
    {"OutsideTheBasicPlane", "\xF0\x9F\x8E\xAE", std::wstring{wchar_t(0xD83C), wchar_t(0xDFAE)}},
    {"EmbeddedNul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
};

INSTANTIATE_TEST_SUITE_P(Text, Utf8Table, ::testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, BrokenSequenceBecomesReplacementCharacter) {
    // C3 opens a sequence of two bytes and the text ends there. The "a" before it is kept.
    EXPECT_EQ(AfxWideFromUtf8("a\xC3"), (std::wstring{L'a', wchar_t(0xFFFD)}));
}

TEST(Latin1, EveryByteIsItsOwnCodePoint) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    const std::wstring wide = AfxWideFromLatin1(bytes);
    ASSERT_EQ(wide.size(), 256u);
    // Catches a byte above 127 taken as a negative char: 0xE4 would then become 0xFFE4.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(unsigned(wide[std::size_t(i)]), unsigned(i));
    EXPECT_EQ(AfxLatin1FromWide(wide), bytes);
}

TEST(Latin1, CharactersBeyondBecomeQuestionMarks) {
    // 0xFF is the last character Latin-1 holds and 0x100 the first it does not.
    const std::wstring wide{L'A', wchar_t(0xFF), wchar_t(0x100), wchar_t(0x65E5), L'z'};
    EXPECT_EQ(AfxLatin1FromWide(wide), "A\xFF??z");
}

struct AddressCase {
    const char* name;
    const char* url;
    bool web;
};

class WebAddressTable : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressTable, OnlyWebAddressesPass) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(AfxIsWebAddress(c.url), c.web);
}

const AddressCase kAddressCases[] = {
    {"Https", "https://sega.jp/cgi-bin/dc_soft.cgi?key_id=T-1234N", true},
    {"Http", "http://sega.jp/", true},
    {"SchemeInCapitals", "HTTPS://sega.jp/", true},
    {"PercentEncoded", "https://sega.jp/?key_id=%22T%20X%22", true},
    {"HostOnly", "http://a", true},
    {"NoHost", "https://", false},
    {"EmptyHost", "http:///etc/passwd", false},
    {"QueryWithoutHost", "http://?x", false},
    {"Empty", "", false},
    {"File", "file:///C:/Windows/System32/calc.exe", false},
    {"WindowsPath", "C:\\Windows\\System32\\calc.exe", false},
    {"ProgramName", "calc", false},
    {"ShareName", "\\\\server\\share\\run.exe", false},
    {"Javascript", "javascript:alert(1)", false},
    {"MailTo", "mailto:a@b.c", false},
    {"SchemeNotAtStart", " https://sega.jp/", false},
    {"Space", "https://sega.jp/a b", false},
    {"Quote", "https://sega.jp/\" --arg", false},
    {"Backslash", "https://sega.jp\\x", false},
    {"Newline", "https://sega.jp/\nx", false},
    {"NonAscii", "https://sega.jp/\xC3\xBC", false},
    {"HttpWithoutSlashes", "http:sega.jp", false},
};

INSTANTIATE_TEST_SUITE_P(Shell, WebAddressTable, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenUrl, RefusesWhatIsNoWebAddress) {
    // Refused before the shell is asked: nothing starts, whatever the address names.
    EXPECT_FALSE(AfxOpenUrl("C:\\Windows\\System32\\calc.exe"));
    EXPECT_FALSE(AfxOpenUrl("file:///C:/Windows/System32/calc.exe"));
    EXPECT_FALSE(AfxOpenUrl("calc"));
}

}  // namespace
