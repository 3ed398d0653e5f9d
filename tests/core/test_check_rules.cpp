// The header rules: a sound header gives no finding, and each row breaks one thing and expects
// exactly the one rule that names it.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "Check.h"
#include "MediaId.h"
#include "SectorCheck.h"

namespace {

using Header = std::array<unsigned char, 256>;

// The Media ID is computed from the header's own bytes, so it is filled in last, after PutHeader
// has set the other fields.
Header SoundHeader() {
    Header h{};
    testimage::PutHeader(h.data(), "JUE");
    const std::string id = ExpectedMediaId(h.data(), h.size());
    std::memcpy(h.data() + 0x20, id.data(), 4);
    return h;
}

// Copies just the given bytes, without a terminator or padding, so the rest of a longer field
// keeps its old content. Nothing checks the range: at plus the length must not pass 256.
void Put(Header& h, std::size_t at, const std::string& bytes) {
    std::memcpy(h.data() + at, bytes.data(), bytes.size());
}

// One change to a sound header and the single finding it must cause. The change is bytes written
// at an offset, the area state handed to the check, or both; an empty string leaves the header as
// it is.
struct Row {
    const char* name;
    std::size_t at;
    std::string bytes;
    AreaTextState area;
    const char* rule;
    Severity severity;
    const char* field;
    // Stops the test from computing the Media ID again after the change, which would undo the very
    // damage this row makes.
    bool keepMediaId = false;  // the row breaks the Media ID itself
};

// Many rows touch a field's last byte, so that a check stopping too early would miss it: 0x0F and
// 0x1F end the first two 16-byte fields, and 0x57 is the eighth digit of the date at 0x50. The
// region symbols have fixed places, J at 0x30, U at 0x31 and E at 0x32, so an E at 0x30 is wrong
// although the letter itself is valid.
const Row kRows[] = {
    {"hardware id", 0x0F, "_", AreaTextState::Agrees, rule::kHardwareId, Severity::Error,
     "hardware_id"},
    {"maker id", 0x1F, "Z", AreaTextState::Agrees, rule::kMakerId, Severity::Error, "vendor_id"},
    {"media id", 0x20, "0000", AreaTextState::Agrees, rule::kMediaId, Severity::Warning, "media_id",
     true},
    {"medium", 0x25, "DVDROM", AreaTextState::Agrees, rule::kMediaConfig, Severity::Warning,
     "media_config"},
    {"disc after the set", 0x2B, "2/1", AreaTextState::Agrees, rule::kDiscNumber, Severity::Warning,
     "media_config"},
    {"disc zero", 0x2B, "0/1", AreaTextState::Agrees, rule::kDiscNumber, Severity::Warning,
     "media_config"},
    {"disc without slash", 0x2B, "1-1", AreaTextState::Agrees, rule::kDiscNumber, Severity::Warning,
     "media_config"},
    {"symbol in another's place", 0x30, "E", AreaTextState::Agrees, rule::kRegionSymbol,
     Severity::Warning, "region_j"},
    {"lowercase symbol", 0x31, "u", AreaTextState::Agrees, rule::kRegionSymbol, Severity::Warning,
     "region_u"},
    {"unassigned symbol", 0x35, "X", AreaTextState::Agrees, rule::kRegionSymbol, Severity::Warning,
     "area_symbols"},
    {"no region", 0x30, "   ", AreaTextState::Agrees, rule::kNoRegion, Severity::Warning,
     "regions"},
    {"area texts differ", 0x00, "", AreaTextState::Differs, rule::kAreaText, Severity::Error,
     "area_text"},
    {"area texts absent", 0x00, "", AreaTextState::Absent, rule::kAreaTextAbsent, Severity::Warning,
     "area_text"},
    {"control digit not hex", 0x3A, "g", AreaTextState::Agrees, rule::kPeripheralDigit,
     Severity::Warning, "control_digits"},
    {"expansion digit lowercase", 0x3C, "a", AreaTextState::Agrees, rule::kPeripheralDigit,
     Severity::Warning, "ext_periph_digit"},
    {"video reserved bit", 0x3D, "2", AreaTextState::Agrees, rule::kPeripheralReserved,
     Severity::Warning, "video_digit"},
    {"os reserved bit", 0x3E, "F", AreaTextState::Agrees, rule::kPeripheralReserved,
     Severity::Warning, "os_digit"},
    {"product id lowercase", 0x40, "t-12345N", AreaTextState::Agrees, rule::kProductId,
     Severity::Warning, "product_id"},
    {"product id blank", 0x40, "          ", AreaTextState::Agrees, rule::kProductId,
     Severity::Warning, "product_id"},
    {"product id with a gap", 0x40, "T 12345N", AreaTextState::Agrees, rule::kProductId,
     Severity::Warning, "product_id"},
    {"version without V", 0x4A, "1.000 ", AreaTextState::Agrees, rule::kVersion, Severity::Warning,
     "version"},
    {"version with two digits", 0x4A, "V10.00", AreaTextState::Agrees, rule::kVersion,
     Severity::Warning, "version"},
    {"February 30", 0x50, "19990230", AreaTextState::Agrees, rule::kReleaseDate, Severity::Warning,
     "release_date"},
    {"1900 was not a leap year", 0x50, "19000229", AreaTextState::Agrees, rule::kReleaseDate,
     Severity::Warning, "release_date"},
    {"month 13", 0x50, "19991310", AreaTextState::Agrees, rule::kReleaseDate, Severity::Warning,
     "release_date"},
    {"date cut short", 0x57, " ", AreaTextState::Agrees, rule::kReleaseDate, Severity::Warning,
     "release_date"},
    {"no boot file name", 0x60, std::string(16, ' '), AreaTextState::Agrees, rule::kBootFileName,
     Severity::Error, "first_read_filename"},
    {"boot file name lowercase", 0x60, "1st_read.bin", AreaTextState::Agrees, rule::kBootFileName,
     Severity::Warning, "first_read_filename"},
    {"boot file name with a space", 0x60, "1ST READ.BIN", AreaTextState::Agrees,
     rule::kBootFileName, Severity::Warning, "first_read_filename"},
    {"control byte in the maker's name", 0x75, "\x01", AreaTextState::Agrees, rule::kPrintable,
     Severity::Warning, "manufacturer"},
    {"Latin-1 letter in the title", 0x81, "\xE9", AreaTextState::Agrees, rule::kPrintable,
     Severity::Warning, "title"},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class HeaderRules : public ::testing::TestWithParam<Row> {};

TEST_P(HeaderRules, OneBrokenThingGivesItsOneRule) {
    const Row& row = GetParam();
    Header h = SoundHeader();
    Put(h, row.at, row.bytes);
    // Has to follow the row's change. If the changed bytes enter into the Media ID, the old one
    // would no longer fit, and the row would give a second finding besides its own.
    if (!row.keepMediaId) Put(h, 0x20, ExpectedMediaId(h.data(), h.size()));
    const Findings f = CheckHeaderRules(h, row.area);
    // Zero findings fail here as well as two, so the message tests for an empty list before it
    // reads the first rule.
    ASSERT_EQ(f.size(), 1u) << row.name << ": first is " << (f.empty() ? "" : f[0].rule);
    EXPECT_EQ(f[0].rule, row.rule) << row.name;
    EXPECT_EQ(f[0].severity, row.severity) << row.name;
    EXPECT_EQ(f[0].field, row.field) << row.name;
    EXPECT_FALSE(f[0].expected.empty()) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderRules, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string n;
                             // Replacing characters can make two names equal, and googletest
                             // rejects duplicates, so row names must still differ after it.
                             // "control byte in the maker's name" becomes
                             // control_byte_in_the_maker_s_name.
                             for (const char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(HeaderRulesSound, ASoundHeaderGivesNoFinding) {
    const Header h = SoundHeader();
    EXPECT_TRUE(CheckHeaderRules(h, AreaTextState::Agrees).empty());
    Header leap = h;
    // 2000 is divisible by 400 and so has a February 29, unlike 1900 in the table. The Media ID is
    // not computed again for these three changes, so the test also expects that date, medium and
    // regions do not enter into it.
    Put(leap, 0x50, "20000229");
    // Fills two parts at once: the medium "CD-ROM" at 0x25 and, six bytes on at 0x2B, disc 2 of 3.
    Put(leap, 0x25, "CD-ROM2/3");
    // The two spaces clear J and U, leaving E in its own place at 0x32. One region is enough to
    // satisfy the rule.
    Put(leap, 0x30, "  E");
    EXPECT_TRUE(CheckHeaderRules(leap, AreaTextState::Agrees).empty());
}

TEST(HeaderRulesSound, FindingsShowWhatTheFieldHoldsAndWhatWasExpected) {
    Header h = SoundHeader();
    // Taken before the ID is overwritten, while the header is still sound, to be looked for in the
    // finding's expected text.
    const std::string expected = ExpectedMediaId(h.data(), h.size());
    Put(h, 0x20, "AB\x7F\\");
    const Findings f = CheckHeaderRules(h, AreaTextState::Agrees);
    ASSERT_EQ(f.size(), 1u);
    // The field's four bytes are A, B, 0x7F and a backslash. The unprintable byte is shown as \x7F
    // and the backslash is doubled, so that a real backslash cannot be mistaken for the start of
    // an escape.
    EXPECT_EQ(f[0].found, "AB\\x7F\\\\");
    EXPECT_NE(f[0].expected.find(expected), std::string::npos) << f[0].expected;
    // A wrong Media ID is a warning, and HasError counts only findings of severity Error.
    EXPECT_FALSE(HasError(f));
    EXPECT_STREQ(SeverityName(Severity::Error), "error");
    EXPECT_STREQ(SeverityName(Severity::Warning), "warning");
}

TEST(HeaderRulesSound, SeveralBrokenThingsGiveSeveralFindings) {
    Header h = SoundHeader();
    // 16 characters, exactly the hardware ID field, so the maker ID after it is left untouched.
    Put(h, 0x00, "SEGA SEGAKATANA_");
    Put(h, 0x60, std::string(16, ' '));
    const Findings f = CheckHeaderRules(h, AreaTextState::Differs);
    // One finding each for the hardware ID, the blank boot file name and the area texts, so the
    // check goes on after the first error. The hardware ID, first in the header, is also reported
    // first.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(HasError(f));
    EXPECT_EQ(f[0].rule, rule::kHardwareId);
}

}  // namespace
