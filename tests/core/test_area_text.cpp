// The area-protection block: recognition, rewriting, and bringing it in step through the
// header store, per sector layout.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AreaText.h"
#include "BootHeader.h"
#include "SectorCheck.h"

using namespace testimage;

namespace {

using Block = std::array<unsigned char, areatext::kBlockSize>;

Block MakeBlock(const AreaRegions& texts) {
    Block b{};
    PutAreaBlock(b.data(), texts);
    return b;
}

std::string SlotText(const unsigned char* block, std::size_t slot) {
    return std::string(reinterpret_cast<const char*>(block + slot * 32 + 4), 28);
}

}  // namespace

TEST(AreaBlock, Recognise) {
    struct Row {
        const char* name;
        Block block;
        bool recognised;
        AreaRegions regions;
    };
    auto with = [](AreaRegions texts, std::size_t at, unsigned char value) {
        Block b = MakeBlock(texts);
        b[at] = value;
        return b;
    };
    auto swapSlots = [] {
        Block b = MakeBlock({true, true, false});
        std::memcpy(b.data() + 4, AreaSlotText(1), 28);
        std::memcpy(b.data() + 36, AreaSlotText(0), 28);
        return b;
    };
    const std::vector<Row> rows = {
        {"all_three", MakeBlock({true, true, true}), true, {true, true, true}},
        {"none", MakeBlock({false, false, false}), true, {false, false, false}},
        {"japan_only", MakeBlock({true, false, false}), true, {true, false, false}},
        {"usa_europe", MakeBlock({false, true, true}), true, {false, true, true}},
        {"code_byte_wrong", with({true, true, true}, 32 + 1, 0xA1), false, {}},
        {"last_code_byte_wrong", with({true, true, true}, 64 + 3, 0x01), false, {}},
        {"text_typo", with({true, true, true}, 32 + 4 + 18, '!'), false, {}},
        {"lowercase", with({true, true, true}, 64 + 4 + 4, 'e'), false, {}},
        {"padding_not_space", with({true, true, true}, 64 + 31, 0x00), false, {}},
        {"blank_with_a_dot", with({false, false, false}, 4 + 27, '.'), false, {}},
        {"texts_in_wrong_slots", swapSlots(), false, {}},
    };
    for (const auto& row : rows) {
        AreaRegions got{true, true, true};
        const AreaRegions before = got;
        EXPECT_EQ(RecogniseAreaBlock(row.block.data(), row.block.size(), got), row.recognised)
            << row.name;
        EXPECT_EQ(got, row.recognised ? row.regions : before) << row.name;
    }
    Block full = MakeBlock({true, true, true});
    AreaRegions got{};
    EXPECT_FALSE(RecogniseAreaBlock(full.data(), full.size() - 1, got));
}

TEST(AreaBlock, SlotTextsAreTheExactStrings) {
    EXPECT_EQ(std::string(AreaSlotText(0)), "For JAPAN,TAIWAN,PHILIPINES.");
    EXPECT_EQ(std::string(AreaSlotText(1)), "For USA and CANADA.         ");
    EXPECT_EQ(std::string(AreaSlotText(2)), "For EUROPE.                 ");
}

// Every target from every start: the result is recognised with exactly the target regions,
// code bytes and the bytes around the block untouched.
TEST(AreaBlock, RewriteRoundTrip) {
    for (unsigned from = 0; from < 8; ++from) {
        for (unsigned to = 0; to < 8; ++to) {
            const AreaRegions start{bool(from & 1), bool(from & 2), bool(from & 4)};
            const AreaRegions target{bool(to & 1), bool(to & 2), bool(to & 4)};
            std::vector<unsigned char> buf(8 + areatext::kBlockSize + 8, 0xE7);
            PutAreaBlock(buf.data() + 8, start);
            ASSERT_TRUE(RewriteAreaBlock(buf.data() + 8, areatext::kBlockSize, target));
            AreaRegions got{};
            ASSERT_TRUE(RecogniseAreaBlock(buf.data() + 8, areatext::kBlockSize, got));
            EXPECT_EQ(got, target) << from << "->" << to;
            EXPECT_EQ(CompareAreaBlock(buf.data() + 8, areatext::kBlockSize, target),
                      AreaTextState::Agrees);
            for (std::size_t s = 0; s < 3; ++s)
                EXPECT_EQ(0, std::memcmp(buf.data() + 8 + 32 * s, areatext::kCode, 4));
            for (std::size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(buf[i], 0xE7);
                EXPECT_EQ(buf[buf.size() - 1 - i], 0xE7);
            }
        }
    }
    Block odd = MakeBlock({true, false, true});
    odd[40] = 'x';
    const Block kept = odd;
    EXPECT_FALSE(RewriteAreaBlock(odd.data(), odd.size(), {true, true, true}));
    EXPECT_EQ(odd, kept);
    EXPECT_EQ(CompareAreaBlock(odd.data(), odd.size(), {true, false, true}), AreaTextState::Absent);
    const Block some = MakeBlock({true, false, true});
    EXPECT_EQ(CompareAreaBlock(some.data(), some.size(), {true, false, false}),
              AreaTextState::Differs);
}

TEST(AreaBlock, RegionsFromHeaderSymbols) {
    struct Row {
        const char* symbols;  // header 0x30-0x32
        AreaRegions expect;
    };
    const Row rows[] = {
        {"JUE", {true, true, true}},    {"J  ", {true, false, false}},
        {" UE", {false, true, true}},   {"UJE", {false, false, true}},
        {"jue", {false, false, false}}, {"\0\0\0", {false, false, false}},
    };
    for (const auto& row : rows) {
        std::array<unsigned char, 256> header{};
        std::memcpy(header.data() + 0x30, row.symbols, 3);
        EXPECT_EQ(RegionsFromHeader(header.data(), header.size()), row.expect) << row.symbols;
    }
}

namespace {

struct LayoutRow {
    const char* name;
    SectorLayout layout;
    unsigned firstLba;
};

const LayoutRow kLayoutRows[] = {
    {"plain_2048", SectorLayout::Plain, 0},
    {"mode1", SectorLayout::Mode1_2352, 0},
    {"mode2_2352_far", SectorLayout::Mode2F1_2352, 45'150},
    {"mode2_2336", SectorLayout::Mode2F1_2336, 0},
};

Recipe RecipeFor(const LayoutRow& row, AreaRegions texts, const char* symbols) {
    Recipe r;
    r.layout = row.layout;
    r.firstLba = row.firstLba;
    r.areaTexts = texts;
    r.regions = symbols;
    return r;
}

// Header, area block, and the EDC/ECC of both their sectors in a raw image.
Ranges AllowedRanges(const Image& img, bool area) {
    Ranges allowed = {{img.headerOffset, img.headerOffset + 256}};
    if (area) allowed.push_back({img.areaOffset, img.areaOffset + 96});
    if (IsRaw(img.layout)) {
        for (unsigned s : {img.headerSector, img.headerSector + 6}) {
            if (s != img.headerSector && !area) continue;
            const Ranges p = ParityRanges(img.layout, img.SectorStart(s));
            allowed.insert(allowed.end(), p.begin(), p.end());
        }
    }
    return allowed;
}

void ExpectAllSectorsGood(const Image& img, const std::vector<unsigned char>& bytes,
                          const char* name) {
    if (!IsRaw(img.layout)) return;
    const std::size_t count = (img.bytes.size() - std::size_t(img.firstSector)) / img.sectorSize;
    for (unsigned s = 0; s < count; ++s)
        EXPECT_TRUE(sectorcheck::SectorGood(
            img.layout, bytes.data() + img.firstSector + std::int64_t(s) * img.sectorSize))
            << name << " sector " << s;
}

}  // namespace

TEST(AreaTextWriteBack, BringsTextsInStepPerLayout) {
    for (const auto& row : kLayoutRows) {
        std::mt19937 rng(51);
        const Image img = Build(RecipeFor(row, {true, false, false}, "J  "), rng);
        TempFile file(img.bytes);
        CBootHeader header;
        ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located) << row.name;
        EXPECT_EQ(header.AreaTextOffset(), img.areaOffset) << row.name;
        EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Agrees) << row.name;
        header.SetRegionU("U");
        EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Differs) << row.name;

        ASSERT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::Written) << row.name;
        EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Agrees) << row.name;
        const auto after = file.Read();
        const unsigned char* block = after.data() + img.areaOffset;
        EXPECT_EQ(SlotText(block, 0), AreaSlotText(0)) << row.name;
        EXPECT_EQ(SlotText(block, 1), AreaSlotText(1)) << row.name;
        EXPECT_EQ(SlotText(block, 2), std::string(28, ' ')) << row.name;
        const Ranges allowed = AllowedRanges(img, true);
        for (std::int64_t at : Changed(img.bytes, after))
            EXPECT_TRUE(Inside(at, allowed)) << row.name << " changed byte " << at;
        ExpectAllSectorsGood(img, after, row.name);

        // Region-free: all three symbols and all three texts.
        header.SetRegionJ("J");
        header.SetRegionU("U");
        header.SetRegionE("E");
        ASSERT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::Written) << row.name;
        const auto free = file.Read();
        for (std::size_t s = 0; s < 3; ++s)
            EXPECT_EQ(SlotText(free.data() + img.areaOffset, s), AreaSlotText(s)) << row.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(free.data() + img.headerOffset + 0x30), 3),
                  "JUE");
        ExpectAllSectorsGood(img, free, row.name);

        CBootHeader again;
        ASSERT_EQ(again.OpenAndLocate(file.Path()), LocateOutcome::Located);
        EXPECT_EQ(again.GetAreaTextState(), AreaTextState::Agrees) << row.name;
    }
}

// The dialog's rule: texts follow only when the symbols changed; the CLI's rule: texts are
// required. Leave never touches them.
TEST(AreaTextWriteBack, ModesDecideWhetherTheBlockIsWritten) {
    struct Row {
        const char* name;
        const char* changeSymbols;  // nullptr: symbols stay as loaded
        AreaTextWrite mode;
        bool blockWritten;
    };
    const Row rows[] = {
        {"leave_with_change", "JUE", AreaTextWrite::Leave, false},
        {"follow_with_change", "JUE", AreaTextWrite::FollowRegionChanges, true},
        {"follow_without_change", nullptr, AreaTextWrite::FollowRegionChanges, false},
        {"follow_symbol_bytes_but_same_regions", "JUx", AreaTextWrite::FollowRegionChanges, false},
        {"require_without_change", nullptr, AreaTextWrite::Require, true},
    };
    for (const auto& layoutRow : kLayoutRows) {
        for (const auto& row : rows) {
            std::mt19937 rng(61);
            // The file's texts already differ from its symbols ("JU " against Japan only).
            const Image img = Build(RecipeFor(layoutRow, {true, false, false}, "JU "), rng);
            TempFile file(img.bytes);
            CBootHeader header;
            ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
            EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Differs);
            header.SetTitle("SAVED");
            if (row.changeSymbols) {
                header.SetRegionJ(std::string(1, row.changeSymbols[0]));
                header.SetRegionU(std::string(1, row.changeSymbols[1]));
                header.SetRegionE(std::string(1, row.changeSymbols[2]));
            }
            ASSERT_EQ(header.WriteBack({row.mode}), WriteOutcome::Written) << row.name;
            const auto after = file.Read();
            const bool blockChanged =
                std::memcmp(after.data() + img.areaOffset, img.bytes.data() + img.areaOffset, 96) != 0;
            EXPECT_EQ(blockChanged, row.blockWritten) << layoutRow.name << " " << row.name;
            const Ranges allowed = AllowedRanges(img, row.blockWritten);
            for (std::int64_t at : Changed(img.bytes, after))
                EXPECT_TRUE(Inside(at, allowed))
                    << layoutRow.name << " " << row.name << " changed byte " << at;
            ExpectAllSectorsGood(img, after, row.name);
        }
    }
}

// Without a recognised block: Require writes nothing at all; the dialog's rule writes the
// symbols alone.
TEST(AreaTextWriteBack, UnrecognisedBlockRefusesOrWritesSymbolsAlone) {
    struct Row {
        const char* name;
        bool area;
        std::size_t spoilAt;  // byte of the block to spoil, or 96 for none
    };
    const Row rows[] = {
        {"no_block", false, 96},
        {"code_byte_spoilt", true, 33},
        {"text_spoilt", true, 64 + 10},
    };
    for (const auto& layoutRow : kLayoutRows) {
        for (const auto& row : rows) {
            std::mt19937 rng(71);
            Recipe r = RecipeFor(layoutRow, {true, false, false}, "J  ");
            r.area = row.area;
            Image img = Build(r, rng);
            if (row.area && row.spoilAt < 96) {
                img.bytes[std::size_t(img.areaOffset) + row.spoilAt] ^= 0x40;
                if (IsRaw(img.layout))
                    EncodeSector(img.layout, img.Sector(img.headerSector + 6));
            }
            TempFile file(img.bytes);
            CBootHeader header;
            ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
            EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Absent) << row.name;
            EXPECT_EQ(header.AreaTextOffset(), -1) << row.name;
            header.SetRegionE("E");
            EXPECT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::AreaTextAbsent)
                << layoutRow.name << " " << row.name;
            EXPECT_EQ(file.Read(), img.bytes) << layoutRow.name << " " << row.name;

            ASSERT_EQ(header.WriteBack({AreaTextWrite::FollowRegionChanges}), WriteOutcome::Written);
            const auto after = file.Read();
            const Ranges allowed = AllowedRanges(img, false);
            for (std::int64_t at : Changed(img.bytes, after))
                EXPECT_TRUE(Inside(at, allowed)) << row.name << " changed byte " << at;
            EXPECT_EQ(after[std::size_t(img.headerOffset + 0x32)], 'E');
        }
    }
}

// The block is checked again from the file when written: spoilt since it was found, it is
// refused.
TEST(AreaTextWriteBack, BlockSpoiltAfterLocateIsRefused) {
    std::mt19937 rng(81);
    const Image img = Build(RecipeFor(kLayoutRows[1], {true, true, true}, "JUE"), rng);
    TempFile file(img.bytes);
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
    ASSERT_EQ(header.GetAreaTextState(), AreaTextState::Agrees);
    auto spoilt = img.bytes;
    spoilt[std::size_t(img.areaOffset + 40)] = '?';
    file.Write(spoilt);
    header.SetRegionE(" ");
    EXPECT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::AreaTextAbsent);
    EXPECT_EQ(file.Read(), spoilt);
}

// The block's sector had a wrong EDC: its text changes, its EDC/ECC stay as they were.
TEST(AreaTextWriteBack, BlockSectorWithWrongEdcGetsTextOnly) {
    for (const auto& layoutRow : kLayoutRows) {
        if (!IsRaw(layoutRow.layout)) continue;
        std::mt19937 rng(91);
        Image img = Build(RecipeFor(layoutRow, {true, false, false}, "J  "), rng);
        const Ranges blockParity = ParityRanges(img.layout, img.SectorStart(img.headerSector + 6));
        img.bytes[std::size_t(blockParity[0].first)] ^= 0x01;  // break its EDC
        TempFile file(img.bytes);
        CBootHeader header;
        ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
        header.SetRegionE("E");
        ASSERT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::Written);
        const auto after = file.Read();
        EXPECT_EQ(SlotText(after.data() + img.areaOffset, 2), AreaSlotText(2)) << layoutRow.name;
        Ranges allowed = {{img.headerOffset, img.headerOffset + 256},
                          {img.areaOffset, img.areaOffset + 96}};
        const Ranges headerParity = ParityRanges(img.layout, img.SectorStart(img.headerSector));
        allowed.insert(allowed.end(), headerParity.begin(), headerParity.end());
        for (std::int64_t at : Changed(img.bytes, after))
            EXPECT_TRUE(Inside(at, allowed)) << layoutRow.name << " changed byte " << at;
        EXPECT_TRUE(sectorcheck::SectorGood(img.layout,
                                            after.data() + img.SectorStart(img.headerSector)));
    }
}

// Eight zero bytes before a plain image's header look like a 2336 subheader; the EDC does
// not hold, so the image is plain: only the header is written, and the block is found where
// a plain image has it.
TEST(AreaTextWriteBack, PlainImageWithZeroLeadIn) {
    std::mt19937 rng(101);
    Recipe r = RecipeFor(kLayoutRows[0], {false, true, false}, " U ");
    Image img = Build(r, rng);
    std::memset(img.bytes.data() + img.headerOffset - 8, 0, 8);
    TempFile file(img.bytes);
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(file.Path()), LocateOutcome::Located);
    EXPECT_EQ(header.HeaderSectorLayout(), SectorLayout::Plain);
    EXPECT_FALSE(header.HeaderSectorEdcHeld());
    EXPECT_EQ(header.AreaTextOffset(), img.headerOffset + 0x3700);
    EXPECT_EQ(header.AreaSectorLayout(), SectorLayout::Plain);
    header.SetRegionJ("J");
    ASSERT_EQ(header.WriteBack({AreaTextWrite::Require}), WriteOutcome::Written);
    const auto after = file.Read();
    EXPECT_EQ(SlotText(after.data() + img.areaOffset, 0), AreaSlotText(0));
    const Ranges allowed = {{img.headerOffset, img.headerOffset + 256},
                            {img.areaOffset, img.areaOffset + 96}};
    for (std::int64_t at : Changed(img.bytes, after))
        EXPECT_TRUE(Inside(at, allowed)) << "changed byte " << at;
}

TEST(AreaTextWriteBack, StateNamesForJson) {
    EXPECT_STREQ(AreaTextStateName(AreaTextState::Absent), "absent");
    EXPECT_STREQ(AreaTextStateName(AreaTextState::Agrees), "agrees");
    EXPECT_STREQ(AreaTextStateName(AreaTextState::Differs), "differs");
}

// Opening another image forgets the previous one's sector and block, even when nothing is
// located in it (the header copy itself stays, as it always has).
TEST(AreaTextWriteBack, NextImageForgetsSectorAndBlock) {
    std::mt19937 rng(111);
    const Image img = Build(RecipeFor(kLayoutRows[1], {true, true, true}, "JUE"), rng);
    TempFile raw(img.bytes);
    TempFile empty(std::vector<unsigned char>(5000, 0x20));
    CBootHeader header;
    ASSERT_EQ(header.OpenAndLocate(raw.Path()), LocateOutcome::Located);
    ASSERT_EQ(header.GetAreaTextState(), AreaTextState::Agrees);
    ASSERT_TRUE(header.HeaderSectorEdcHeld());
    ASSERT_EQ(header.OpenAndLocate(empty.Path()), LocateOutcome::NotLocated);
    EXPECT_EQ(header.GetAreaTextState(), AreaTextState::Absent);
    EXPECT_EQ(header.AreaTextOffset(), -1);
    EXPECT_EQ(header.HeaderSectorLayout(), SectorLayout::Plain);
    EXPECT_FALSE(header.HeaderSectorEdcHeld());
}

namespace {

// An image in memory whose writes fail while failAt lies inside them.
class CFlakyImage final : public CImageFile {
public:
    CFlakyImage(std::vector<unsigned char>& bytes, std::int64_t& failAt)
        : m_bytes(bytes), m_failAt(failAt) {}
    std::int64_t Size() override { return std::int64_t(m_bytes.size()); }
    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        if (offset < 0) return ReadStatus::Error;
        while (got < size && std::size_t(offset) + got < m_bytes.size()) {
            buffer[got] = m_bytes[std::size_t(offset) + got];
            ++got;
        }
        return ReadStatus::Ok;
    }
    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        if (m_failAt >= offset && m_failAt < offset + std::int64_t(size)) return false;
        std::memcpy(m_bytes.data() + offset, buffer, size);
        return true;
    }

private:
    std::vector<unsigned char>& m_bytes;
    std::int64_t& m_failAt;
};

}  // namespace

// A save whose block write failed leaves the symbols counted as unsaved, so the next save
// with the dialog's rule brings the texts in step after all.
TEST(AreaTextWriteBack, FailedBlockWriteIsRetriedByTheNextSave) {
    std::mt19937 rng(121);
    Image img = Build(RecipeFor(kLayoutRows[2], {true, false, false}, "J  "), rng);
    TempFile onDisk(img.bytes);  // the path must exist; the bytes live in memory
    std::vector<unsigned char> bytes = img.bytes;
    std::int64_t failAt = img.areaOffset + 40;
    CBootHeader header;
    header.SetOpener([&](const std::string&, bool) {
        return std::make_unique<CFlakyImage>(bytes, failAt);
    });
    ASSERT_EQ(header.OpenAndLocate(onDisk.Path()), LocateOutcome::Located);
    header.SetRegionE("E");
    EXPECT_EQ(header.WriteBack({AreaTextWrite::FollowRegionChanges}), WriteOutcome::Failed);
    EXPECT_EQ(SlotText(bytes.data() + img.areaOffset, 2), std::string(28, ' '));

    failAt = -1;
    ASSERT_EQ(header.WriteBack({AreaTextWrite::FollowRegionChanges}), WriteOutcome::Written);
    EXPECT_EQ(SlotText(bytes.data() + img.areaOffset, 2), AreaSlotText(2));
    EXPECT_TRUE(sectorcheck::SectorGood(img.layout, bytes.data() + img.SectorStart(img.headerSector + 6)));
    EXPECT_TRUE(sectorcheck::SectorGood(img.layout, bytes.data() + img.SectorStart(img.headerSector)));
}
