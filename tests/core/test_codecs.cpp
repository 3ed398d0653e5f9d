// Peripheral digits and region symbols to flags and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "BootHeader.h"
#include "Peripherals.h"

namespace {

using Flags16 = std::array<std::uint8_t, 16>;
using Flags4 = std::array<std::uint8_t, 4>;

// Indexes count flags from the left of the digit string: 0 is the 8 of the first digit and 15 the
// 1 of the last, so {0, 1, 2} stands for "E000". They must lie in 0 to 15, because operator[] on
// the array checks nothing.
Flags16 FlagsOn(std::initializer_list<int> on) {
    Flags16 f{};
    for (int i : on) f[std::size_t(i)] = 1;
    return f;
}

// The decoded flags stay in h, so passing the same object twice shows whether the second decode
// clears what the first one set.
Flags16 Decode16(CBootHeader& h, const char* digits) {
    h.DecodeControlDigits(digits);
    Flags16 f{};
    h.GetControlFlags(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11],
                      f[12], f[13], f[14], f[15]);
    return f;
}

// The one-digit counterpart of Decode16: f[0] is the 8 of the digit and f[3] its 1.
Flags4 Decode4(CBootHeader& h, const char* digit) {
    h.DecodeExtPeriphDigit(digit);
    Flags4 f{};
    h.GetExtPeriphFlags(f[0], f[1], f[2], f[3]);
    return f;
}

TEST(HexDigits, ValueOfEachCharacterClass) {
    // The invalid rows sit on the edges of the valid ranges: '/' and ':' enclose the digits, '@'
    // and 'G' the capitals, '`' and 'g' the small letters. 0xC1 and 0xE1 are 'A' and 'a' with the
    // top bit set and must not pass for them; where char is signed, they arrive as negative
    // values.
    const struct {
        unsigned char c;
        int value;
    } rows[] = {{'0', 0},  {'1', 1},  {'9', 9},  {'A', 10}, {'B', 11}, {'F', 15},
                {'a', 10}, {'c', 12}, {'f', 15}, {'g', 0},  {'G', 0},  {'Z', 0},
                {' ', 0},  {0, 0},    {'/', 0},  {':', 0},  {'@', 0},  {'`', 0},
                {0x80, 0}, {0xB0, 0}, {0xC1, 0}, {0xC6, 0}, {0xE1, 0}, {0xFF, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(CBootHeader::HexDigitValue(static_cast<char>(r.c)), r.value) << "byte " << int(r.c);
}

TEST(HexDigits, OnlyDigitsAndLettersAFInEitherCaseHaveAValue) {
    // Trying all 256 byte values catches a stray one that the table above doesn't list. '0' has
    // the value 0 and isn't counted, which leaves 9 + 6 + 6.
    int nonZero = 0;
    for (int b = 0; b < 256; ++b)
        if (CBootHeader::HexDigitValue(static_cast<char>(b)) != 0) ++nonZero;
    EXPECT_EQ(nonZero, 21);  // '1'-'9', 'A'-'F' and 'a'-'f'
}

TEST(HexDigits, CharacterOfEachValue) {
    const std::string digits = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(CBootHeader::HexDigitChar(std::uint8_t(v)), digits[std::size_t(v)]) << v;
        EXPECT_EQ(CBootHeader::HexDigitValue(digits[std::size_t(v)]), v);
    }
    // Values above 15 give '0', not the digit of their low four bits: masking would turn 0x1A and
    // 0x8A into 'A'.
    for (int v : {16, 0x1A, 0x80, 0x8A, 0xF0, 0xFF})
        EXPECT_EQ(CBootHeader::HexDigitChar(std::uint8_t(v)), '0') << v;
}

TEST(ControlDigits, DecodeTable) {
    // A digit covers four flags, its 8 first. In "0a5f" the a (8 + 2) sets flags 4 and 6, the 5 (4
    // + 1) sets 9 and 11, and the f sets 12 to 15. An invalid character counts as 0 but keeps its
    // place, so the 4 in "12G4" still means flag 13.
    const struct {
        const char* digits;
        Flags16 want;
    } rows[] = {
        {"8000", FlagsOn({0})},
        {"0001", FlagsOn({15})},
        {"E000", FlagsOn({0, 1, 2})},
        {"FFFF", FlagsOn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        {"0000", FlagsOn({})},
        {"e000", FlagsOn({0, 1, 2})},  // as generators write it
        {"0a5f", FlagsOn({4, 6, 9, 11, 12, 13, 14, 15})},
        {"    ", FlagsOn({})},
        {"12G4", FlagsOn({3, 6, 13})},
        {"0A50", FlagsOn({4, 6, 9, 11})},
        {"8", FlagsOn({0})},   // missing digits count as 0
        {"", FlagsOn({})},
    };
    for (const auto& r : rows) {
        CBootHeader h;
        Decode16(h, "FFFF");  // every flag is rewritten, not only the set ones
        EXPECT_EQ(Decode16(h, r.digits), r.want) << r.digits;
    }
}

TEST(ControlDigits, EncodeTable) {
    // Flags 0 and 2 make 8 + 2 = A, 5 and 7 make 5, 8 and 11 make 9, 13 and 14 make 6: "A596".
    const struct {
        Flags16 flags;
        const char* want;
    } rows[] = {
        {FlagsOn({}), "0000"},
        {FlagsOn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), "FFFF"},
        {FlagsOn({2}), "2000"},
        {FlagsOn({15}), "0001"},
        {FlagsOn({3, 4, 9, 14}), "1842"},
        {FlagsOn({0, 2, 5, 7, 8, 11, 13, 14}), "A596"},
    };
    for (const auto& r : rows) {
        CBootHeader h;
        const Flags16& f = r.flags;
        // The call with sixteen arguments and the one with an array must agree on the same flags.
        EXPECT_EQ(h.EncodeControlDigits(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9],
                                        f[10], f[11], f[12], f[13], f[14], f[15]),
                  r.want);
        EXPECT_EQ(CBootHeader::EncodeControlDigits(f), r.want);
    }
}

TEST(ControlDigits, EncodeDoesNotTouchTheDecodedFlags) {
    CBootHeader h;
    // "8421" sets one flag per digit, 0, 5, 10 and 15, a pattern that the all-on set encoded next
    // would visibly overwrite.
    Decode16(h, "8421");
    h.EncodeControlDigits(FlagsOn({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    Flags16 f{};
    h.GetControlFlags(f);
    EXPECT_EQ(f, FlagsOn({0, 5, 10, 15}));
}

TEST(ControlDigits, EveryFlagSetRoundTrips) {
    CBootHeader h;
    for (unsigned bits = 0; bits < 0x10000; ++bits) {
        Flags16 f{};
        // Bit 15 goes to flag 0, so the digits spell bits in hex: 0x8001 sets flags 0 and 15 and
        // encodes as "8001".
        for (std::size_t i = 0; i < 16; ++i) f[i] = (bits >> (15 - i)) & 1;
        const std::string digits = CBootHeader::EncodeControlDigits(f);
        ASSERT_EQ(digits.size(), 4u);
        // ASSERT ends the test at the first mismatch instead of reporting up to 65536 of them.
        // Since h is reused, flags left over from the previous set would show here too.
        ASSERT_EQ(Decode16(h, digits.c_str()), f) << digits;
    }
}

TEST(ControlDigits, DigitsComeBackInCapitals) {
    // The flags survive a round trip but the text may not: small letters become capitals, invalid
    // characters become 0, and short input is filled with zeros on the right, so "9" comes back as
    // "9000".
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"0A5F", "0A5F"}, {"FEDC", "FEDC"}, {"0a5f", "0A5F"}, {"e000", "E000"},
                {"12G4", "1204"}, {"E 0Z", "E000"}, {"9", "9000"},    {"", "0000"}};
    for (const auto& r : rows) {
        CBootHeader h;
        Decode16(h, r.in);
        Flags16 f{};
        h.GetControlFlags(f);
        EXPECT_EQ(CBootHeader::EncodeControlDigits(f), r.out) << r.in;
    }
}

TEST(ExtPeriphDigit, DecodeEncodeTable) {
    const struct {
        const char* digit;
        Flags4 want;
        const char* back;
    } rows[] = {{"F", {1, 1, 1, 1}, "F"}, {"8", {1, 0, 0, 0}, "8"}, {"1", {0, 0, 0, 1}, "1"},
                {"6", {0, 1, 1, 0}, "6"}, {"", {0, 0, 0, 0}, "0"},  {"f", {1, 1, 1, 1}, "F"},
                {"c", {1, 1, 0, 0}, "C"}, {"X", {0, 0, 0, 0}, "0"}};
    for (const auto& r : rows) {
        CBootHeader h;
        // Starts with all four flags on, so a row with zeros passes only if decoding clears them.
        Decode4(h, "F");
        EXPECT_EQ(Decode4(h, r.digit), r.want) << r.digit;
        const Flags4& f = r.want;
        EXPECT_EQ(h.EncodeExtPeriphDigit(f[0], f[1], f[2], f[3]), r.back);
        EXPECT_EQ(CBootHeader::EncodeExtPeriphDigit(f), r.back);
    }
}

// Names follow the format: mouse 8, keyboard 4, gun 2 in the first control digit.
TEST(PeripheralNames, EachNameStandsForItsBit) {
    const struct {
        const char* key;
        const char* controlDigits;  // digits with only that peripheral on
        const char* extDigit;
    } rows[] = {{"mouse", "8000", "0"},       {"keyboard", "4000", "0"},
                {"gun", "2000", "0"},         {"analog_y2", "1000", "0"},
                {"analog_x2", "0800", "0"},   {"analog_y1", "0400", "0"},
                {"analog_x1", "0200", "0"},   {"analog_l", "0100", "0"},
                {"analog_r", "0080", "0"},    {"exp_dpad", "0040", "0"},
                {"z", "0020", "0"},           {"y", "0010", "0"},
                {"x", "0008", "0"},           {"d", "0004", "0"},
                {"c", "0002", "0"},
                {"start_a_b_dpad", "0001", "0"}, {"mem_card", "0000", "8"},
                {"mic", "0000", "4"},         {"puru_puru", "0000", "2"},
                {"other", "0000", "1"}};
    for (const auto& r : rows) {
        const PeripheralInfo* info = nullptr;
        // A key that isn't in the table leaves info null, and the ASSERT then ends the test before
        // info is used.
        for (const auto& p : kPeripherals)
            if (std::string(p.key) == r.key) info = &p;
        ASSERT_NE(info, nullptr) << r.key;
        CBootHeader h;
        Flags16 c = Decode16(h, r.controlDigits);
        Flags4 e = Decode4(h, r.extDigit);
        // An index counts within its own group, so the group decides which array it applies to.
        const bool on = info->group == PeripheralGroup::Control ? c[info->index] == 1
                                                                : e[info->index] == 1;
        EXPECT_TRUE(on) << r.key;
        // Together with the check above, a total of one proves that no other flag in either group
        // is on.
        EXPECT_EQ(std::count(c.begin(), c.end(), 1) + std::count(e.begin(), e.end(), 1), 1) << r.key;
    }
}

TEST(PeripheralNames, AreUniqueAndCoverEveryFlag) {
    std::set<std::string> keys;
    int control = 0, ext = 0, single = 0;
    for (const auto& p : kPeripherals) {
        EXPECT_TRUE(keys.insert(p.key).second) << p.key;
        // Collects the indexes as bits. A full mask means that no flag of the group lacks a name:
        // 0xFFFF needs indexes 0 to 15, and 0xF needs 0 to 3.
        if (p.group == PeripheralGroup::Control) control |= 1 << p.index;
        else if (p.group == PeripheralGroup::ExtPeriph) ext |= 1 << p.index;
        else ++single;
    }
    EXPECT_EQ(control, 0xFFFF);
    EXPECT_EQ(ext, 0xF);
    EXPECT_EQ(single, 2);
}

TEST(SingleFlags, VideoAndOsDigits) {
    // The two digits have opposite senses. Video is on for "1" alone, while OS is off for "1"
    // alone, so empty or unexpected text reads as video off and OS on.
    const struct {
        std::string digit;
        bool vga;
        bool os;
    } rows[] = {{"1", true, false}, {"0", false, true}, {"2", false, true}, {"3", false, true},
                {"", false, true},  {" ", false, true}, {"a", false, true}, {"f", false, true}};
    for (const auto& r : rows) {
        EXPECT_EQ(VideoFlagOn(r.digit), r.vga) << "\"" << r.digit << "\"";
        EXPECT_EQ(OsFlagOn(r.digit), r.os) << "\"" << r.digit << "\"";
    }
    EXPECT_EQ(VideoDigitFor(true), "1");
    EXPECT_EQ(VideoDigitFor(false), "0");
    EXPECT_EQ(OsDigitFor(true), "0");
    EXPECT_EQ(OsDigitFor(false), "1");
    for (bool on : {false, true}) {
        EXPECT_EQ(VideoFlagOn(VideoDigitFor(on)), on);
        EXPECT_EQ(OsFlagOn(OsDigitFor(on)), on);
    }
}

// A region reads as on only with its own capital letter at its own place.
TEST(Regions, ReadFromTheHeaderAndWrittenBack) {
    const struct {
        const char* bytes;  // header bytes 0x30-0x32
        bool j, u, e;
        const char* written;
    } rows[] = {{"JUE", true, true, true, "JUE"},     {"   ", false, false, false, "   "},
                {"jue", false, false, false, "   "},  {"UEJ", false, false, false, "   "},
                {"J E", true, false, true, "J E"},    {"\0U\0", false, true, false, " U "}};
    for (const auto& r : rows) {
        std::array<unsigned char, 256> bytes{};
        // Copies by index because the last row holds NUL bytes, at which a string copy would stop.
        // Those NULs read as off and are written back as spaces.
        for (int i = 0; i < 3; ++i) bytes[0x30 + i] = static_cast<unsigned char>(r.bytes[i]);
        CBootHeader h;
        h.SetHeaderBytes(bytes);
        // The flags must be read before the setters below overwrite the same header bytes.
        const bool on[3] = {RegionFlagOn(h.GetRegionJ(), kRegionSymbols[0]),
                            RegionFlagOn(h.GetRegionU(), kRegionSymbols[1]),
                            RegionFlagOn(h.GetRegionE(), kRegionSymbols[2])};
        EXPECT_EQ(on[0], r.j) << r.bytes;
        EXPECT_EQ(on[1], r.u) << r.bytes;
        EXPECT_EQ(on[2], r.e) << r.bytes;
        h.SetRegionJ(RegionTextFor(on[0], kRegionSymbols[0]));
        h.SetRegionU(RegionTextFor(on[1], kRegionSymbols[1]));
        h.SetRegionE(RegionTextFor(on[2], kRegionSymbols[2]));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.HeaderBytes().data()) + 0x30, 3),
                  r.written);
    }
}

}  // namespace
