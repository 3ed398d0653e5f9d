// The signature search: matching, pass order and coverage.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "Locator.h"
#include "TestImages.h"

namespace {

using vt::kSig;
using vt::Piece;

const std::string kHeader = vt::HeaderBlock();

struct SearchRow {
    const char* name;
    std::int64_t size;
    std::vector<Piece> pieces;
    std::int64_t want;  // -1: nothing located
};

// Offsets in one file; the first in pass order (start, tail, middle) wins.
const SearchRow kSearchRows[] = {
    {"EmptyFile", 0, {}, -1},
    {"ThreeHundredBytesStartingWithTheHeader", 300, {{0, kHeader}}, 0},
    {"InsideTheSecondShortRead", 40'000, {{35'000, kHeader}}, 35'000},
    {"SplitAcross32KiB", 100'000, {{32'758, kSig}}, 32'758},
    {"SplitAcross1MiB", 2'000'000, {{1'048'566, kSig}}, 1'048'566},
    {"SplitAcross4MiB", 4'500'000, {{4'194'300, kSig}}, 4'194'300},
    {"PrecededByS", 2'000, {{999, "S"}, {1'000, kSig}}, 1'000},
    {"PrecededBySEGA", 2'000, {{995, "SEGA "}, {1'000, kSig}}, 1'000},
    {"PrecededByItsOwn30BytePrefix", 2'000, {{970, kSig.substr(0, 30)}, {1'000, kSig}}, 1'000},
    // The signature ends in its own first byte: a 31-byte prefix and the next "S" make one.
    {"PrefixCompletedByTheNextSignaturesS", 2'000, {{969, kSig.substr(0, 31)}, {1'000, kSig}}, 969},
    {"ThirtyOneBytesOnly", 2'000, {{1'000, kSig.substr(0, 31)}}, -1},
    {"LastByteWrong", 2'000, {{1'000, kSig.substr(0, 31) + "s"}}, -1},
    {"LowestOffsetInOnePass", 2'000'000, {{1'500'000, kSig}, {700'000, kSig}}, 700'000},
    {"EndsOnTheLastByteOfAFile", 70'000, {{70'000 - 32, kSig}}, 70'000 - 32},
    {"FiveMillionLastShortRead", 5'000'000, {{4'999'960, kSig}}, 4'999'960},
    {"FiveMillionEndingOnLastByte", 5'000'000, {{4'999'968, kSig}}, 4'999'968},
    {"FiveMillionAndOneEmpty", 5'000'001, {}, -1},
    {"FiveMillionAndOneSplitFromEndToTailStart",
     5'000'001,
     {{4'999'990, kSig.substr(0, 11)}, {1, kSig.substr(11)}},
     -1},
    {"StartPassBeforeTail", 12'000'000, {{3'000'000, kSig}, {8'000'000, kSig}}, 3'000'000},
    {"TailBeforeMiddle", 12'000'000, {{6'000'000, kSig}, {11'000'000, kSig}}, 11'000'000},
    {"MiddleOnly", 12'000'000, {{6'000'000, kSig}}, 6'000'000},
    {"AcrossTheStartPassEndFoundByMiddle",
     12'000'000,
     {{5'013'490, kSig}, {6'000'000, kSig}},
     5'013'490},
    {"EndingOnTheStartPassLastByte",
     12'000'000,
     {{5'013'472, kSig}, {11'000'000, kSig}},
     5'013'472},
    {"OneByteLaterIsNotInTheStartPass",
     12'000'000,
     {{5'013'473, kSig}, {11'000'000, kSig}},
     11'000'000},
    {"SixMillionEndingOnTheStartPassLastByte", 6'000'000, {{5'013'472, kSig}}, 5'013'472},
    {"TailPassStartsFiveMillionBeforeTheEnd",
     12'000'000,
     {{7'000'000, kSig}, {6'000'000, kSig}},
     7'000'000},
    {"OneByteBeforeTheTailPass", 12'000'000, {{6'999'999, kSig}, {6'000'000, kSig}}, 6'000'000},
    {"InsideTheTailsLastRead", 12'000'000, {{11'990'000, kHeader}}, 11'990'000},
    {"EndingOnTheLastByte", 12'000'000, {{11'999'968, kSig}}, 11'999'968},
    {"SplitFromStartPassIntoTail",
     12'000'000,
     {{5'013'500, kSig.substr(0, 4)}, {7'000'000, kSig.substr(4)}},
     -1},
    {"SplitFromTailEndIntoMiddleStart",
     12'000'000,
     {{11'999'996, kSig.substr(0, 4)}, {4'999'968, kSig.substr(4)}},
     -1},
    {"StartPassOfExactly5013504Bytes", 5'013'504, {{4'999'990, kSig}}, 4'999'990},
};

class SearchTest : public ::testing::TestWithParam<SearchRow> {};

TEST_P(SearchTest, LocatesTheFirstSignatureInPassOrder) {
    const SearchRow& r = GetParam();
    vt::TempDir dir;
    const std::string path = dir.File("image.bin");
    vt::MakeImage(path, r.size, r.pieces);

    CBootHeader h;
    const LocateOutcome outcome = h.OpenAndLocate(path);
    EXPECT_TRUE(h.IsOpen());
    if (r.want < 0) {
        EXPECT_EQ(outcome, LocateOutcome::NotLocated);
        EXPECT_FALSE(h.IsLocated());
        return;
    }
    ASSERT_EQ(outcome, LocateOutcome::Located);
    EXPECT_EQ(h.HeaderOffset(), r.want);
    std::string want = vt::ReadBytes(path, r.want, 256);
    want.resize(256, '\0');
    EXPECT_EQ(std::string(h.HeaderBytes().begin(), h.HeaderBytes().end()), want);
    EXPECT_EQ(h.GetHardwareId(), "SEGA SEGAKATANA ");
    EXPECT_EQ(h.GetVendorId(), "SEGA ENTERPRISES");
}

INSTANTIATE_TEST_SUITE_P(Locator, SearchTest, ::testing::ValuesIn(kSearchRows),
                         [](const ::testing::TestParamInfo<SearchRow>& i) { return i.param.name; });

// Reads of one search joined into runs of consecutive bytes: one run per pass.
struct Run {
    std::int64_t begin;
    std::int64_t end;
    bool operator==(const Run& o) const { return begin == o.begin && end == o.end; }
};

void PrintTo(const Run& r, std::ostream* os) {
    *os << "[" << r.begin << ", " << r.end << ")";
}

std::vector<Run> Runs(const std::vector<vt::CWatchedImage::Read>& reads) {
    std::vector<Run> runs;
    for (const auto& rd : reads) {
        if (rd.got == 0) continue;
        const std::int64_t end = rd.offset + std::int64_t(rd.got);
        if (!runs.empty() && runs.back().end == rd.offset)
            runs.back().end = end;
        else
            runs.push_back({rd.offset, end});
    }
    return runs;
}

struct CoverageRow {
    const char* name;
    std::int64_t size;
    std::vector<Run> passes;
};

const CoverageRow kCoverageRows[] = {
    {"Empty", 0, {}},
    {"OneByte", 1, {{0, 1}}},
    {"JustUnderTheBoundary", 4'999'999, {{0, 4'999'999}}},
    {"AtTheBoundary", 5'000'000, {{0, 5'000'000}}},
    {"OneOverTheBoundary", 5'000'001, {{0, 5'000'001}, {1, 5'000'001}, {4'999'968, 5'000'001}}},
    {"StartPassEnd", 5'013'504, {{0, 5'013'504}, {13'504, 5'013'504}, {4'999'968, 5'013'504}}},
    {"OnePastTheStartPassEnd",
     5'013'505,
     {{0, 5'013'504}, {13'505, 5'013'505}, {4'999'968, 5'013'505}}},
    {"TwelveMillion",
     12'000'000,
     {{0, 5'013'504}, {7'000'000, 12'000'000}, {4'999'968, 12'000'000}}},
};

class CoverageTest : public ::testing::TestWithParam<CoverageRow> {};

TEST_P(CoverageTest, EachPassReadsItsRangeOnce) {
    const CoverageRow& r = GetParam();
    std::vector<vt::CWatchedImage::Read> reads;
    vt::CWatchedImage image(std::make_unique<vt::CMemoryImage>(r.size, std::vector<Piece>{}),
                            &reads);
    const SearchResult result = LocateSignature(image, r.size);
    EXPECT_EQ(result.status, SearchStatus::NotFound);
    EXPECT_EQ(Runs(reads), r.passes);
}

INSTANTIATE_TEST_SUITE_P(Locator, CoverageTest, ::testing::ValuesIn(kCoverageRows),
                         [](const ::testing::TestParamInfo<CoverageRow>& i) {
                             return i.param.name;
                         });

TEST(LocatorCancel, FlagRaisedAfterTheFirstReadStopsTheSearch) {
    std::atomic<bool> cancel{false};
    std::vector<vt::CWatchedImage::Read> reads;
    CBootHeader h;
    h.SetOpener([&](const std::string&, bool) -> std::unique_ptr<CImageFile> {
        return std::make_unique<vt::CWatchedImage>(
            std::make_unique<vt::CMemoryImage>(12'000'000, std::vector<Piece>{{6'000'000, kSig}}),
            &reads, [&](int, std::int64_t) {
                cancel = true;
                return true;
            });
    });
    LocateOptions options;
    options.cancel = &cancel;
    EXPECT_EQ(h.OpenAndLocate("image", options), LocateOutcome::Cancelled);
    EXPECT_FALSE(h.IsLocated());
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_EQ(h.WriteBack(), WriteOutcome::NothingToWrite);
}

TEST(LocatorCancel, FlagAlreadyRaisedReadsNothing) {
    std::atomic<bool> cancel{true};
    std::vector<vt::CWatchedImage::Read> reads;
    vt::CWatchedImage image(std::make_unique<vt::CMemoryImage>(1000, std::vector<Piece>{{0, kSig}}),
                            &reads);
    EXPECT_EQ(LocateSignature(image, 1000, &cancel).status, SearchStatus::Cancelled);
    EXPECT_TRUE(reads.empty());
}

TEST(LocatorReadError, ErrorMidSearchEndsItWithNothingLocated) {
    const struct {
        const char* name;
        std::int64_t size;
        std::int64_t at;  // where the header is
        std::function<bool(int, std::int64_t)> readOk;
    } rows[] = {
        {"SecondReadOfTheStartPass", 12'000'000, 6'000'000,
         [](int n, std::int64_t) { return n != 2; }},
        {"FirstReadOfTheTail", 12'000'000, 6'000'000,
         [](int, std::int64_t offset) { return offset < 7'000'000; }},
        {"HeaderReadAfterTheSearch", 1'000, 100, [](int n, std::int64_t) { return n != 2; }},
    };
    for (const auto& r : rows) {
        CBootHeader h;
        std::array<unsigned char, 256> before{};
        before.fill(0x5A);
        h.SetHeaderBytes(before);
        h.SetOpener([&](const std::string&, bool) -> std::unique_ptr<CImageFile> {
            return std::make_unique<vt::CWatchedImage>(
                std::make_unique<vt::CMemoryImage>(r.size, std::vector<Piece>{{r.at, kHeader}}),
                nullptr, r.readOk);
        });
        EXPECT_EQ(h.OpenAndLocate("image"), LocateOutcome::ReadError) << r.name;
        EXPECT_FALSE(h.IsLocated()) << r.name;
        EXPECT_EQ(h.HeaderBytes(), before) << r.name;
        EXPECT_EQ(h.WriteBack(), WriteOutcome::NothingToWrite) << r.name;
    }
}

// The first whole signature in a buffer, the slow and obvious way.
std::int64_t NaiveFind(const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i + kSig.size() <= size; ++i)
        if (std::memcmp(data + i, kSig.data(), kSig.size()) == 0) return std::int64_t(i);
    return -1;
}

// Buffers built from the signature's own bytes, its prefixes and suffixes, zeros and noise,
// with a whole signature now and then.
std::vector<unsigned char> RandomBuffer(std::mt19937& rng, std::size_t size) {
    std::vector<unsigned char> b;
    std::uniform_int_distribution<int> kind(0, 99), len(1, 31), byte(0, 255),
        sigByte(0, int(kSig.size()) - 1);
    while (b.size() < size) {
        const int k = kind(rng);
        if (k < 30) {
            const std::string p = kSig.substr(0, std::size_t(len(rng)));
            b.insert(b.end(), p.begin(), p.end());
        } else if (k < 45) {
            b.push_back('S');
        } else if (k < 55) {
            const std::string s = kSig.substr(std::size_t(len(rng)));
            b.insert(b.end(), s.begin(), s.end());
        } else if (k < 70) {
            b.push_back(static_cast<unsigned char>(kSig[std::size_t(sigByte(rng))]));
        } else if (k < 85) {
            b.insert(b.end(), std::size_t(len(rng)), 0);
        } else if (k < 99) {
            b.push_back(static_cast<unsigned char>(byte(rng)));
        } else {
            b.insert(b.end(), kSig.begin(), kSig.end());
        }
    }
    b.resize(size);
    return b;
}

TEST(FindSignature, AgreesWithANaiveSearchOnRandomBuffers) {
    const unsigned seeds[] = {1, 2, 3, 42, 1234, 99991, 0xC0FFEE, 0xDEADBEEF};
    for (unsigned seed : seeds) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> sizes(0, 3000), shift(0, 63);
        for (int round = 0; round < 300; ++round) {
            const std::vector<unsigned char> data = RandomBuffer(rng, sizes(rng));
            // Misaligned copies with canaries around them: the search must stay inside.
            const std::size_t at = shift(rng);
            std::vector<unsigned char> padded(at + data.size() + 64, 'S');
            std::copy(data.begin(), data.end(), padded.begin() + std::ptrdiff_t(at));
            std::memcpy(padded.data() + at + data.size(), kSig.data(), kSig.size());
            if (at >= kSig.size())
                std::memcpy(padded.data() + at - kSig.size(), kSig.data(), kSig.size());
            ASSERT_EQ(FindSignature(padded.data() + at, data.size()),
                      NaiveFind(data.data(), data.size()))
                << "seed " << seed << " round " << round << " size " << data.size();
        }
    }
}

// Mostly zeros with a few fragments: long runs of blocks without an "S", then some with.
TEST(FindSignature, AgreesWithANaiveSearchOnSparseBuffers) {
    const unsigned seeds[] = {7, 77, 777, 7777};
    for (unsigned seed : seeds) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> sizes(0, 40'000);
        std::uniform_int_distribution<int> pieces(0, 6);
        for (int round = 0; round < 60; ++round) {
            std::vector<unsigned char> data(sizes(rng), 0);
            const int n = pieces(rng);
            for (int k = 0; k < n && !data.empty(); ++k) {
                const std::vector<unsigned char> piece = RandomBuffer(rng, 64);
                const std::size_t at =
                    std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(rng);
                for (std::size_t j = 0; j < piece.size() && at + j < data.size(); ++j)
                    data[at + j] = piece[j];
            }
            ASSERT_EQ(FindSignature(data.data(), data.size()), NaiveFind(data.data(), data.size()))
                << "seed " << seed << " round " << round << " size " << data.size();
        }
    }
}

// One signature in zeros, at every offset across the first blocks and at the very end.
TEST(FindSignature, EveryOffsetInZeros) {
    std::vector<unsigned char> data(4'096);
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at <= 1'100; ++at) offsets.push_back(at);
    for (std::size_t at = data.size() - 600; at <= data.size() - 32; ++at) offsets.push_back(at);
    for (std::size_t at : offsets) {
        std::fill(data.begin(), data.end(), 0);
        std::memcpy(data.data() + at, kSig.data(), kSig.size());
        ASSERT_EQ(FindSignature(data.data(), data.size()), std::int64_t(at)) << at;
    }
}

TEST(FindSignature, EveryPositionInAOneMebibyteBuffer) {
    std::vector<unsigned char> data(1 << 20, 'S');
    for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(31), std::size_t(4093),
                           std::size_t(65'536 - 16), data.size() - 33, data.size() - 32}) {
        std::fill(data.begin(), data.end(), 'S');
        std::memcpy(data.data() + at, kSig.data(), kSig.size());
        EXPECT_EQ(FindSignature(data.data(), data.size()), std::int64_t(at)) << at;
        EXPECT_EQ(FindSignature(data.data(), at + 31), -1) << at;
    }
}

// Each search path this build and processor have, by name.
struct PathRow {
    const char* name;
    FindPath path;
};

const PathRow kPaths[] = {
    {"Plain", FindPath::Plain}, {"Sse2", FindPath::Sse2}, {"Avx2", FindPath::Avx2}};

std::vector<PathRow> AvailablePaths() {
    std::vector<PathRow> out;
    for (const PathRow& p : kPaths)
        if (FindPathAvailable(p.path)) out.push_back(p);
    return out;
}

TEST(FindSignaturePaths, ThePlainPathIsAlwaysThere) {
    EXPECT_TRUE(FindPathAvailable(FindPath::Plain));
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_TRUE(FindPathAvailable(FindPath::Sse2));
#endif
}

// Every path against the naive search, given as want. The buffer is an exact-size
// allocation, so a read past either end shows under the address sanitizer; a copy with the
// signature right behind its end shows a search that reads past it anyway.
void ExpectAllPathsFind(const std::vector<unsigned char>& data, std::int64_t want,
                        const std::string& what, bool fence = true) {
    std::vector<unsigned char> fenced;
    if (fence) {
        fenced = data;
        fenced.insert(fenced.end(), kSig.begin(), kSig.end());
    }
    for (const PathRow& p : AvailablePaths()) {
        ASSERT_EQ(FindSignatureWith(p.path, data.data(), data.size()), want)
            << p.name << " " << what;
        if (fence) {
            ASSERT_EQ(FindSignatureWith(p.path, fenced.data(), data.size()), want)
                << p.name << " fenced " << what;
        }
    }
    ASSERT_EQ(FindSignature(data.data(), data.size()), want) << what;
}

void ExpectAllPathsAgree(const std::vector<unsigned char>& data, const std::string& what) {
    ExpectAllPathsFind(data, NaiveFind(data.data(), data.size()), what);
}

// The naive answer for a background without a signature after bytes [at, at + 32) were
// changed: any signature now overlaps them.
std::int64_t NaiveAround(const std::vector<unsigned char>& data, std::size_t at) {
    const std::size_t from = at >= kSig.size() ? at - kSig.size() + 1 : 0;
    const std::size_t to = std::min(data.size(), at + 2 * kSig.size() - 1);
    const std::int64_t hit = NaiveFind(data.data() + from, to - from);
    return hit < 0 ? -1 : std::int64_t(from) + hit;
}

// The signature with byte k flipped: a near miss that matches in 31 places.
std::string NearMiss(std::size_t k) {
    std::string s = kSig;
    s[k] = static_cast<char>(s[k] ^ 0x01);
    return s;
}

struct FillerRow {
    const char* name;
    std::function<unsigned char(std::size_t)> byte;
};

// Backgrounds that send the search down its different roads: nothing to probe (zeros), "SE"
// everywhere (every block probed), noise, and near misses back to back (every probe names
// a start whose compare fails late).
const FillerRow kFillers[] = {
    {"Zeros", [](std::size_t) { return static_cast<unsigned char>(0); }},
    {"SE", [](std::size_t i) { return static_cast<unsigned char>(i % 2 ? 'E' : 'S'); }},
    {"Noise", [](std::size_t i) { return static_cast<unsigned char>((i * 2654435761u) >> 13); }},
    {"NearMisses",
     [](std::size_t i) {
         const std::string m = NearMiss(31 - (i / 32) % 32);
         return static_cast<unsigned char>(m[i % 32]);
     }},
};

std::vector<unsigned char> Filled(const FillerRow& f, std::size_t size) {
    std::vector<unsigned char> b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = f.byte(i);
    return b;
}

// Sizes around the ends of the search's blocks and of its zero-padded last piece, and
// starts across them, on each background.
TEST(FindSignaturePaths, EveryStartInSizesAroundBlockEnds) {
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 80; ++n) sizes.push_back(n);
    for (std::size_t around : {416u, 832u, 1248u, 3328u})
        for (std::size_t n = around - 2; n <= around + 66; n += 5) sizes.push_back(n);
    for (const FillerRow& f : kFillers)
        for (std::size_t size : sizes) {
            const std::vector<unsigned char> base = Filled(f, size);
            ASSERT_EQ(NaiveFind(base.data(), base.size()), -1) << f.name;
            ExpectAllPathsFind(base, -1, std::string(f.name) + " size " + std::to_string(size));
            for (std::size_t at = 0; at + kSig.size() <= size; ++at) {
                // Every start near the ends and near block ends, a sample elsewhere.
                if (at > 100 && at + 160 < size && at % 416 > 40 && at % 416 < 380 && at % 5)
                    continue;
                std::vector<unsigned char> data(base);
                std::memcpy(data.data() + at, kSig.data(), kSig.size());
                ExpectAllPathsFind(data, NaiveAround(data, at),
                                   std::string(f.name) + " size " + std::to_string(size) + " at " +
                                       std::to_string(at));
            }
        }
}

// Buffers shaped like the ones a pass hands over: up to 31 bytes carried from the previous
// read, then 1 MiB. A signature at every offset modulo 64 at the start (across the carry),
// in the middle and at the end, and near misses at the same places.
TEST(FindSignaturePaths, ChunkShapedBuffersAtEveryOffsetModulo64) {
    const std::size_t sizes[] = {(std::size_t(1) << 20) + 31, (std::size_t(1) << 20) + 7};
    for (const FillerRow& f : kFillers)
        for (std::size_t size : sizes) {
            std::vector<unsigned char> data = Filled(f, size);
            ASSERT_EQ(NaiveFind(data.data(), data.size()), -1) << f.name;
            std::vector<std::size_t> offsets;
            for (std::size_t k = 0; k < 64; ++k) {
                offsets.push_back(k);
                offsets.push_back(size / 2 - 32 + k);
                offsets.push_back(size - kSig.size() - k);
            }
            for (std::size_t at : offsets) {
                const std::string what = std::string(f.name) + " size " + std::to_string(size) +
                                         " at " + std::to_string(at);
                std::vector<unsigned char> saved(data.begin() + std::ptrdiff_t(at),
                                                 data.begin() + std::ptrdiff_t(at + kSig.size()));
                for (const std::string& planted : {kSig, NearMiss(at % 32)}) {
                    std::memcpy(data.data() + at, planted.data(), kSig.size());
                    // The fenced copy matters only where a read past the end could reach.
                    ExpectAllPathsFind(data, NaiveAround(data, at), what + " " + planted,
                                       at + 128 > size);
                }
                std::memcpy(data.data() + at, saved.data(), saved.size());
            }
        }
}

// Near misses at every start and every changed byte, then the signature after overlapping
// partial copies: its prefixes ending where it starts, its suffixes starting inside it.
TEST(FindSignaturePaths, NearMissesAndOverlappingPartialCopies) {
    for (std::size_t k = 0; k < kSig.size(); ++k)
        for (std::size_t at = 0; at < 64; ++at) {
            std::vector<unsigned char> data(1'000, 'S');
            std::memcpy(data.data() + at + 400, NearMiss(k).data(), kSig.size());
            ExpectAllPathsAgree(data,
                                "near miss " + std::to_string(k) + " at " + std::to_string(at));
        }
    for (std::size_t n = 1; n < kSig.size(); ++n)
        for (std::size_t at = 0; at < 64; ++at) {
            std::vector<unsigned char> data(1'000, 0);
            const std::size_t sigAt = 400 + at;
            std::memcpy(data.data() + sigAt - n, kSig.data(), n);  // a prefix just before
            std::memcpy(data.data() + sigAt, kSig.data(), kSig.size());
            std::memcpy(data.data() + sigAt + 1, kSig.data() + kSig.size() - n,
                        n);  // a suffix inside
            ExpectAllPathsAgree(data,
                                "partials " + std::to_string(n) + " at " + std::to_string(at));
        }
}

TEST(FindSignaturePaths, RandomBuffersWithPlantedSignatures) {
    const unsigned seeds[] = {11, 12, 13, 0xBADC0DE};
    for (unsigned seed : seeds) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::size_t> sizes(0, 20'000);
        for (int round = 0; round < 120; ++round) {
            std::vector<unsigned char> data = RandomBuffer(rng, sizes(rng));
            if (data.size() >= kSig.size() && round % 2) {
                const std::size_t at =
                    std::uniform_int_distribution<std::size_t>(0, data.size() - kSig.size())(rng);
                std::memcpy(data.data() + at, kSig.data(), kSig.size());
            }
            ExpectAllPathsAgree(data,
                                "seed " + std::to_string(seed) + " round " + std::to_string(round));
        }
    }
}

// The first signature in pass order, worked out from the plan and the image's bytes near the
// pieces (the signature holds no zero byte, so it can only lie there).
std::int64_t ExpectedInPassOrder(std::int64_t size, const std::vector<Piece>& pieces) {
    std::int64_t lo = size, hi = 0;
    for (const Piece& p : pieces) {
        lo = std::min(lo, p.offset);
        hi = std::max(hi, p.offset + std::int64_t(p.bytes.size()));
    }
    if (lo >= hi) return -1;
    std::vector<unsigned char> window(std::size_t(hi - lo), 0);
    for (const Piece& p : pieces)
        std::memcpy(window.data() + (p.offset - lo), p.bytes.data(), p.bytes.size());
    std::vector<std::pair<std::int64_t, std::int64_t>> passes;
    if (size <= SearchPlan::kBoundary) {
        passes = {{0, size}};
    } else {
        passes = {{0, std::min(size, SearchPlan::kStartPassEnd)},
                  {size - SearchPlan::kBoundary, size},
                  {SearchPlan::kMiddlePassStart, size}};
    }
    for (const auto& pass : passes) {
        const std::int64_t b = std::max(pass.first, lo), e = std::min(pass.second, hi);
        if (e - b < std::int64_t(kSig.size())) continue;
        const std::int64_t hit = NaiveFind(window.data() + (b - lo), std::size_t(e - b));
        if (hit >= 0) return b + hit;
    }
    return -1;
}

// A signature at every offset modulo 64 (near misses and partial copies at every fourth)
// across each read boundary of each pass and each pass's ends, through the whole search.
TEST(LocatorBoundaries, EveryOffsetModulo64AcrossReadAndPassBoundaries) {
    const std::int64_t size = 6'500'000;
    const std::int64_t mib = 1 << 20;
    const std::int64_t tailStart = size - SearchPlan::kBoundary;
    // Reads of the start pass, its end; the tail pass's start, reads and end; the middle
    // pass's start and read (it ends where the tail does).
    const std::int64_t boundaries[] = {mib,
                                       4 * mib,
                                       SearchPlan::kBoundary,
                                       SearchPlan::kStartPassEnd,
                                       tailStart,
                                       tailStart + mib,
                                       tailStart + 4 * mib,
                                       size,
                                       SearchPlan::kMiddlePassStart,
                                       SearchPlan::kMiddlePassStart + mib};
    for (const std::int64_t b : boundaries)
        for (std::int64_t k = 0; k < 64; ++k) {
            const std::int64_t at = b - 48 + k;
            if (at < 0 || at + std::int64_t(kSig.size()) > size) continue;
            const std::vector<std::vector<Piece>> cases = {
                {{at, kSig}},
                {{at, NearMiss(std::size_t(k) % 32)}},
                {{at - 31, kSig.substr(0, 31)}, {at, kSig}},
                {{at, kSig.substr(0, 31)}, {at + 31, kSig}},
            };
            // The signature alone at every offset; the other cases at every fourth, which
            // keeps the test short under the sanitizers.
            for (std::size_t c = 0; c < (k % 4 ? 1 : cases.size()); ++c) {
                vt::CMemoryImage image(size, cases[c]);
                const SearchResult r = LocateSignature(image, size);
                const std::int64_t want = ExpectedInPassOrder(size, cases[c]);
                if (want < 0) {
                    EXPECT_EQ(r.status, SearchStatus::NotFound)
                        << "boundary " << b << " at " << at << " case " << c;
                } else {
                    EXPECT_EQ(r.status, SearchStatus::Found)
                        << "boundary " << b << " at " << at << " case " << c;
                    EXPECT_EQ(r.offset, want) << "boundary " << b << " at " << at << " case " << c;
                }
            }
        }
}

}  // namespace
