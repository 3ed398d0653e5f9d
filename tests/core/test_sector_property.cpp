// Property run over random raw-sector images and random saves: every sector that was valid
// stays valid, and the only bytes that change are the header, the area block when asked, and
// the EDC/ECC of the sectors that hold them (only for sectors that were valid).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "SectorCheck.h"

using namespace testimage;

namespace {

// Runs take their layout by run % 4, so 120 gives each of the four layouts 30 runs.
constexpr unsigned kRuns = 120;

const SectorLayout kLayouts[] = {SectorLayout::Plain, SectorLayout::Mode1_2352,
                                 SectorLayout::Mode2F1_2352, SectorLayout::Mode2F1_2336};

// The length goes up to 140, more than the 128 bytes from the title's offset 0x80 to the end of
// the 256-byte header, so overlong input is covered too. The index range is inclusive: sizeof
// counts the terminating zero, hence the - 2 that keeps it out.
std::string RandomText(std::mt19937& rng) {
    static const char kPool[] = "JUE ABCDEF0123456789jue-.\xE9\xFF";
    std::uniform_int_distribution<std::size_t> len(0, 140), pick(0, sizeof(kPool) - 2);
    std::string text(len(rng), ' ');
    for (auto& c : text) c = kPool[pick(rng)];
    return text;
}

// Takes the geometry from img but the data from bytes, so the same sectors can be judged before
// and after the writes. A plain layout gives an empty vector, which turns the callers' loops over
// it into no-ops.
std::vector<bool> SectorsGood(const Image& img, const std::vector<unsigned char>& bytes) {
    std::vector<bool> good;
    if (!IsRaw(img.layout)) return good;
    // Integer division drops an incomplete sector at the end, so SectorGood is never handled a
    // partial one.
    const std::size_t count = (bytes.size() - std::size_t(img.firstSector)) / img.sectorSize;
    for (unsigned s = 0; s < count; ++s)
        good.push_back(sectorcheck::SectorGood(img.layout, bytes.data() + img.SectorStart(s)));
    return good;
}

}  // namespace

TEST(SectorProperty, RandomSavesKeepValidSectorsValidAndTouchOnlyTheirBytes) {
    for (unsigned run = 0; run < kRuns; ++run) {
        // One seed per run: the run number in a failure message is enough to replay that image and
        // its edits alone.
        std::mt19937 rng(1000 + run);
        auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
        Recipe r;
        r.layout = kLayouts[run % 4];
        r.headerSector = std::uniform_int_distribution<unsigned>(0, 2)(rng);
        // The area block lies six sectors after the header's, so at least headerSector + 7 sectors
        // are needed. With headerSector 2 the area is in sector 8 and the image has 9 to 11
        // sectors.
        r.sectors = r.headerSector + 7 + std::uniform_int_distribution<unsigned>(0, 2)(rng);
        r.firstLba = std::uniform_int_distribution<unsigned>(0, 400'000)(rng);
        r.junk = std::uniform_int_distribution<std::size_t>(0, 300)(rng);
        r.area = chance(0.8);
        r.areaTexts = {chance(0.5), chance(0.5), chance(0.5)};
        static const char* kSymbols[] = {"JUE", "J  ", " U ", "  E", "   ", "JU ", "jUe", "E J"};
        r.regions = kSymbols[std::uniform_int_distribution<int>(0, 7)(rng)];
        Image img = Build(r, rng);
        // Spoil some sectors (header and block sectors included) by one bit anywhere the code
        // covers (a Mode 2 sector without its sync or mode byte is no raw sector at all).
        const std::size_t spoilFrom = r.layout == SectorLayout::Mode2F1_2352 ? 16 : 0;
        // Marks the sectors chosen for damage, which is not the same as damaged: a hit on the
        // signature is skipped below with the mark already set. So only unmarked sectors have a
        // known state.
        std::vector<bool> spoilt(r.sectors, false);
        if (IsRaw(r.layout)) {
            for (unsigned s = 0; s < r.sectors; ++s) {
                if (!chance(0.2)) continue;
                spoilt[s] = true;
                std::uniform_int_distribution<std::size_t> at(spoilFrom, img.sectorSize - 1);
                const std::int64_t offset = img.SectorStart(s) + std::int64_t(at(rng));
                // The 32 signature bytes stay whole, or OpenAndLocate could not find the header.
                if (offset >= img.headerOffset && offset < img.headerOffset + 32) continue;  // signature
                img.bytes[std::size_t(offset)] ^= std::uint8_t(1u << (rng() % 8));
            }
        }
        // Has to be taken after the damage and before the first write; it is the baseline for the
        // final check.
        const std::vector<bool> goodBefore = SectorsGood(img, img.bytes);
        for (std::size_t s = 0; s < goodBefore.size(); ++s) {
            if (spoilt[s]) continue;
            ASSERT_TRUE(goodBefore[s]) << "run " << run << " built sector " << s;
        }
        // The EDC alone decides whether a written sector gets new parity (a sector whose P or
        // Q alone was wrong comes out repaired).
        std::vector<bool> edcBefore;
        for (unsigned s = 0; IsRaw(r.layout) && s < r.sectors; ++s)
            edcBefore.push_back(sectorcheck::EdcResidueZero(r.layout, img.Sector(s)));

        TempFile file(img.bytes);
        CBootHeader header;
        ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located) << "run " << run;
        ASSERT_EQ(header.HeaderOffset(), img.headerOffset) << "run " << run;

        // Gathers over all rounds, because the final comparison is between the first image and the
        // last file, not round by round.
        bool areaAsked = false;
        const unsigned rounds = std::uniform_int_distribution<unsigned>(1, 3)(rng);
        for (unsigned round = 0; round < rounds; ++round) {
            const unsigned edits = std::uniform_int_distribution<unsigned>(0, 4)(rng);
            for (unsigned e = 0; e < edits; ++e) {
                const auto& info = kHeaderFields[std::uniform_int_distribution<std::size_t>(
                    0, kFieldCount - 1)(rng)];
                header.SetField(info.field, RandomText(rng));
            }
            if (chance(0.3)) header.SetMediaId(header.ExpectedMediaId());
            // The cast relies on 0, 1 and 2 being the enum's values; a change to AreaTextWrite
            // must be followed here.
            const AreaTextWrite mode = static_cast<AreaTextWrite>(rng() % 3);
            const auto before = file.Read();
            const WriteOutcome outcome = header.WriteBack({mode});
            const auto after = file.Read();
            // A refused write must leave the file byte for byte as it was. The continue also skips
            // areaAsked, so this round does not widen the allowed ranges.
            if (outcome == WriteOutcome::AreaTextAbsent) {
                EXPECT_EQ(mode, AreaTextWrite::Require) << "run " << run;
                EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Absent) << "run " << run;
                EXPECT_EQ(after, before) << "run " << run;
                continue;
            }
            ASSERT_EQ(outcome, WriteOutcome::Written) << "run " << run;
            // Any mode but Leave counts, even if it ends up changing no area byte: the allowed
            // ranges are an upper bound.
            if (mode != AreaTextWrite::Leave) areaAsked = true;
            if (mode == AreaTextWrite::Require && r.area) {
                EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Agrees) << "run " << run;
            }
        }

        const auto after = file.Read();
        // An equal size also gives goodAfter as many entries as goodBefore, which makes the
        // indexing below valid.
        ASSERT_EQ(after.size(), img.bytes.size()) << "run " << run;
        const std::vector<bool> goodAfter = SectorsGood(img, after);
        // Checked one way only, since a sector that was bad before may be good now.
        for (std::size_t s = 0; s < goodBefore.size(); ++s) {
            if (!goodBefore[s]) continue;
            EXPECT_TRUE(goodAfter[s]) << "run " << run << " sector " << s;
        }

        // Ranges are half-open offsets in the file. The list starts with the header's 256 bytes
        // and grows only by what the run asked for.
        Ranges allowed = {{img.headerOffset, img.headerOffset + 256}};
        if (areaAsked && r.area) allowed.push_back({img.areaOffset, img.areaOffset + 96});
        if (IsRaw(r.layout)) {
            std::vector<unsigned> written = {img.headerSector};
            if (areaAsked && r.area) written.push_back(img.headerSector + 6);
            for (unsigned s : written) {
                // A sector whose EDC did not hold keeps its parity, so its parity bytes stay off
                // the list and a change there fails the run.
                if (!edcBefore[s]) continue;
                const Ranges p = ParityRanges(r.layout, img.SectorStart(s));
                allowed.insert(allowed.end(), p.begin(), p.end());
            }
        }
        for (std::int64_t at : Changed(img.bytes, after))
            ASSERT_TRUE(Inside(at, allowed)) << "run " << run << " changed byte " << at;
    }
}
