// P/Q parity as the CD codecs rebuild it, checked against core's sector encoder and the
// decoder-side syndrome check.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "CdEcc.h"
#include "RawSector.h"
#include "SectorCheck.h"

namespace {

// Holds the CD codecs' parity code to results from elsewhere. Each test builds a full 2352-byte
// sector with sectorcheck, then clears, rebuilds or damages a copy and asks cdecc about it. The
// sector as first encoded is the reference, and the syndrome check gives a second opinion that
// does not rest on comparing bytes.
struct EccCase {
    const char* name;
    SectorLayout layout;
    unsigned lba;
};

void PrintTo(const EccCase& c, std::ostream* os) { *os << c.name; }

class CdEccTest : public ::testing::TestWithParam<EccCase> {
protected:
    std::vector<std::uint8_t> EncodedSector() const {
        // Seeding with the lba gives a case the same sector on each run.
        std::mt19937 rng(GetParam().lba);
        std::vector<std::uint8_t> s(2352);
        sectorcheck::MakeSector(GetParam().layout, GetParam().lba, rng, s.data());
        return s;
    }
};

TEST_P(CdEccTest, RegeneratesTheParityCoreWrites) {
    const auto encoded = EncodedSector();
    auto rebuilt = encoded;
    cdecc::Clear(rebuilt.data());
    // Without this, a Clear that did nothing would let an equally idle Generate pass.
    ASSERT_NE(rebuilt, encoded);
    cdecc::Generate(rebuilt.data());
    EXPECT_EQ(rebuilt, encoded);
    EXPECT_TRUE(sectorcheck::SyndromesZero(GetParam().layout, rebuilt.data()));
}

TEST_P(CdEccTest, VerifiesGoodParityAndRejectsAnyDamagedByte) {
    const auto encoded = EncodedSector();
    EXPECT_TRUE(cdecc::Verify(encoded.data()));
    // A user data byte, the EDC, a P byte and a Q byte.
    for (std::size_t at : {std::size_t(0x40), std::size_t(0x812), cdecc::kPOffset + 100,
                           cdecc::kQOffset + 51}) {
        auto damaged = encoded;
        damaged[at] ^= 0x01;
        EXPECT_FALSE(cdecc::Verify(damaged.data())) << "byte " << at;
    }
}

TEST_P(CdEccTest, AddressCountsOnlyInModeOne) {
    auto moved = EncodedSector();
    moved[14] ^= 0x11;  // the frame byte of the address
    // Mode 1 parity covers the address, so the change must show. In mode 2 the address counts as
    // zero for parity, so Verify must still accept the sector.
    EXPECT_EQ(cdecc::Verify(moved.data()), GetParam().layout != SectorLayout::Mode1_2352);
}

TEST_P(CdEccTest, GenerateTouchesOnlyParity) {
    auto sector = EncodedSector();
    std::memset(sector.data() + 0x10, 0xA5, 0x800);  // new data, stale EDC
    const auto before = sector;
    cdecc::Generate(sector.data());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + cdecc::kPOffset, sector.begin()));
    // The EDC no longer matches the data here, so a pass shows that Verify judges P and Q alone.
    EXPECT_TRUE(cdecc::Verify(sector.data()));
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, CdEccTest,
    ::testing::Values(EccCase{"ModeOneFirst", SectorLayout::Mode1_2352, 0},
                      EccCase{"ModeOneLate", SectorLayout::Mode1_2352, 45000},
                      EccCase{"ModeTwoFormOne", SectorLayout::Mode2F1_2352, 16},
                      EccCase{"ModeTwoFormOneLate", SectorLayout::Mode2F1_2352, 300000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
