// Copies of the header inside one flat image: found wherever the signature is, compared with
// the boot copy, written together, and never more than the listing holds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DiscView.h"
#include "HeaderCopies.h"
#include "SectorCheck.h"
#include "TestImages.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A Mode 1 image with the boot copy at sector 1 and a second copy at sector 30 whose title
// differs; the second copy's sector 3 fails its EDC when broken is set.
struct TwoCopies {
    testimage::Image img;
    // File offset of the second header itself, 16 bytes past the start of raw sector 30.
    std::int64_t second = 0;
};

// The order matters: the header and its new title go in first, then the sectors are encoded so
// their EDC covers them, and the damage comes last. Encoding after the bit flip would seal the
// damage in and leave no bad sector to find.
TwoCopies Build(bool broken) {
    std::mt19937 rng(5);
    testimage::Recipe r;
    r.sectors = 50;
    TwoCopies t{testimage::Build(r, rng)};
    t.second = t.img.SectorStart(30) + 16;
    unsigned char* h = t.img.bytes.data() + t.second;
    testimage::PutHeader(h, "JUE");
    std::memcpy(h + 0x80, "SECOND", 6);
    // Sixteen sectors of 2048 data bytes are the 32 KiB boot area of this copy. Encoding the whole
    // range leaves sector 33 as the one that can fail.
    for (unsigned s = 30; s < 46; ++s) EncodeSector(SectorLayout::Mode1_2352, t.img.Sector(s));
    // Flips one bit in the user data, past the 16 bytes of sync and header. Sector 33 is the
    // copy's sector 33 - 30 = 3, the number badSectors reports.
    if (broken) t.img.Sector(33)[16 + 7] ^= 0x40;
    return t;
}

TEST(HeaderCopies, EveryCopyIsFoundAndComparedWithTheBootOne) {
    const TwoCopies t = Build(true);
    testimage::TempFile file(t.img.bytes);
    const DiscView view = DiscViewOfFile(file.Path(), t.img.headerOffset);
    const CopiesResult r = FindHeaderCopies(view, t.img.headerOffset);
    ASSERT_TRUE(r.Ok()) << r.message;
    ASSERT_EQ(r.copies.size(), 2u);
    EXPECT_EQ(r.copies[0].offset, t.img.headerOffset);
    EXPECT_TRUE(r.copies[0].boot);
    EXPECT_TRUE(r.copies[0].agrees);
    EXPECT_TRUE(r.copies[0].badSectors.empty());
    EXPECT_EQ(r.copies[1].offset, t.second);
    EXPECT_FALSE(r.copies[1].agrees);
    EXPECT_EQ(r.copies[1].badSectors, std::vector<int>{3});

    // The second copy yields two findings, one for its title and one for its bad sector, in that
    // order. The boot copy agrees and has no bad sectors, so it adds none.
    const Findings f = CopyFindings(r);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].rule, rule::kCopiesDiffer);
    EXPECT_EQ(f[0].found, "track 1 offset " + std::to_string(t.second) + " differs in title");
    EXPECT_EQ(f[1].rule, rule::kBootSectorEdc);
    EXPECT_EQ(f[1].severity, Severity::Error);
}

// Sector 1 is good before the write and must be good after it. Sector 30 is already bad, and
// sealing it again would hide that damage, so its header changes but its EDC and parity must not.
TEST(HeaderCopies, AWriteReSealsOnlySectorsThatWereSealed) {
    std::mt19937 rng(9);
    testimage::Recipe r;
    r.sectors = 50;
    testimage::Image img = testimage::Build(r, rng);
    const std::int64_t second = img.SectorStart(30) + 16;
    std::memcpy(img.bytes.data() + second, img.bytes.data() + img.headerOffset, 256);
    // Byte 0x200 lies past the 256 header bytes copied above, so the copies still agree although
    // this sector is damaged.
    img.Sector(30)[16 + 0x200] ^= 1;  // the second copy's own sector no longer holds its EDC
    testimage::TempFile file(img.bytes);
    const DiscView view = DiscViewOfFile(file.Path(), img.headerOffset);
    const CopiesResult found = FindHeaderCopies(view, img.headerOffset);
    ASSERT_EQ(found.copies.size(), 2u);
    ASSERT_TRUE(found.copies[1].agrees);

    const std::vector<CopyWrite> w =
        WriteFieldsToCopies(view, found.copies, {{HeaderField::ProductId, "T-99999"}});
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].outcome, CopyWriteOutcome::Written);
    EXPECT_TRUE(w[0].resealed);
    EXPECT_EQ(w[1].outcome, CopyWriteOutcome::Written);
    EXPECT_FALSE(w[1].resealed);

    const Bytes now = file.Read();
    // The product field is ten bytes, 0x40 to 0x49, and a shorter value is padded with spaces:
    // seven characters and three blanks. Without the padding, the tail of an older, longer value
    // would remain.
    const std::string id = "T-99999   ";
    EXPECT_EQ(
        std::string(now.begin() + img.headerOffset + 0x40, now.begin() + img.headerOffset + 0x4A),
        id);
    EXPECT_EQ(std::string(now.begin() + second + 0x40, now.begin() + second + 0x4A), id);
    EXPECT_TRUE(sectorcheck::SectorGood(SectorLayout::Mode1_2352, now.data() + img.SectorStart(1)));
    // The damaged sector keeps its old EDC and parity bytes: only the header bytes moved.
    const testimage::Ranges parity =
        testimage::ParityRanges(SectorLayout::Mode1_2352, img.SectorStart(30));
    // Changes before sector 30 are skipped because they belong to the boot copy, where new EDC and
    // parity bytes are expected.
    for (const std::int64_t at : testimage::Changed(img.bytes, now))
        if (at >= img.SectorStart(30)) {
            EXPECT_FALSE(testimage::Inside(at, parity)) << at;
        }
}

// The signatures start at 7, 2007, 4007 and so on, a step that does not match the 2048-byte
// sectors, so the search cannot rely on alignment. The listing must stop at its limit, keep the
// earliest copies in file order, and set truncated while still reporting success.
TEST(HeaderCopies, AnImageFullOfSignaturesIsListedOnlySoFar) {
    Bytes plain(200 * 2048, 0);
    for (std::size_t i = 0; i < 100; ++i)
        std::memcpy(plain.data() + i * 2000 + 7, vt::kSig.data(), vt::kSig.size());
    testimage::TempFile file(plain);
    const DiscView view = DiscViewOfFile(file.Path(), 7);
    const CopiesResult r = FindHeaderCopies(view, 7);
    ASSERT_TRUE(r.Ok());
    EXPECT_TRUE(r.truncated);
    ASSERT_EQ(r.copies.size(), headercopies::kMaxCopies);
    for (std::size_t i = 0; i < r.copies.size(); ++i)
        EXPECT_EQ(r.copies[i].offset, std::int64_t(i * 2000 + 7));
}

// The signature begins ten bytes before the end of the first chunk and ends in the next one. A
// search without overlap between reads would miss it, and one with careless overlap could list it
// twice, so the count must be exactly one.
TEST(HeaderCopies, ASignatureAcrossTwoReadsIsFoundOnce) {
    const std::int64_t at = std::int64_t(headercopies::kChunk) - 10;
    Bytes plain(std::size_t(headercopies::kChunk) + 4096, 0);
    std::memcpy(plain.data() + at, vt::kSig.data(), vt::kSig.size());
    testimage::TempFile file(plain);
    const CopiesResult r = FindHeaderCopies(DiscViewOfFile(file.Path(), at), at);
    ASSERT_EQ(r.copies.size(), 1u);
    EXPECT_EQ(r.copies[0].offset, at);
    EXPECT_TRUE(r.copies[0].boot);
}

// A bounded search reads only from the track's first sector (here the boot header at 100) to
// the bound, and still finds a signature that starts inside it and ends past it.
struct BoundCase {
    const char* name;
    // Counted from the track's first sector, not from the start of the file; 0 means no bound.
    std::int64_t maxBytes;
    std::vector<std::int64_t> found;
};

// With the track at 100 and a bound of 4096, the search covers starts from 100 up to but not
// including 4196: 4180 is found, 4230 is not, and 50 lies before the track. A bound of 1 admits a
// start at 100 alone.
const BoundCase kBoundCases[] = {
    {"unbounded", 0, {50, 100, 4180, 4230, 20000}},
    {"first 4 KiB of the track", 4096, {100, 4180}},
    {"one byte", 1, {100}},
};

class HeaderCopiesBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(HeaderCopiesBound, FindsOnlyWhatStartsInsideTheBound) {
    Bytes plain(40000, 0);
    for (const std::int64_t at : {50, 100, 4180, 4230, 20000})
        std::memcpy(plain.data() + at, vt::kSig.data(), vt::kSig.size());
    testimage::TempFile file(plain);
    const CopiesResult r =
        FindHeaderCopies(DiscViewOfFile(file.Path(), 100), 100, nullptr, GetParam().maxBytes);
    ASSERT_TRUE(r.Ok()) << r.message;
    std::vector<std::int64_t> offsets;
    for (const HeaderCopy& c : r.copies) offsets.push_back(c.offset);
    EXPECT_EQ(offsets, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderCopiesBound, ::testing::ValuesIn(kBoundCases),
                         [](const auto& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "one
                             // byte" becomes "one_byte". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
