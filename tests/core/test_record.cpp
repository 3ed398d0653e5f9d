// The header record: one family of getters and setters over the field table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "BootHeader.h"

namespace {

using Bytes = std::array<unsigned char, CBootHeader::kHeaderSize>;
using Getter = std::string (CBootHeader::*)() const;
using Setter = void (CBootHeader::*)(std::string);

// The layout, written out on its own so that a slip in the store's table shows.
struct FieldRow {
    const char* name;
    Getter get;
    Setter set;  // null: the field is shown only
    std::size_t offset;
    std::size_t length;
};

const FieldRow kRows[] = {
    {"HardwareId", &CBootHeader::GetHardwareId, nullptr, 0x00, 16},
    {"VendorId", &CBootHeader::GetVendorId, nullptr, 0x10, 16},
    {"MediaId", &CBootHeader::GetMediaId, &CBootHeader::SetMediaId, 0x20, 4},
    {"MediaConfig", &CBootHeader::GetMediaConfig, &CBootHeader::SetMediaConfig, 0x25, 9},
    {"RegionJ", &CBootHeader::GetRegionJ, &CBootHeader::SetRegionJ, 0x30, 1},
    {"RegionU", &CBootHeader::GetRegionU, &CBootHeader::SetRegionU, 0x31, 1},
    {"RegionE", &CBootHeader::GetRegionE, &CBootHeader::SetRegionE, 0x32, 1},
    {"ControlDigits", &CBootHeader::GetControlDigits, &CBootHeader::SetControlDigits, 0x38, 4},
    {"ExtPeriphDigit", &CBootHeader::GetExtPeriphDigit, &CBootHeader::SetExtPeriphDigit, 0x3C, 1},
    {"VideoDigit", &CBootHeader::GetVideoDigit, &CBootHeader::SetVideoDigit, 0x3D, 1},
    {"OsDigit", &CBootHeader::GetOsDigit, &CBootHeader::SetOsDigit, 0x3E, 1},
    {"ProductId", &CBootHeader::GetProductId, &CBootHeader::SetProductId, 0x40, 10},
    {"Version", &CBootHeader::GetVersion, &CBootHeader::SetVersion, 0x4A, 6},
    {"ReleaseDate", &CBootHeader::GetReleaseDate, &CBootHeader::SetReleaseDate, 0x50, 8},
    {"FirstReadFilename", &CBootHeader::GetFirstReadFilename, &CBootHeader::SetFirstReadFilename,
     0x60, 16},
    {"Manufacturer", &CBootHeader::GetManufacturer, &CBootHeader::SetManufacturer, 0x70, 16},
    {"Title", &CBootHeader::GetTitle, &CBootHeader::SetTitle, 0x80, 127},
};

// Every byte non-zero and different from its neighbours, the high half included.
Bytes Canaries() {
    Bytes b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(1 + (i * 7 + 0x80) % 255);
    return b;
}

std::string Slice(const Bytes& b, std::size_t offset, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(b.data()) + offset, n);
}

std::vector<FieldRow> SettableRows() {
    std::vector<FieldRow> rows;
    for (const FieldRow& r : kRows)
        if (r.set) rows.push_back(r);
    return rows;
}

class FieldTest : public ::testing::TestWithParam<FieldRow> {};
class SettableFieldTest : public ::testing::TestWithParam<FieldRow> {};

TEST_P(FieldTest, FullFieldGivesExactlyItsBytesAndNothingOfItsNeighbours) {
    const FieldRow& r = GetParam();
    CBootHeader h;
    h.SetHeaderBytes(Canaries());
    EXPECT_EQ((h.*r.get)(), Slice(Canaries(), r.offset, r.length));
}

TEST_P(FieldTest, GetterStopsAtTheFirstZeroByte) {
    const FieldRow& r = GetParam();
    Bytes b = Canaries();
    b[r.offset] = 0;
    CBootHeader h;
    h.SetHeaderBytes(b);
    EXPECT_EQ((h.*r.get)(), "");
    if (r.length >= 3) {
        b = Canaries();
        b[r.offset + 2] = 0;
        h.SetHeaderBytes(b);
        EXPECT_EQ((h.*r.get)(), Slice(b, r.offset, 2));
    }
}

TEST_P(SettableFieldTest, LongTextStoresItsFirstBytesAndTouchesNoOtherByte) {
    const FieldRow& r = GetParam();
    std::string text;
    for (std::size_t i = 0; i < r.length + 5; ++i) text.push_back(char('a' + i % 26));
    CBootHeader h;
    h.SetHeaderBytes(Canaries());
    (h.*r.set)(text);
    Bytes want = Canaries();
    for (std::size_t i = 0; i < r.length; ++i) want[r.offset + i] = static_cast<unsigned char>(text[i]);
    EXPECT_EQ(h.HeaderBytes(), want);
    EXPECT_EQ((h.*r.get)(), text.substr(0, r.length));
}

// Real headers pad every field with spaces; a short text must not leave zero bytes behind.
TEST_P(SettableFieldTest, ShortTextIsPaddedWithSpacesToTheEndOfTheField) {
    const FieldRow& r = GetParam();
    for (const char* literal : {"", "Q", "XYZ"}) {
        const std::string text = literal;
        if (text.size() > r.length) continue;
        CBootHeader h;
        h.SetHeaderBytes(Canaries());
        (h.*r.set)(text);
        Bytes want = Canaries();
        for (std::size_t i = 0; i < r.length; ++i)
            want[r.offset + i] = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        EXPECT_EQ(h.HeaderBytes(), want) << "text \"" << text << "\"";
        // The getter gives the stored bytes, padding and all.
        EXPECT_EQ((h.*r.get)(), text + std::string(r.length - text.size(), ' '));
    }
}

// Setting the text a field already shows changes no byte of it: not its zero padding, not
// the bytes after its first zero byte.
TEST_P(SettableFieldTest, TheTextItShowsKeepsEveryByte) {
    const FieldRow& r = GetParam();
    Bytes b = Canaries();
    if (r.length >= 3) b[r.offset + 2] = 0;
    CBootHeader h;
    h.SetHeaderBytes(b);
    const std::string shown = (h.*r.get)();
    (h.*r.set)(shown);
    EXPECT_EQ(h.HeaderBytes(), b);
    (h.*r.set)(shown + std::string("\0XY", 3));  // the same text up to its zero byte
    EXPECT_EQ(h.HeaderBytes(), b);
    if (r.length >= 3) {
        (h.*r.set)(shown + "!");  // one more byte: a change, written whole and padded
        Bytes want = b;
        want[r.offset + 2] = '!';
        for (std::size_t i = 3; i < r.length; ++i) want[r.offset + i] = ' ';
        EXPECT_EQ(h.HeaderBytes(), want);
    }
}

TEST_P(SettableFieldTest, HighBytesRoundTripUnchanged) {
    const FieldRow& r = GetParam();
    std::string text;
    for (std::size_t i = 0; i < r.length; ++i) text.push_back(static_cast<char>(0xFF - i));
    CBootHeader h;
    (h.*r.set)(text);
    EXPECT_EQ((h.*r.get)(), text);
}

INSTANTIATE_TEST_SUITE_P(Layout, FieldTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FieldRow>& i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(Layout, SettableFieldTest, ::testing::ValuesIn(SettableRows()),
                         [](const ::testing::TestParamInfo<FieldRow>& i) { return i.param.name; });

TEST(BootHeaderRecord, NewRecordIsEmptyAndHasNothingToWrite) {
    CBootHeader h;
    for (const FieldRow& r : kRows) EXPECT_EQ((h.*r.get)(), "") << r.name;
    EXPECT_EQ(h.HeaderBytes(), Bytes{});
    EXPECT_FALSE(h.IsLocated());
    EXPECT_FALSE(h.IsOpen());
    EXPECT_EQ(h.WriteBack(), WriteOutcome::NothingToWrite);
}

TEST(BootHeaderRecord, ShownOnlyFieldsCannotBeSet) {
    CBootHeader h;
    h.SetHeaderBytes(Canaries());
    h.SetField(HeaderField::HardwareId, "XXXXXXXXXXXXXXXXXXXX");
    h.SetField(HeaderField::VendorId, "");
    EXPECT_EQ(h.HeaderBytes(), Canaries());
}

TEST(BootHeaderRecord, TextStopsAtAnEmbeddedZeroAndTheRestIsSpaces) {
    CBootHeader h;
    h.SetHeaderBytes(Canaries());
    h.SetProductId(std::string("AB\0CDEFGHIJ", 11));
    Bytes want = Canaries();
    for (std::size_t i = 0; i < 10; ++i) want[0x40 + i] = "AB        "[i];
    EXPECT_EQ(h.HeaderBytes(), want);
    EXPECT_EQ(h.GetProductId(), "AB        ");
}

// A field that holds bytes after its first zero byte shows only the text before it, and
// keeps the rest until a setter writes that field.
TEST(BootHeaderRecord, BytesAfterAZeroStayUntilTheFieldIsSet) {
    Bytes b = Canaries();
    const char title[] = "AB\0CD";
    std::copy(title, title + 5, b.begin() + 0x80);
    CBootHeader h;
    h.SetHeaderBytes(b);
    EXPECT_EQ(h.GetTitle(), "AB");
    h.SetProductId("T-1");
    h.SetVersion("V1.000");
    for (std::size_t i = 0x80; i < 0x100; ++i) EXPECT_EQ(h.HeaderBytes()[i], b[i]) << "byte " << i;
}

// Byte 0xFF is the 128th title byte: no getter shows it and no setter changes it.
TEST(BootHeaderRecord, LastTitleByteIsNeverShownNorChanged) {
    Bytes b{};
    for (std::size_t i = 0x80; i < 0x100; ++i) b[i] = 'T';
    b[0xFF] = 0xA5;
    CBootHeader h;
    h.SetHeaderBytes(b);
    EXPECT_EQ(h.GetTitle(), std::string(127, 'T'));
    h.SetTitle(std::string(300, 'n'));
    EXPECT_EQ(h.HeaderBytes()[0xFF], 0xA5);
    EXPECT_EQ(h.HeaderBytes()[0xFE], 'n');
    h.SetTitle("");
    EXPECT_EQ(h.HeaderBytes()[0xFF], 0xA5);
    EXPECT_EQ(h.HeaderBytes()[0xFE], ' ');
    // Padding stops before the 128th byte even when it is zero.
    b[0xFF] = 0;
    h.SetHeaderBytes(b);
    h.SetTitle("SHORT");
    EXPECT_EQ(h.HeaderBytes()[0xFE], ' ');
    EXPECT_EQ(h.HeaderBytes()[0xFF], 0);
}

// Bytes that belong to no settable field keep what was read, whatever is set.
TEST(BootHeaderRecord, SettingEveryFieldLeavesUnusedBytesAlone) {
    CBootHeader h;
    h.SetHeaderBytes(Canaries());
    for (const FieldRow& r : kRows)
        if (r.set) (h.*r.set)(std::string(200, 'w'));
    const Bytes& got = h.HeaderBytes();
    const std::pair<std::size_t, std::size_t> untouched[] = {
        {0x00, 0x20}, {0x24, 0x25}, {0x2E, 0x30}, {0x33, 0x38}, {0x3F, 0x40}, {0x58, 0x60}, {0xFF, 0x100}};
    std::size_t kept = 0;
    for (const auto& [from, to] : untouched)
        for (std::size_t i = from; i < to; ++i, ++kept) EXPECT_EQ(got[i], Canaries()[i]) << "byte " << i;
    EXPECT_EQ(std::ptrdiff_t(256 - kept), std::count(got.begin(), got.end(), 'w'));
}

TEST(BootHeaderRecord, DecodingFlagsLeavesTheHeaderBytesAlone) {
    CBootHeader h;
    h.SetHeaderBytes(Canaries());
    h.DecodeControlDigits("FFFF");
    h.DecodeExtPeriphDigit("F");
    h.DecodeControlDigits("0");
    EXPECT_EQ(h.HeaderBytes(), Canaries());
}

}  // namespace
