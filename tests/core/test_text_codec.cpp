// The one conversion between the header's Latin-1 bytes and the UTF-8 of everything else: strict
// where text is stored, lossy where it is only shown.
#include <gtest/gtest.h>

#include <string>

#include "TextCodec.h"

namespace {

// The status decides which fields count: latin1 only for Ok, codePoint only for OutsideLatin1,
// position for both kinds of failure. The shown text is compared in each case, so it must always
// be filled in.
struct Utf8Case {
    const char* name;
    std::string utf8;
    Latin1Result::Status status;
    std::string latin1;       // when Ok
    std::uint32_t codePoint;  // when OutsideLatin1
    std::size_t position;     // of the first problem
    std::string shown;        // what the display variant gives
};
// GoogleTest finds this by overload when it prints a parameter; the name reads better than a dump
// of the struct's bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8ToLatin1Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToLatin1Table, ConvertsOrSaysWhy) {
    const Utf8Case& c = GetParam();
    const Latin1Result r = Utf8ToLatin1(c.utf8);
    EXPECT_EQ(r.status, c.status);
    if (c.status == Latin1Result::Status::Ok) {
        EXPECT_EQ(r.bytes, c.latin1);
    }
    if (c.status == Latin1Result::Status::OutsideLatin1) {
        EXPECT_EQ(r.codePoint, c.codePoint);
    }
    if (c.status != Latin1Result::Status::Ok) {
        EXPECT_EQ(r.position, c.position);
    }
    EXPECT_EQ(Utf8ToLatin1ForDisplay(c.utf8), c.shown);
}

using S = Latin1Result::Status;
// For "ab\xC4\x80" the two bytes decode to 0x100, one past Latin-1; the position is 2, counted in
// bytes, and the display text has one ? for the whole character. The InvalidUtf8 rows expect the
// display text to be the input unchanged. In new rows, a hex escape takes in any hex digits that
// follow it, so the next character must not be 0-9 or a-f. Row names become test names and must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    TextCodec, Utf8ToLatin1Table,
    ::testing::Values(
        Utf8Case{"Empty", "", S::Ok, "", 0, 0, ""},
        Utf8Case{"Ascii", "SEGA 1/1", S::Ok, "SEGA 1/1", 0, 0, "SEGA 1/1"},
        Utf8Case{"TwoByteLowest", "\xC2\x80", S::Ok, "\x80", 0, 0, "\x80"},
        Utf8Case{"TwoByteHighestLatin1", "a\xC3\xBFz", S::Ok, "a\xFFz", 0, 0, "a\xFFz"},
        Utf8Case{"FirstOutside", "ab\xC4\x80", S::OutsideLatin1, "", 0x100, 2, "ab?"},
        Utf8Case{"ThreeByte", "\xE2\x82\xAC", S::OutsideLatin1, "", 0x20AC, 0, "?"},
        Utf8Case{"EachOutsideCharacterOnce", "\xE6\x97\xA5\xF0\x9F\x8E\xAEx", S::OutsideLatin1, "",
                 0x65E5, 0, "??x"},
        Utf8Case{"FourByteHighest", "\xF4\x8F\xBF\xBF", S::OutsideLatin1, "", 0x10FFFF, 0, "?"},
        Utf8Case{"PastUnicode", "\xF4\x90\x80\x80", S::InvalidUtf8, "", 0, 0, "\xF4\x90\x80\x80"},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", S::InvalidUtf8, "", 0, 0, "\xF5\x80\x80\x80"},
        Utf8Case{"OverlongSlash", "\xC0\xAF", S::InvalidUtf8, "", 0, 0, "\xC0\xAF"},
        Utf8Case{"OverlongC1", "\xC1\xBF", S::InvalidUtf8, "", 0, 0, "\xC1\xBF"},
        Utf8Case{"OverlongThree", "\xE0\x80\xAF", S::InvalidUtf8, "", 0, 0, "\xE0\x80\xAF"},
        Utf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", S::InvalidUtf8, "", 0, 0, "\xF0\x8F\xBF\xBF"},
        Utf8Case{"Surrogate", "\xED\xB0\x80", S::InvalidUtf8, "", 0, 0, "\xED\xB0\x80"},
        Utf8Case{"SurrogatePairSpelledOut", "\xED\xA0\xBC\xED\xBE\xAE", S::InvalidUtf8, "", 0, 0,
                 "\xED\xA0\xBC\xED\xBE\xAE"},
        Utf8Case{"LoneContinuation", "ok\x80", S::InvalidUtf8, "", 0, 2, "ok\x80"},
        Utf8Case{"CutAtEnd", "x\xC3", S::InvalidUtf8, "", 0, 1, "x\xC3"},
        Utf8Case{"CutBeforeAscii", "\xE2\x82z", S::InvalidUtf8, "", 0, 0, "\xE2\x82z"},
        Utf8Case{"Latin1ByteAsIs", "CAF\xC9", S::InvalidUtf8, "", 0, 3, "CAF\xC9"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

TEST(Latin1, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = Latin1ToUtf8(all);
    // Bytes 0 to 127 stay single and the other 128 take two each: 128 + 256 = 384. The zero byte
    // is among them, so it must not end the text.
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    const Latin1Result back = Utf8ToLatin1(utf8);
    ASSERT_EQ(back.status, Latin1Result::Status::Ok);
    EXPECT_EQ(back.bytes, all);
}

TEST(Latin1, HighBytesBecomeTwoByteSequences) {
    // 0xC9 splits into its top two bits, 3, and its low six, 0x09: 0xC0 + 3 = 0xC3 and 0x80 + 0x09
    // = 0x89.
    EXPECT_EQ(Latin1ToUtf8("\xC9"), "\xC3\x89");
    EXPECT_EQ(Latin1ToUtf8("\x80\xFF"), "\xC2\x80\xC3\xBF");
}

}  // namespace
