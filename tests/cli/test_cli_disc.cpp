// vantor-cli on images whose validity goes beyond the header: raw sectors with EDC/ECC, the
// area-protection texts and the Media ID checksum. Images are built here, sector by sector.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "SectorCheck.h"

using namespace clitest;

namespace {

using testimage::Image;
using testimage::Recipe;

// CRC-16, polynomial 0x1021, start 0xFFFF, MSB first: written apart from the core's.
std::uint16_t Crc16(const unsigned char* p, std::size_t n) {
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned in = (p[i] >> bit) & 1u;
            const unsigned top = (crc >> 15) & 1u;
            crc = (crc << 1) & 0xFFFFu;
            if (in ^ top) crc ^= 0x1021u;
        }
    }
    return std::uint16_t(crc);
}

std::string Hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(v));
    return text;
}

// The Media ID that header bytes 0x40-0x4F call for.
std::string MediaIdOf(const unsigned char* header) {
    return Hex4(Crc16(header + 0x40, 16));
}

TEST(CliDisc, ReferenceCrcGivesTheKnownCheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const unsigned char*>(check), 9), 0x29B1);
}

const char* const kSlotTexts[3] = {"For JAPAN,TAIWAN,PHILIPINES.", "For USA and CANADA.         ",
                                   "For EUROPE.                 "};

// What the three slots hold: 'J', 'U', 'E' for their text, ' ' for 28 spaces, '?' otherwise.
std::string SlotLetters(const unsigned char* block) {
    std::string letters;
    for (std::size_t s = 0; s < 3; ++s) {
        const unsigned char* slot = block + 32 * s;
        const bool code = slot[0] == 0x0E && slot[1] == 0xA0 && slot[2] == 0x09 && slot[3] == 0x00;
        if (code && std::memcmp(slot + 4, kSlotTexts[s], 28) == 0)
            letters += "JUE"[s];
        else if (code &&
                 std::string(reinterpret_cast<const char*>(slot + 4), 28) == std::string(28, ' '))
            letters += ' ';
        else
            letters += '?';
    }
    return letters;
}

AreaRegions Slots(const char* letters) {
    return {letters[0] == 'J', letters[1] == 'U', letters[2] == 'E'};
}

std::int64_t SectorStartOf(const Image& img, std::int64_t offset) {
    return img.firstSector +
           (offset - img.firstSector) / std::int64_t(img.sectorSize) * std::int64_t(img.sectorSize);
}

enum class Damage {
    None,
    NoBlock,     // no area block at all
    BrokenText,  // a slot's text is neither its region's text nor spaces
    BrokenCode,  // a slot's code bytes are wrong
    HeaderEdc,   // the header sector's stored EDC is wrong
    AreaEdc,     // the area block sector's stored EDC is wrong
    ZeroLeadIn,  // eight zero bytes right before the header (silence before a plain track)
};

struct DiscCase {
    const char* name;
    SectorLayout layout;
    unsigned firstLba;
    const char* regions;  // header symbols at 0x30 before
    const char* area;     // slot texts before, as letters
    Damage damage;
    std::vector<std::string> args;  // after "set IMAGE"
    int exitCode;
    const char* regionsAfter;  // header symbols after
    const char* areaAfter;     // slot texts after (nullptr: byte-identical block)
    std::vector<std::pair<std::size_t, std::string>> patches;  // other header bytes set
    bool mediaIdFixed;
    const char* mediaId = nullptr;  // the Media ID written, where a known value pins it
};
void PrintTo(const DiscCase& c, std::ostream* os) {
    *os << c.name;
}

Image BuildCase(const DiscCase& c, std::mt19937& rng) {
    Recipe r;
    r.layout = c.layout;
    r.firstLba = c.firstLba;
    r.regions = c.regions;
    r.area = c.damage != Damage::NoBlock;
    r.areaTexts = Slots(c.area);
    Image img = testimage::Build(r, rng);
    auto reencode = [&](std::int64_t offset) {
        EncodeSector(img.layout, img.bytes.data() + SectorStartOf(img, offset));
    };
    switch (c.damage) {
        case Damage::BrokenText:
            img.bytes[std::size_t(img.areaOffset) + 32 + 4 + 18] = '!';  // "CANADA!"
            reencode(img.areaOffset);
            break;
        case Damage::BrokenCode:
            img.bytes[std::size_t(img.areaOffset) + 64 + 1] = 0xA1;
            reencode(img.areaOffset);
            break;
        case Damage::HeaderEdc:
        case Damage::AreaEdc: {
            const std::int64_t start = SectorStartOf(
                img, c.damage == Damage::HeaderEdc ? img.headerOffset : img.areaOffset);
            const std::size_t shift = img.layout == SectorLayout::Mode2F1_2336 ? 16 : 0;
            const std::size_t edc = img.layout == SectorLayout::Mode1_2352 ? 0x810 : 0x818;
            img.bytes[std::size_t(start) + edc - shift] ^= 0x5A;
            break;
        }
        case Damage::ZeroLeadIn:
            std::memset(img.bytes.data() + img.headerOffset - 8, 0, 8);
            break;
        case Damage::None:
        case Damage::NoBlock:
            break;
    }
    return img;
}

class DiscWrite : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscWrite, HeaderAreaTextsAndSectorsEndUpAsAsked) {
    const DiscCase& c = GetParam();
    std::mt19937 rng(0xC11D15C);
    const Image img = BuildCase(c, rng);
    TempDir dir;
    const std::string path = dir / "disc.img";
    WriteBytes(path, img.bytes);

    std::vector<std::string> args{"set", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunCli(args);
    ASSERT_EQ(r.exitCode, c.exitCode) << "stdout: " << r.out << "\nstderr: " << r.err;
    const std::vector<unsigned char> after = ReadBytes(path);
    ASSERT_EQ(after.size(), img.bytes.size());
    if (c.exitCode != 0) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vantor-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find("area-protection block"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_TRUE(after == img.bytes) << "a refused set changed the image";
        return;
    }
    EXPECT_EQ(r.out, "");
    // A sector whose EDC fails is left as stored, and set says so.
    if (c.damage == Damage::HeaderEdc || c.damage == Damage::AreaEdc)
        EXPECT_NE(r.err.find("--reseal"), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.err, "");

    // The header: exactly the symbols, the patches and (when asked) the Media ID changed.
    std::array<unsigned char, 256> want{};
    std::memcpy(want.data(), img.bytes.data() + img.headerOffset, 256);
    std::memcpy(want.data() + 0x30, c.regionsAfter, 3);
    for (const auto& [offset, bytes] : c.patches)
        std::memcpy(want.data() + offset, bytes.data(), bytes.size());
    if (c.mediaIdFixed) std::memcpy(want.data() + 0x20, MediaIdOf(want.data()).data(), 4);
    if (c.mediaId) {
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(after.data()) + img.headerOffset + 0x20, 4),
            c.mediaId);
    }
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(after[std::size_t(img.headerOffset) + i], want[i]) << "header byte " << i;

    if (img.areaOffset >= 0) {
        const unsigned char* block = after.data() + img.areaOffset;
        if (c.areaAfter)
            EXPECT_EQ(SlotLetters(block), c.areaAfter);
        else
            EXPECT_EQ(0, std::memcmp(block, img.bytes.data() + img.areaOffset, 96))
                << "the area block changed";
    }

    // Nothing outside the header, the block and their sectors' parity.
    testimage::Ranges allowed{{img.headerOffset, img.headerOffset + 256}};
    if (img.areaOffset >= 0) allowed.push_back({img.areaOffset, img.areaOffset + 96});
    // A sector whose EDC was wrong keeps its EDC/ECC bytes as they were.
    const bool headerParityKept = c.damage != Damage::HeaderEdc;
    const bool areaParityKept = c.damage != Damage::AreaEdc;
    if (IsRaw(img.layout)) {
        if (headerParityKept)
            for (const auto& range :
                 testimage::ParityRanges(img.layout, SectorStartOf(img, img.headerOffset)))
                allowed.push_back(range);
        if (img.areaOffset >= 0 && areaParityKept)
            for (const auto& range :
                 testimage::ParityRanges(img.layout, SectorStartOf(img, img.areaOffset)))
                allowed.push_back(range);
    }
    for (const std::int64_t at : testimage::Changed(img.bytes, after))
        EXPECT_TRUE(testimage::Inside(at, allowed)) << "file offset " << at << " changed";

    // Every sector that was valid is valid by the decoder-side check.
    if (IsRaw(img.layout)) {
        const unsigned headerSector = img.headerSector;
        for (unsigned s = 0; s < 9; ++s) {
            const bool expectGood = !(s == headerSector && !headerParityKept) &&
                                    !(s == headerSector + 6 && !areaParityKept);
            EXPECT_EQ(sectorcheck::SectorGood(img.layout, after.data() + img.SectorStart(s)),
                      expectGood)
                << "sector " << s;
        }
    }
}

using P = std::vector<std::pair<std::size_t, std::string>>;
const auto kPlain = SectorLayout::Plain;
const auto kMode1 = SectorLayout::Mode1_2352;
const auto kMode2 = SectorLayout::Mode2F1_2352;
const auto kMode2336 = SectorLayout::Mode2F1_2336;

INSTANTIATE_TEST_SUITE_P(
    Cli, DiscWrite,
    ::testing::Values(
        // --area-text, with and without --regions.
        DiscCase{"PlainAreaTextFollowsRegions",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::None,
                 {"--regions", "j", "--area-text"},
                 0,
                 "J  ",
                 "J  ",
                 {},
                 false},
        DiscCase{"PlainAreaTextAloneMendsTexts",
                 kPlain,
                 0,
                 "J E",
                 "JUE",
                 Damage::None,
                 {"--area-text"},
                 0,
                 "J E",
                 "J E",
                 {},
                 false},
        DiscCase{"PlainAreaTextNoRegions",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::None,
                 {"--regions", "", "--area-text"},
                 0,
                 "   ",
                 "   ",
                 {},
                 false},
        DiscCase{"PlainRegionsAloneLeaveTexts",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::None,
                 {"--regions", "U"},
                 0,
                 " U ",
                 nullptr,
                 {},
                 false},
        DiscCase{"PlainAreaTextWithTitle",
                 kPlain,
                 0,
                 " U ",
                 "JUE",
                 Damage::None,
                 {"--title", "NEW", "--area-text"},
                 0,
                 " U ",
                 " U ",
                 {{0x80, std::string("NEW") + std::string(124, ' ')}},
                 false},
        DiscCase{"PlainAreaTextNoBlock",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::NoBlock,
                 {"--area-text"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"PlainAreaTextRegionsNoBlock",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::NoBlock,
                 {"--regions", "E", "--area-text", "--title", "X"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"PlainAreaTextBrokenText",
                 kPlain,
                 0,
                 "J  ",
                 "JUE",
                 Damage::BrokenText,
                 {"--area-text"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"PlainAreaTextBrokenCode",
                 kPlain,
                 0,
                 "J  ",
                 "JUE",
                 Damage::BrokenCode,
                 {"--area-text"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        // --region-free.
        DiscCase{"PlainRegionFree",
                 kPlain,
                 0,
                 "J  ",
                 "J  ",
                 Damage::None,
                 {"--region-free"},
                 0,
                 "JUE",
                 "JUE",
                 {},
                 false},
        DiscCase{"PlainRegionFreeNoBlock",
                 kPlain,
                 0,
                 "J  ",
                 "J  ",
                 Damage::NoBlock,
                 {"--region-free"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"PlainRegionFreeBrokenText",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::BrokenText,
                 {"--region-free", "--dry-run"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        // Eight zero bytes pass for a 2336-byte subheader, but no EDC holds: plain.
        DiscCase{"PlainAfterEightZeroBytesRegionFree",
                 kPlain,
                 0,
                 "J  ",
                 "J  ",
                 Damage::ZeroLeadIn,
                 {"--region-free"},
                 0,
                 "JUE",
                 "JUE",
                 {},
                 false},
        // --fix-media-id: after the other changes.
        DiscCase{"PlainFixMediaId",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::NoBlock,
                 {"--fix-media-id"},
                 0,
                 "JUE",
                 nullptr,
                 {},
                 true},
        DiscCase{"PlainFixMediaIdAfterProductId",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::NoBlock,
                 {"--fix-media-id", "--product-id", "MK-51000", "--version", "V1.002"},
                 0,
                 "JUE",
                 nullptr,
                 {{0x40, "MK-51000  V1.002"}},
                 true},
        // Generators pad with spaces and write 671E here; zero padding would give D57C.
        DiscCase{"PlainFixMediaIdOverSpacePaddedFields",
                 kPlain,
                 0,
                 "JUE",
                 "JUE",
                 Damage::NoBlock,
                 {"--product-id", "T-12345", "--version", "V2.345", "--fix-media-id"},
                 0,
                 "JUE",
                 nullptr,
                 {{0x40, "T-12345   V2.345"}},
                 true,
                 "671E"},
        // Raw sectors keep their EDC/ECC, the area block's sector too.
        DiscCase{"Mode1RegionFree",
                 kMode1,
                 0,
                 "J  ",
                 "J  ",
                 Damage::None,
                 {"--region-free"},
                 0,
                 "JUE",
                 "JUE",
                 {},
                 false},
        DiscCase{"Mode1AreaTextWithRegions",
                 kMode1,
                 0,
                 "JUE",
                 "JUE",
                 Damage::None,
                 {"--regions", "E", "--area-text"},
                 0,
                 "  E",
                 "  E",
                 {},
                 false},
        DiscCase{"Mode1FixMediaIdAndRegionFree",
                 kMode1,
                 0,
                 " U ",
                 " U ",
                 Damage::None,
                 {"--fix-media-id", "--region-free", "--version", "V2.000"},
                 0,
                 "JUE",
                 "JUE",
                 {{0x4A, "V2.000"}},
                 true},
        DiscCase{"Mode1RegionFreeNoBlock",
                 kMode1,
                 0,
                 "J  ",
                 "J  ",
                 Damage::NoBlock,
                 {"--region-free"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"Mode1AreaTextBrokenText",
                 kMode1,
                 0,
                 "J  ",
                 "JUE",
                 Damage::BrokenText,
                 {"--area-text"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"Mode1BadHeaderEdcOnlyHeaderBytes",
                 kMode1,
                 0,
                 "J  ",
                 "J  ",
                 Damage::HeaderEdc,
                 {"--region-free"},
                 0,
                 "JUE",
                 "JUE",
                 {},
                 false},
        DiscCase{"Mode1BadAreaEdcOnlyBlockBytes",
                 kMode1,
                 0,
                 "J  ",
                 "J  ",
                 Damage::AreaEdc,
                 {"--region-free"},
                 0,
                 "JUE",
                 "JUE",
                 {},
                 false},
        DiscCase{"Mode2Form1RegionFreeFarAddress",
                 kMode2,
                 212000,
                 "J  ",
                 "J  ",
                 Damage::None,
                 {"--region-free", "--fix-media-id"},
                 0,
                 "JUE",
                 "JUE",
                 {},
                 true},
        DiscCase{"Mode2Form1NoBlock",
                 kMode2,
                 45000,
                 "J  ",
                 "J  ",
                 Damage::NoBlock,
                 {"--area-text"},
                 2,
                 "",
                 nullptr,
                 {},
                 false},
        DiscCase{"Mode2Form1_2336AreaText",
                 kMode2336,
                 45000,
                 "JU ",
                 "JUE",
                 Damage::None,
                 {"--area-text", "--fix-media-id"},
                 0,
                 "JU ",
                 "JU ",
                 {},
                 true}),
    [](const ::testing::TestParamInfo<DiscCase>& info) { return info.param.name; });

// ---- conflicting and empty requests ----

struct ConflictCase {
    const char* name;
    std::vector<std::string> args;
    const char* mentions;
};
void PrintTo(const ConflictCase& c, std::ostream* os) {
    *os << c.name;
}

class DiscConflict : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(DiscConflict, ExitTwoAndNothingWritten) {
    const ConflictCase& c = GetParam();
    std::mt19937 rng(7);
    const Image img = testimage::Build(Recipe{}, rng);
    TempDir dir;
    const std::string path = dir / "disc.img";
    WriteBytes(path, img.bytes);
    std::vector<std::string> args{"set", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_TRUE(ReadBytes(path) == img.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DiscConflict,
    ::testing::Values(
        ConflictCase{"FixAndGivenMediaId", {"--fix-media-id", "--media-id", "1234"}, "conflict"},
        ConflictCase{"FixAndGivenMediaIdDryRun",
                     {"--media-id", "1234", "--dry-run", "--fix-media-id"},
                     "--media-id"},
        ConflictCase{"RegionFreeAndRegions", {"--region-free", "--regions", "J"}, "conflict"},
        ConflictCase{"AreaTextTakesNoValue", {"--area-text=J"}, "--area-text"}),
    [](const ::testing::TestParamInfo<ConflictCase>& info) { return info.param.name; });

TEST(CliDisc, FixMediaIdNeedsTheProductIdAndVersionInTheFile) {
    // The image ends 0x48 bytes into the header: the version is not in it.
    std::vector<unsigned char> bytes(512 + 256, 0x11);
    testimage::PutHeader(bytes.data() + 512, "JUE");
    bytes.resize(512 + 0x48);
    TempDir dir;
    const std::string path = dir / "short.img";
    WriteBytes(path, bytes);
    const RunResult shown = RunCli({"show", "--json", path});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(nlohmann::json::parse(shown.out)["media_id_expected"].is_null());
    const RunResult r = RunCli({"set", path, "--fix-media-id"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("Media ID"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadBytes(path) == bytes);
}

// ---- show ----

struct ShowCase {
    const char* name;
    SectorLayout layout;
    const char* regions;
    const char* area;
    Damage damage;
    const char* layoutKey;
    bool edcOk;
    const char* areaText;
    const char* sectorWords;  // part of the human "Sector:" line
    const char* areaWords;    // part of the human "Area texts:" line
};
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

class DiscShow : public ::testing::TestWithParam<ShowCase> {};

std::string LineStarting(const std::string& text, const std::string& label) {
    std::size_t at = text.rfind(label, 0) == 0 ? 0 : text.find("\n" + label);
    if (at == std::string::npos) return "<missing>";
    if (at != 0) ++at;
    return text.substr(at, text.find('\n', at) - at);
}

TEST_P(DiscShow, JsonAndTextReportSectorAreaTextsAndMediaId) {
    const ShowCase& c = GetParam();
    std::mt19937 rng(0x5E0);
    DiscCase d{};
    d.layout = c.layout;
    d.regions = c.regions;
    d.area = c.area;
    d.damage = c.damage;
    const Image img = BuildCase(d, rng);
    TempDir dir;
    const std::string path = dir / "disc.img";
    WriteBytes(path, img.bytes);

    const RunResult r = RunCli({"show", "--json", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::ordered_json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j["offset"], img.headerOffset);
    EXPECT_EQ(j["sector"], nlohmann::ordered_json({{"layout", c.layoutKey}, {"edc_ok", c.edcOk}}));
    EXPECT_EQ(j["area_text"], c.areaText);
    EXPECT_EQ(j["media_id"], "1C9F");
    const std::string expected = MediaIdOf(img.bytes.data() + img.headerOffset);
    EXPECT_EQ(j["media_id_expected"], expected);

    const RunResult text = RunCli({"show", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::string sector = LineStarting(text.out, "Sector:");
    EXPECT_NE(sector.find(c.sectorWords), std::string::npos) << sector;
    const std::string area = LineStarting(text.out, "Area texts:");
    EXPECT_NE(area.find(c.areaWords), std::string::npos) << area;
    const std::string media = LineStarting(text.out, "Expected Media ID:");
    EXPECT_NE(media.find(expected), std::string::npos) << media;
    // The sample's stored ID is not its checksum; the text says so.
    ASSERT_NE(expected, "1C9F");
    EXPECT_NE(media.find("differs"), std::string::npos) << media;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DiscShow,
    ::testing::Values(ShowCase{"PlainAgrees", kPlain, "JUE", "JUE", Damage::None, "plain", false,
                               "agrees", "plain", "agree with"},
                      ShowCase{"PlainNoBlock", kPlain, "JUE", "JUE", Damage::NoBlock, "plain",
                               false, "absent", "plain", "absent"},
                      ShowCase{"PlainAfterEightZeroBytes", kPlain, "JUE", "JUE", Damage::ZeroLeadIn,
                               "plain", false, "agrees", "plain 2048-byte data", "agree with"},
                      ShowCase{"PlainBrokenCodeIsAbsent", kPlain, "J  ", "J  ", Damage::BrokenCode,
                               "plain", false, "absent", "plain", "absent"},
                      ShowCase{"Mode1Differs", kMode1, "J  ", "JUE", Damage::None, "mode1_2352",
                               true, "differs", "2352-byte Mode 1, EDC/ECC kept", "--area-text"},
                      // Raw by its sync, with an EDC that fails; the area block is found six
                      // raw sectors on.
                      ShowCase{"Mode1BadEdcIsRawAndBroken", kMode1, "JUE", "JUE",
                               Damage::HeaderEdc, "mode1_2352", false, "agrees",
                               "2352-byte Mode 1, EDC fails its check", "agree with"},
                      ShowCase{"Mode2Form1", kMode2, " U ", " U ", Damage::None, "mode2f1_2352",
                               true, "agrees", "2352-byte Mode 2 Form 1", "agree with"},
                      ShowCase{"Mode2Form1_2336", kMode2336, "  E", "J E", Damage::None,
                               "mode2f1_2336", true, "differs", "2336-byte Mode 2 Form 1",
                               "differ"}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

// Stored and expected Media ID agree after --fix-media-id, by show's own word.
TEST(CliDisc, ShowAgreesAfterFixMediaId) {
    std::mt19937 rng(11);
    const Image img = testimage::Build(Recipe{}, rng);
    TempDir dir;
    const std::string path = dir / "disc.img";
    WriteBytes(path, img.bytes);
    ASSERT_EQ(RunCli({"set", path, "--fix-media-id", "--product-id", "T-999"}).exitCode, 0);
    const auto j = nlohmann::json::parse(RunCli({"show", "--json", path}).out);
    EXPECT_EQ(j["media_id"], j["media_id_expected"]);
    EXPECT_EQ(j["product_id"], "T-999     ");
    const std::string text = RunCli({"show", path}).out;
    EXPECT_NE(LineStarting(text, "Expected Media ID:").find("matches"), std::string::npos);
}

// ---- dry run ----

TEST(CliDisc, DryRunNamesHeaderAreaAndParityChangesAndWritesNothing) {
    std::mt19937 rng(3);
    Recipe r;
    r.layout = SectorLayout::Mode1_2352;
    r.regions = "J  ";
    r.areaTexts = {true, false, false};
    const Image img = testimage::Build(r, rng);
    TempDir dir;
    const std::string path = dir / "disc.img";
    WriteBytes(path, img.bytes);

    std::array<unsigned char, 256> header{};
    std::memcpy(header.data(), img.bytes.data() + img.headerOffset, 256);
    std::memcpy(header.data() + 0x30, "JUE", 3);
    const std::int64_t headerSector = img.SectorStart(img.headerSector);
    const std::int64_t areaSector = img.SectorStart(img.headerSector + 6);
    const std::string expected = "media_id: \"1C9F\" -> \"" + MediaIdOf(header.data()) +
                                 "\"\n"
                                 "region_u: \" \" -> \"U\"\n"
                                 "region_e: \" \" -> \"E\"\n"
                                 "edc_ecc: header sector at " +
                                 std::to_string(headerSector) +
                                 " (mode1_2352) recomputed\n"
                                 "area_text: \"J  \" -> \"JUE\"\n"
                                 "edc_ecc: area sector at " +
                                 std::to_string(areaSector) + " (mode1_2352) recomputed\n";
    const RunResult run = RunCli({"set", path, "--region-free", "--fix-media-id", "--dry-run"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(ReadBytes(path) == img.bytes);

    // A preview reads only: the same on a read-only image, run as an ordinary user.
    ASSERT_TRUE(SetReadOnly(path, true));
    const RunResult readOnly =
        RunCli({"set", path, "--region-free", "--fix-media-id", "--dry-run"}, true);
    EXPECT_EQ(readOnly.exitCode, 0) << readOnly.err;
    EXPECT_EQ(readOnly.out, expected);
    ASSERT_TRUE(SetReadOnly(path, false));

    // The texts alone: no header line, only the block and its sector.
    const RunResult texts = RunCli({"set", path, "--area-text", "--regions", "U", "--dry-run"});
    ASSERT_EQ(texts.exitCode, 0) << texts.err;
    EXPECT_NE(texts.out.find("area_text: \"J  \" -> \" U \"\n"), std::string::npos) << texts.out;

    // Texts that already agree: nothing to say, nothing written.
    const RunResult same = RunCli({"set", path, "--area-text", "--dry-run"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out, "");
    const RunResult real = RunCli({"set", path, "--area-text"});
    EXPECT_EQ(real.exitCode, 0) << real.err;
    EXPECT_TRUE(ReadBytes(path) == img.bytes);
}

}  // namespace
