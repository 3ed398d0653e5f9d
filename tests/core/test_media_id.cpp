// The expected Media ID: CRC-16 (0x1021, start 0xFFFF) of header bytes 0x40-0x4F as 4 capital
// hex digits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "BootHeader.h"
#include "MediaId.h"
#include "SectorCheck.h"

namespace {

// Hex digit value by explicit ranges; capitals only, since that is what must be written.
int CapitalHexValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

TEST(MediaIdCrc, PublishedCheckValue) {
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(MediaIdCrc(digits, 9), 0x29B1);  // catalogued check value of this CRC-16
    EXPECT_EQ(MediaIdCrc(digits, 0), 0xFFFF);
}

// A CRC without final XOR leaves no remainder over the data followed by its value, high byte
// first: that checks the digits' order and value without recomputing them here.
TEST(MediaIdExpected, DigitsCarryTheCrcOfProductAndVersion) {
    struct Row {
        const char* name;
        const char* bytes16;  // header 0x40-0x4F
    };
    const Row rows[] = {
        {"typical", "T-12345N  V1.000"},
        {"spaces", "                "},
        {"mk_product", "MK-51000  V1.002"},
        {"high_bytes", "\xFF\xFE\x80\x7F T-1  V9.999"},
    };
    for (const auto& row : rows) {
        std::array<unsigned char, 256> header{};
        std::memcpy(header.data() + 0x40, row.bytes16, 16);
        const std::string id = ExpectedMediaId(header.data(), header.size());
        ASSERT_EQ(id.size(), 4u) << row.name;
        unsigned value = 0;
        for (char c : id) {
            const int v = CapitalHexValue(c);
            ASSERT_GE(v, 0) << row.name << " not a capital hex digit: " << id;
            value = value << 4 | unsigned(v);
        }
        std::array<unsigned char, 18> check{};
        std::memcpy(check.data(), header.data() + 0x40, 16);
        check[16] = static_cast<unsigned char>(value >> 8);
        check[17] = static_cast<unsigned char>(value & 0xFF);
        EXPECT_EQ(MediaIdCrc(check.data(), check.size()), 0) << row.name << " " << id;
    }
}

TEST(MediaIdExpected, OnlyBytes40To4FCount) {
    std::array<unsigned char, 256> header{};
    std::memcpy(header.data() + 0x40, "T-12345N  V1.000", 16);
    const std::string base = ExpectedMediaId(header.data(), header.size());
    struct Row {
        std::size_t at;
        bool counts;
    };
    const Row rows[] = {{0x20, false}, {0x3F, false}, {0x40, true}, {0x4A, true},
                        {0x4F, true},  {0x50, false}, {0xFF, false}};
    for (const auto& row : rows) {
        auto changed = header;
        changed[row.at] ^= 0x01;
        EXPECT_EQ(ExpectedMediaId(changed.data(), changed.size()) != base, row.counts)
            << "byte " << row.at;
    }
    EXPECT_EQ(ExpectedMediaId(header.data(), 0x4F), "");  // too short to hold the version
}

// The header store: the expected ID follows the copy's edits, and writing it is a plain set.
TEST(MediaIdExpected, HeaderStoreFollowsTheCopyAndFixWritesIt) {
    std::mt19937 rng(3);
    testimage::Recipe r;
    r.layout = SectorLayout::Mode1_2352;
    r.area = false;
    const testimage::Image img = testimage::Build(r, rng);
    testimage::TempFile file(img.bytes);
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
    const std::string before = header.ExpectedMediaId();
    EXPECT_EQ(before, ExpectedMediaId(img.bytes.data() + img.headerOffset, 256));
    header.SetVersion("V1.001");
    const std::string after = header.ExpectedMediaId();
    EXPECT_NE(after, before);

    header.SetMediaId(header.ExpectedMediaId());
    ASSERT_EQ(header.WriteBack(), WriteOutcome::Written);
    const auto bytes = file.Read();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + img.headerOffset + 0x20), 4),
              after);
    EXPECT_TRUE(sectorcheck::SectorGood(r.layout, bytes.data() + img.SectorStart(img.headerSector)));
}
