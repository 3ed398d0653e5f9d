// Raw sectors whose stored EDC does not hold: told apart from plain data, left as they are by a
// write, and sealed again only when asked.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "BootHeader.h"
#include "RawSector.h"
#include "SectorCheck.h"

namespace {

using namespace testimage;
using sectorcheck::SectorGood;

// HeaderEdc and AreaEdc break one stored EDC byte in the sector named. Alone breaks the header's
// too, but in an image of a single sector. ZeroLeadIn clears the eight bytes before the header.
enum class Damage { None, HeaderEdc, AreaEdc, ZeroLeadIn, Alone };

// One image and what opening it must report. The structure says which sector format was
// recognised, even when the EDC is wrong; the seal says whether the stored EDC holds, and is None
// when the structure is Plain.
struct SealCase {
    const char* name;
    SectorLayout layout;
    Damage damage;
    SectorLayout headerStructure;
    SectorSeal headerSeal;
    SectorLayout areaStructure;
    SectorSeal areaSeal;
};

constexpr auto kM1 = SectorLayout::Mode1_2352;
constexpr auto kM2 = SectorLayout::Mode2F1_2352;
constexpr auto k2336 = SectorLayout::Mode2F1_2336;
constexpr auto kPlain = SectorLayout::Plain;
constexpr auto kNone = SectorSeal::None;
constexpr auto kValid = SectorSeal::Valid;
constexpr auto kBroken = SectorSeal::Broken;

// ResealAloneMendsOnlyTheParity picks its case by index 1, so new rows belong after the second
// one.
const SealCase kCases[] = {
    {"Mode1Intact", kM1, Damage::None, kM1, kValid, kM1, kValid},
    {"Mode1HeaderEdcBroken", kM1, Damage::HeaderEdc, kM1, kBroken, kM1, kValid},
    {"Mode1AreaEdcBroken", kM1, Damage::AreaEdc, kM1, kValid, kM1, kBroken},
    {"Mode2HeaderEdcBroken", kM2, Damage::HeaderEdc, kM2, kBroken, kM2, kValid},
    {"Mode2AreaEdcBroken", kM2, Damage::AreaEdc, kM2, kValid, kM2, kBroken},
    // Eight subheader bytes are no proof: sealed neighbours make the sector raw.
    {"Mode2336HeaderEdcBroken", k2336, Damage::HeaderEdc, k2336, kBroken, k2336, kValid},
    {"Mode2336AreaEdcBroken", k2336, Damage::AreaEdc, k2336, kValid, k2336, kBroken},
    // Alone, a 2336-byte lead-in with a wrong EDC stays plain data.
    {"Mode2336AloneWithBrokenEdc", k2336, Damage::Alone, kPlain, kNone, kPlain, kNone},
    {"PlainAfterEightZeroBytes", kPlain, Damage::ZeroLeadIn, kPlain, kNone, kPlain, kNone},
};

std::size_t EdcAt(SectorLayout layout) {
    return GeometryOf(layout).edcOffset;
}

// The seed is fixed, so a case gives the same image in every test that builds it.
Image BuildCase(const SealCase& c) {
    std::mt19937 rng(0x5EA1);
    Recipe r;
    r.layout = c.layout;
    if (c.damage == Damage::Alone) {
        // One sector, its header, nothing around it: no neighbour to vouch for it.
        r.sectors = 1;
        r.headerSector = 0;
        // The area would be six sectors on, which a one-sector image does not have.
        r.area = false;
    }
    Image img = Build(r, rng);
    switch (c.damage) {
        case Damage::HeaderEdc:
        case Damage::Alone:
            // XOR with a non-zero value is sure to change the byte. The data it covers stays as
            // built, so the stored EDC can no longer match.
            img.Sector(img.headerSector)[EdcAt(c.layout)] ^= 0x5A;
            break;
        case Damage::AreaEdc:
            img.Sector(img.headerSector + 6)[EdcAt(c.layout)] ^= 0x5A;
            break;
        case Damage::ZeroLeadIn:
            // Eight zero bytes are as long as the lead-in of a 2336-byte sector; the plain data
            // after them must not be taken for one.
            std::memset(img.bytes.data() + img.headerOffset - 8, 0, 8);
            break;
        case Damage::None:
            break;
    }
    return img;
}

TEST(SectorSealState, ABrokenEdcIsReportedAsRawAndBroken) {
    for (const SealCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Image img = BuildCase(c);
        TempFile file(img.bytes);
        CBootHeader h;
        ASSERT_EQ(h.OpenAndLocate(file.Path()), LocateOutcome::Located);
        EXPECT_EQ(h.HeaderSectorStructure(), c.headerStructure);
        EXPECT_EQ(h.HeaderSectorSeal(), c.headerSeal);
        EXPECT_EQ(h.HeaderSectorEdcHeld(), c.headerSeal == kValid);
        // The layout, unlike the structure, falls back to Plain when the seal is broken:
        // Mode1HeaderEdcBroken has structure Mode1_2352 but layout Plain.
        EXPECT_EQ(h.HeaderSectorLayout(), c.headerSeal == kValid ? c.headerStructure : kPlain);
        EXPECT_EQ(h.AreaSectorStructure(), c.areaStructure);
        EXPECT_EQ(h.AreaSectorSeal(), c.areaSeal);
        EXPECT_EQ(h.AreaSectorEdcHeld(), c.areaSeal == kValid);
    }
}

// A write changes the header (and the area texts) of every case; a broken sector keeps its
// stored EDC/ECC bytes and stays broken, unless reseal, which seals every raw sector.
TEST(SectorSealState, AWriteLeavesABrokenSectorBrokenUnlessResealed) {
    for (const bool reseal : {false, true}) {
        for (const SealCase& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + (reseal ? " resealed" : ""));
            const Image img = BuildCase(c);
            TempFile file(img.bytes);
            CBootHeader h;
            ASSERT_EQ(h.OpenAndLocate(file.Path()), LocateOutcome::Located);
            h.SetTitle("SEALED OR NOT");
            // The region edit gives FollowRegionChanges something to carry into the area texts, so
            // the area's sector is written as well as the header's.
            h.SetRegionE(" ");
            WriteOptions options;
            options.reseal = reseal;
            // Require would not do here: the Alone case has no area block, and its write must
            // still come back as Written.
            options.areaText = AreaTextWrite::FollowRegionChanges;
            ASSERT_EQ(h.WriteBack(options), WriteOutcome::Written);
            const auto after = file.Read();
            ASSERT_EQ(after.size(), img.bytes.size());
            EXPECT_EQ(0, std::memcmp(after.data() + img.headerOffset, h.HeaderBytes().data(), 256));

            // Sets the seal expected before the write beside the one reported after it, so one
            // loop can check both sectors.
            const struct {
                SectorLayout structure;
                SectorSeal seal;
                SectorSeal now;
                unsigned index;
            } sectors[] = {
                {c.headerStructure, c.headerSeal, h.HeaderSectorSeal(), img.headerSector},
                {c.areaStructure, c.areaSeal, h.AreaSectorSeal(), img.headerSector + 6}};
            for (const auto& s : sectors) {
                // This must come before the offset is worked out: in the Alone case headerSector +
                // 6 lies past the end of the file.
                if (!IsRaw(s.structure)) {
                    EXPECT_EQ(s.now, kNone);
                    continue;
                }
                const std::int64_t start = img.SectorStart(s.index);
                // In Mode1HeaderEdcBroken without reseal, the header's sector must stay broken
                // while the area's, valid before, must be valid again after its texts changed.
                const bool sealed = s.seal == kValid || reseal;
                EXPECT_EQ(SectorGood(s.structure, after.data() + start), sealed);
                EXPECT_EQ(s.now, sealed ? kValid : kBroken);
                // For a sector left broken, failing the check is not enough: its stored EDC/ECC
                // must be the very bytes it had, not freshly computed wrong ones.
                if (sealed) continue;
                for (const auto& range : ParityRanges(s.structure, start))
                    for (std::int64_t i = range.first; i < range.second; ++i)
                        ASSERT_EQ(after[std::size_t(i)], img.bytes[std::size_t(i)]) << i;
            }
        }
    }
}

// Reseal with no field changed seals a broken sector and touches nothing but its EDC/ECC.
TEST(SectorSealState, ResealAloneMendsOnlyTheParity) {
    const SealCase& c = kCases[1];  // Mode 1, the header's EDC broken
    const Image img = BuildCase(c);
    TempFile file(img.bytes);
    CBootHeader h;
    ASSERT_EQ(h.OpenAndLocate(file.Path()), LocateOutcome::Located);
    // The premise of the test: had the sector been valid at the start, the checks below would pass
    // without any mending.
    ASSERT_EQ(h.HeaderSectorSeal(), kBroken);
    WriteOptions options;
    options.reseal = true;
    ASSERT_EQ(h.WriteBack(options), WriteOutcome::Written);
    const auto after = file.Read();
    const std::int64_t start = img.SectorStart(img.headerSector);
    EXPECT_TRUE(SectorGood(c.layout, after.data() + start));
    EXPECT_EQ(h.HeaderSectorSeal(), kValid);
    // An empty list of changes would pass this loop, but the SectorGood check above already shows
    // that the sector was rewritten.
    for (std::int64_t at : Changed(img.bytes, after))
        EXPECT_TRUE(Inside(at, ParityRanges(c.layout, start))) << at;
}

}  // namespace
