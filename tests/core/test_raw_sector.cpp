// EDC/ECC of raw sectors: the encoder checked by the separate decoder-side check, layout
// recognition, and write-back that keeps the header's sector valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "BootHeader.h"
#include "RawSector.h"
#include "SectorCheck.h"

using namespace sectorcheck;
using namespace testimage;

namespace {

struct LayoutCase {
    const char* name;
    SectorLayout layout;
    unsigned lba;
};

// Mode 2 sectors at a far address catch an encoder that lets the address into the ECC.
const LayoutCase kLayouts[] = {
    {"mode1_lba0", SectorLayout::Mode1_2352, 0},
    {"mode1_far", SectorLayout::Mode1_2352, 449'849},
    {"mode2_2352_lba0", SectorLayout::Mode2F1_2352, 0},
    {"mode2_2352_far", SectorLayout::Mode2F1_2352, 45'150},
    {"mode2_2336", SectorLayout::Mode2F1_2336, 0},
};

// First byte that EDC or ECC covers (Mode 2 leaves sync and address out).
std::size_t CoveredFrom(SectorLayout layout) {
    return layout == SectorLayout::Mode2F1_2352 ? 16 : 0;
}

}  // namespace

TEST(Edc, MatchesPublishedCheckValueAndBitwiseCrc) {
    const unsigned char digits[] = "123456789";
    // The catalogued check value of this CRC (CRC-32/CD-ROM-EDC).
    EXPECT_EQ(ComputeEdc(digits, 9), 0x6EC2EDC4u);

    std::mt19937 rng(7);
    std::vector<unsigned char> data(3001);
    for (auto& b : data) b = std::uint8_t(rng());
    EXPECT_EQ(ComputeEdc(data.data(), data.size()), BitwiseCrc(data.data(), data.size()));
    // Continuing from a partial value is the same as one pass.
    EXPECT_EQ(ComputeEdc(data.data() + 1000, 2001, ComputeEdc(data.data(), 1000)),
              ComputeEdc(data.data(), data.size()));
}

TEST(RawSectorEncode, EncodedSectorsPassTheDecoderCheck) {
    for (const auto& c : kLayouts) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed);
            std::vector<unsigned char> buf(16 + 2352 + 16, 0xC5);
            unsigned char* sector = buf.data() + 16;
            MakeSector(c.layout, c.lba, rng, sector);
            EXPECT_TRUE(EdcResidueZero(c.layout, sector)) << c.name << " seed " << seed;
            EXPECT_TRUE(SyndromesZero(c.layout, sector)) << c.name << " seed " << seed;
            EXPECT_TRUE(EdcMatches(c.layout, sector)) << c.name;
            const std::size_t size = SectorSize(c.layout);
            for (std::size_t i = 0; i < buf.size(); ++i)
                if (i < 16 || i >= 16 + size) {
                    EXPECT_EQ(buf[i], 0xC5) << c.name << " canary " << i;
                }
        }
    }
}

// Every covered byte matters: a flip anywhere from the first covered byte to the end of Q is
// caught; a flip of sync or address in Mode 2 is not, since the code leaves them out.
TEST(RawSectorEncode, DecoderCheckSeesEverySingleByteFault) {
    for (const auto& c : kLayouts) {
        std::mt19937 rng(11);
        std::array<unsigned char, 2352> sector{};
        MakeSector(c.layout, c.lba, rng, sector.data());
        const std::size_t size = SectorSize(c.layout);
        std::size_t missed = 0, falseAlarm = 0;
        for (std::size_t at = 0; at < size; ++at) {
            auto bad = sector;
            bad[at] ^= 0x01;
            const bool good = SectorGood(c.layout, bad.data());
            if (at >= CoveredFrom(c.layout) && good) ++missed;
            if (at < CoveredFrom(c.layout) && !good) ++falseAlarm;
        }
        EXPECT_EQ(missed, 0u) << c.name;
        EXPECT_EQ(falseAlarm, 0u) << c.name;
    }
}

TEST(RawSectorEncode, WritesOnlyEdcAndEcc) {
    for (const auto& c : kLayouts) {
        std::mt19937 rng(3);
        std::array<unsigned char, 2352> sector{};
        for (auto& b : sector) b = std::uint8_t(rng());
        FrameSector(c.layout, c.lba, sector.data());
        // Mode 1's reserved bytes are not the encoder's to clear.
        if (c.layout == SectorLayout::Mode1_2352) std::memset(sector.data() + 0x814, 0x5A, 8);
        const std::vector<unsigned char> before(sector.begin(), sector.end());
        EncodeSector(c.layout, sector.data());
        const std::vector<unsigned char> after(sector.begin(), sector.end());
        const Ranges allowed = ParityRanges(c.layout, 0);
        for (std::int64_t at : Changed(before, after))
            EXPECT_TRUE(Inside(at, allowed)) << c.name << " changed byte " << at;
        EXPECT_TRUE(SectorGood(c.layout, sector.data())) << c.name;
    }
    std::array<unsigned char, 2048> plain{};
    plain.fill(0x33);
    EncodeSector(SectorLayout::Plain, plain.data());
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](unsigned char b) { return b == 0x33; }));
}

// The same subheader and data give the same EDC/ECC at any address in Mode 2, and in both of
// its layouts; in Mode 1 the address is covered.
TEST(RawSectorEncode, Mode2ParityIndependentOfAddressAndLayout) {
    std::mt19937 rng(5);
    std::array<unsigned char, 2352> near{}, far{};
    MakeSector(SectorLayout::Mode2F1_2352, 0, rng, near.data());
    far = near;
    FrameSector(SectorLayout::Mode2F1_2352, 45'150, far.data());
    ASSERT_NE(near[12], far[12]);
    EncodeSector(SectorLayout::Mode2F1_2352, far.data());
    EXPECT_EQ(0, std::memcmp(near.data() + 16, far.data() + 16, 2352 - 16));

    std::array<unsigned char, 2336> short2336{};
    std::memcpy(short2336.data(), near.data() + 16, 2336);
    std::memset(short2336.data() + 0x808, 0, 4 + 276);
    EncodeSector(SectorLayout::Mode2F1_2336, short2336.data());
    EXPECT_EQ(0, std::memcmp(short2336.data(), near.data() + 16, 2336));

    std::array<unsigned char, 2352> m1a{}, m1b{};
    MakeSector(SectorLayout::Mode1_2352, 0, rng, m1a.data());
    m1b = m1a;
    FrameSector(SectorLayout::Mode1_2352, 1, m1b.data());
    EncodeSector(SectorLayout::Mode1_2352, m1b.data());
    EXPECT_NE(0, std::memcmp(m1a.data() + 0x810, m1b.data() + 0x810, 4));
    EXPECT_NE(0, std::memcmp(m1a.data() + 0x81C, m1b.data() + 0x81C, 276));
    EXPECT_TRUE(SectorGood(SectorLayout::Mode1_2352, m1b.data()));
}

TEST(RawSectorEdc, MatchesOnlyAnIntactSector) {
    for (const auto& c : kLayouts) {
        std::mt19937 rng(9);
        std::array<unsigned char, 2352> sector{};
        MakeSector(c.layout, c.lba, rng, sector.data());
        EXPECT_TRUE(EdcMatches(c.layout, sector.data())) << c.name;
        auto data = sector;
        data[DataOffset(c.layout) + 100] ^= 0x80;
        EXPECT_FALSE(EdcMatches(c.layout, data.data())) << c.name;
        auto edc = sector;
        edc[DataOffset(c.layout) + 2048 + 3] ^= 0x01;
        EXPECT_FALSE(EdcMatches(c.layout, edc.data())) << c.name;
    }
    std::array<unsigned char, 2048> zeros{};
    EXPECT_FALSE(EdcMatches(SectorLayout::Plain, zeros.data()));
}

TEST(RawSectorLayout, RecognisedFromTheBytesBeforeTheData) {
    // Lead-ins as they stand right before a header's first byte.
    auto sync = [] {
        std::vector<unsigned char> s(12, 0xFF);
        s.front() = 0x00;
        s.back() = 0x00;
        return s;
    };
    auto cat = [](std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<unsigned char> addr = {0x00, 0x02, 0x00};
    const std::vector<unsigned char> form1 = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00};
    const std::vector<unsigned char> form2 = {0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x28, 0x00};
    const std::vector<unsigned char> split = {0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x08, 0x00};
    std::vector<unsigned char> shortMode1 = cat(cat(sync(), addr), {0x01});
    shortMode1.erase(shortMode1.begin());
    struct Row {
        const char* name;
        std::vector<unsigned char> lead;
        SectorLayout expect;
    };
    const std::vector<Row> rows = {
        {"mode1", cat(cat(sync(), addr), {0x01}), SectorLayout::Mode1_2352},
        {"mode1_with_junk_before", cat(cat(cat({1, 2, 3, 4, 5, 6, 7, 8}, sync()), addr), {0x01}),
         SectorLayout::Mode1_2352},
        {"mode2_form1", cat(cat(cat(sync(), addr), {0x02}), form1), SectorLayout::Mode2F1_2352},
        {"mode2_form2", cat(cat(cat(sync(), addr), {0x02}), form2), SectorLayout::Plain},
        {"mode2_subheaders_differ", cat(cat(cat(sync(), addr), {0x02}), split),
         SectorLayout::Plain},
        {"mode2_wrong_mode_byte", cat(cat(cat(sync(), addr), {0x01}), form1), SectorLayout::Plain},
        {"mode0", cat(cat(sync(), addr), {0x00}), SectorLayout::Plain},
        {"mode1_sync_broken", cat(cat(cat({0x00}, std::vector<unsigned char>(10, 0xFF)), {0x01}),
                                  cat(addr, {0x01})),
         SectorLayout::Plain},
        {"mode1_lead_one_short", shortMode1, SectorLayout::Plain},
        {"2336_form1", cat({9, 9, 9}, form1), SectorLayout::Mode2F1_2336},
        {"2336_form2", form2, SectorLayout::Plain},
        {"2336_subheaders_differ", split, SectorLayout::Plain},
        {"text", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, SectorLayout::Plain},
        {"seven_bytes", {0, 0, 8, 0, 0, 0, 8}, SectorLayout::Plain},
        {"nothing", {}, SectorLayout::Plain},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RecogniseLayout(row.lead.data(), row.lead.size()), row.expect) << row.name;
}

// Write-back per layout: the header's sector stays valid when it was valid, and is left
// alone outside the header when it was not.
namespace {

struct WriteCase {
    const char* name;
    SectorLayout layout;
    unsigned firstLba;
    bool breakEdc;  // the header sector's stored EDC is wrong before the write
    bool zeroLeadIn = false;  // eight zero bytes right before the header, as in a plain
                              // track after silence: they pass for a 2336-byte subheader
};

const WriteCase kWriteCases[] = {
    {"plain_2048", SectorLayout::Plain, 0, false},
    {"mode1", SectorLayout::Mode1_2352, 0, false},
    {"mode1_far", SectorLayout::Mode1_2352, 300'000, false},
    {"mode2_2352_far", SectorLayout::Mode2F1_2352, 45'150, false},
    {"mode2_2336", SectorLayout::Mode2F1_2336, 12'345, false},
    {"mode1_bad_edc", SectorLayout::Mode1_2352, 0, true},
    {"mode2_2352_bad_edc", SectorLayout::Mode2F1_2352, 45'150, true},
    {"mode2_2336_bad_edc", SectorLayout::Mode2F1_2336, 0, true},
    {"plain_zero_lead_in", SectorLayout::Plain, 0, false, true},
};

Image BuildCase(const WriteCase& c, std::mt19937& rng) {
    Recipe r;
    r.layout = c.layout;
    r.firstLba = c.firstLba;
    r.area = false;
    Image img = Build(r, rng);
    if (c.breakEdc) {
        const std::size_t edcAt = c.layout == SectorLayout::Mode1_2352 ? 0x810
                                  : c.layout == SectorLayout::Mode2F1_2352 ? 0x818
                                                                           : 0x808;
        img.Sector(img.headerSector)[edcAt] ^= 0xFF;
    }
    if (c.zeroLeadIn) std::memset(img.bytes.data() + img.headerOffset - 8, 0, 8);
    return img;
}

}  // namespace

TEST(WriteBackSector, KeepsValidSectorsValidAndTouchesNothingElse) {
    for (const auto& c : kWriteCases) {
        std::mt19937 rng(21);
        const Image img = BuildCase(c, rng);
        TempFile file(img.bytes);
        CBootHeader header;
        ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located) << c.name;
        ASSERT_EQ(header.HeaderOffset(), img.headerOffset) << c.name;
        // Raw only when the structure and the EDC both say so, as writes treat it.
        EXPECT_EQ(header.HeaderSectorLayout(), c.breakEdc ? SectorLayout::Plain : c.layout)
            << c.name;
        EXPECT_EQ(header.HeaderSectorEdcHeld(), IsRaw(c.layout) && !c.breakEdc) << c.name;

        header.SetTitle("A CHANGED TITLE");
        header.SetProductId("T-99999N");
        ASSERT_EQ(header.WriteBack(), WriteOutcome::Written) << c.name;
        const auto after = file.Read();
        ASSERT_EQ(after.size(), img.bytes.size()) << c.name;
        EXPECT_EQ(0, std::memcmp(after.data() + img.headerOffset, header.HeaderBytes().data(), 256))
            << c.name;

        Ranges allowed = {{img.headerOffset, img.headerOffset + 256}};
        const bool keepsParity = IsRaw(c.layout) && !c.breakEdc;
        if (keepsParity) {
            const Ranges parity = ParityRanges(c.layout, img.SectorStart(img.headerSector));
            allowed.insert(allowed.end(), parity.begin(), parity.end());
        }
        for (std::int64_t at : Changed(img.bytes, after))
            EXPECT_TRUE(Inside(at, allowed)) << c.name << " changed byte " << at;
        if (IsRaw(c.layout)) {
            const unsigned char* sector = after.data() + img.SectorStart(img.headerSector);
            EXPECT_EQ(SectorGood(c.layout, sector), keepsParity) << c.name;
            if (c.breakEdc) {  // nothing of the broken sector outside the header changed
                for (std::int64_t at : Changed(img.bytes, after))
                    EXPECT_TRUE(at >= img.headerOffset && at < img.headerOffset + 256) << c.name;
            }
        }
    }
}

// The sector's parity is computed from the file as it is at write time, never from what
// was read when the header was located.
TEST(WriteBackSector, ParityFollowsTheFileNotTheLocatedCopy) {
    struct Row {
        const char* name;
        bool reencode;  // the outside change leaves the sector valid
    };
    const Row rows[] = {{"changed_and_reencoded", true}, {"changed_and_left_broken", false}};
    for (const auto& layoutCase : kLayouts) {
        for (const auto& row : rows) {
            std::mt19937 rng(31);
            Recipe r;
            r.layout = layoutCase.layout;
            r.firstLba = layoutCase.lba;
            r.area = false;
            const Image img = Build(r, rng);
            TempFile file(img.bytes);
            CBootHeader header;
            ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
            ASSERT_TRUE(header.HeaderSectorEdcHeld());

            // Someone else changes the sector's data after the header was read.
            auto outside = img.bytes;
            const std::int64_t start = img.SectorStart(img.headerSector);
            outside[std::size_t(img.headerOffset + 1000)] ^= 0x5A;
            if (row.reencode) EncodeSector(r.layout, outside.data() + start);
            file.Write(outside);

            header.SetTitle("STALE?");
            ASSERT_EQ(header.WriteBack(), WriteOutcome::Written);
            const auto after = file.Read();
            const unsigned char* sector = after.data() + start;
            EXPECT_EQ(after[std::size_t(img.headerOffset + 1000)],
                      outside[std::size_t(img.headerOffset + 1000)]);
            EXPECT_EQ(SectorGood(r.layout, sector), row.reencode)
                << layoutCase.name << " " << row.name;
            Ranges allowed = {{img.headerOffset, img.headerOffset + 256}};
            if (row.reencode) {
                const Ranges parity = ParityRanges(r.layout, start);
                allowed.insert(allowed.end(), parity.begin(), parity.end());
            }
            for (std::int64_t at : Changed(outside, after))
                EXPECT_TRUE(Inside(at, allowed))
                    << layoutCase.name << " " << row.name << " changed byte " << at;
        }
    }
}

// Several saves in one session keep the sector valid each time.
TEST(WriteBackSector, RepeatedSavesStayValid) {
    std::mt19937 rng(41);
    Recipe r;
    r.layout = SectorLayout::Mode2F1_2352;
    r.firstLba = 45'150;
    const Image img = Build(r, rng);
    TempFile file(img.bytes);
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
    const char* titles[] = {"ONE", "TWO TWO", "", "THREE THREE THREE"};
    for (const char* title : titles) {
        header.SetTitle(title);
        ASSERT_EQ(header.WriteBack(), WriteOutcome::Written);
        const auto after = file.Read();
        EXPECT_TRUE(SectorGood(r.layout, after.data() + img.SectorStart(img.headerSector)))
            << title;
    }
}

// A raw Mode 1 run near the end of a sparse 5 GB image: the header's sector and the area
// block's sector are rewritten at offsets past 4 GiB, and nothing else of the run changes.
TEST(WriteBackSector, RawSectorsPastFourGibibytes) {
    std::mt19937 rng(51);
    Recipe r;
    r.layout = SectorLayout::Mode1_2352;
    r.firstLba = 300'000;
    r.areaTexts = {true, false, false};
    r.regions = "J  ";
    const Image img = Build(r, rng);
    constexpr std::int64_t kSize = 5'000'000'000;
    constexpr std::int64_t kAt = kSize - 1'000'000;  // inside the last 5,000,000 bytes
    TempFile file({});
    {
        std::fstream out(file.Path(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(kAt));
        out.write(reinterpret_cast<const char*>(img.bytes.data()), std::streamsize(img.bytes.size()));
    }
    std::filesystem::resize_file(file.Path(), std::uintmax_t(kSize));

    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
    ASSERT_EQ(header.HeaderOffset(), kAt + img.headerOffset);
    EXPECT_TRUE(header.HeaderSectorEdcHeld());
    EXPECT_EQ(header.AreaTextOffset(), kAt + img.areaOffset);
    header.SetRegionE("E");
    header.SetTitle("FAR AWAY");
    ASSERT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::Written);
    EXPECT_EQ(std::int64_t(std::filesystem::file_size(file.Path())), kSize);

    std::vector<unsigned char> run(img.bytes.size());
    {
        std::ifstream in(file.Path(), std::ios::binary);
        in.seekg(std::streamoff(kAt));
        in.read(reinterpret_cast<char*>(run.data()), std::streamsize(run.size()));
    }
    for (unsigned s : {img.headerSector, img.headerSector + 6})
        EXPECT_TRUE(SectorGood(r.layout, run.data() + img.SectorStart(s))) << "sector " << s;
    Ranges allowed = {{img.headerOffset, img.headerOffset + 256},
                      {img.areaOffset, img.areaOffset + 96}};
    for (unsigned s : {img.headerSector, img.headerSector + 6}) {
        const Ranges p = ParityRanges(r.layout, img.SectorStart(s));
        allowed.insert(allowed.end(), p.begin(), p.end());
    }
    for (std::int64_t at : Changed(img.bytes, run))
        EXPECT_TRUE(Inside(at, allowed)) << "changed byte " << at;
}
