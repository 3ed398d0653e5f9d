// Failing reads and writes through a store whose file can be made to fail: the outcome says what
// happened, nothing but header bytes change, the edit stays in the copy for a later save, and the
// same store goes on to work with the next image. Portable: runs on Windows too.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "FaultImages.h"
#include "VirtualImage.h"

namespace {

using namespace faults;

struct ReadFaultCase {
    const char* name;
    Bytes (*small)();  // the image's bytes, or null for the 12 MB image
};

void PrintTo(const ReadFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadFaults : public ::testing::TestWithParam<ReadFaultCase> {};

// Fails each read of a clean load in turn (every one of a small image's, a spread of a large
// image's). A failed read during the search is a ReadError, never "no header"; one after the
// header was found (probing the sector around it) may leave the header located, but then a
// save must still keep a raw sector's EDC valid: a failed probe must not corrupt the sector.
TEST_P(ReadFaults, NeverTakenForNoHeaderAndNeverCorruptsASave) {
    const ReadFaultCase& c = GetParam();
    auto make = [&] { return c.small ? VirtualImage::FromBytes(c.small()) : LargeImage(); };
    std::int64_t reads = 0, offset = -1;
    {
        Store clean(make());
        ASSERT_EQ(clean.header.OpenAndLocate(""), LocateOutcome::Located);
        reads = clean.image->ReadCalls();
        offset = clean.header.HeaderOffset();
    }
    int tried = 0;
    const std::int64_t step = c.small ? 1 : std::max<std::int64_t>(1, reads / 7);
    for (std::int64_t k = 0; k < reads;
         k += (k + step < reads ? step : std::max<std::int64_t>(1, reads - 1 - k))) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads));
        Store s(make());
        const VirtualImage before = *s.image;
        s.faults->failReadCall = k;
        const LocateOutcome outcome = s.header.OpenAndLocate("");
        EXPECT_TRUE(s.reports.empty());  // not "can't open": the image did open
        s.header.SetTitle("EDIT");
        const WriteOutcome wrote = s.header.WriteBack();
        if (outcome == LocateOutcome::ReadError) {
            EXPECT_FALSE(s.header.IsLocated());
            EXPECT_EQ(wrote, WriteOutcome::NothingToWrite) << "[silent]";
            EXPECT_TRUE(s.image->Writes().empty());
        } else {
            ASSERT_EQ(outcome, LocateOutcome::Located) << "[silent] a failed read was not reported";
            EXPECT_EQ(s.header.HeaderOffset(), offset);
            EXPECT_EQ(wrote, WriteOutcome::Written);
            for (int layout = 0; layout < 3; ++layout) {
                const auto& g = vtest::kRawGeometries[layout];
                if (vtest::LeadLooks(before, offset, layout) &&
                    vtest::EdcHolds(before, g, offset - g.dataOffset)) {
                    EXPECT_TRUE(vtest::EdcHolds(*s.image, g, offset - g.dataOffset))
                        << "[silent] the save left the header's sector with a wrong EDC";
                }
            }
        }
        if (HasFailure()) return;
        ++tried;
    }
    std::cout << "vantor-cases: " << tried << "\n";  // read by scripts/reliability
}

// RawImage: a failed read while probing the sector around the header must not be taken for
// "not a raw sector", or the save would write the header without new EDC/ECC.
INSTANTIATE_TEST_SUITE_P(Table, ReadFaults,
                         ::testing::Values(ReadFaultCase{"EachReadOfASmallImage", SmallImage},
                                           ReadFaultCase{"EachReadOfARawSector", RawImage},
                                           ReadFaultCase{"ReadsAcrossA12MBImage", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFaults, SizeThatCannotBeToldIsAReadError) {
    Store s(VirtualImage::FromBytes(SmallImage()));
    s.faults->sizeUnknown = true;
    EXPECT_EQ(s.header.OpenAndLocate(""), LocateOutcome::ReadError);
    EXPECT_EQ(s.header.WriteBack(), WriteOutcome::NothingToWrite);
    EXPECT_TRUE(s.image->Writes().empty());
}

TEST(ReadFaults, CancelledSearchWritesNothing) {
    Store s(LargeImage());
    std::atomic<bool> cancel{true};
    EXPECT_EQ(s.header.OpenAndLocate("", LocateOptions{false, &cancel}), LocateOutcome::Cancelled);
    EXPECT_EQ(s.header.WriteBack(), WriteOutcome::NothingToWrite);
    EXPECT_TRUE(s.image->Writes().empty());
    ExpectStoreStillWorks(s.header);
}

// Frames a raw 2352-byte Mode 1 sector at start around the user data already there and
// stores its EDC (P and Q stay zero: only the EDC tells the store that a sector is raw).
void FrameMode1(Bytes& image, std::size_t start) {
    image[start] = 0x00;
    for (std::size_t i = 1; i <= 10; ++i) image[start + i] = 0xFF;
    image[start + 11] = 0x00;
    image[start + 15] = 0x01;
    const std::uint32_t edc = vtest::Edc(Bytes(image.begin() + std::ptrdiff_t(start),
                                               image.begin() + std::ptrdiff_t(start + 0x810)));
    for (std::size_t k = 0; k < 4; ++k)
        image[start + 0x810 + k] = static_cast<unsigned char>(edc >> (8 * k));
}

// Seven raw Mode 1 sectors after 64 bytes of filler: the header opens the first sector's
// data, and the area-protection block lies six sectors on, so that a load reads the lead-in,
// the header's sector, the block and the block's sector.
Bytes RawImageWithArea() {
    constexpr std::size_t kSector = 2352, kFirst = 64;
    Bytes image(kFirst + 7 * kSector);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(0x21 + i % 89);
    const Bytes h = Header("NEW IMAGE");
    std::copy(h.begin(), h.end(), image.begin() + kFirst + 16);
    const bool regions[3] = {true, true, true};
    const auto block = vtest::AreaBlock(regions);
    std::copy(block.begin(), block.end(), image.begin() + kFirst + 6 * kSector + 16 + 0x700);
    for (std::size_t s = 0; s < 7; ++s) FrameMode1(image, kFirst + s * kSector);
    return image;
}

// A plain image with its header at 1000 and an area block (Japan only) where a plain image
// has it: every observable of the store differs from the raw image's.
Bytes PlainImageWithArea() {
    Bytes image(1000 + 0x3700 + 200);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(0x80 | (i % 97));
    Bytes h = Header("PREVIOUS");
    h[0x30] = 'J';
    std::copy(h.begin(), h.end(), image.begin() + 1000);
    const bool regions[3] = {true, false, false};
    const auto block = vtest::AreaBlock(regions);
    std::copy(block.begin(), block.end(), image.begin() + 1000 + 0x3700);
    return image;
}

// Everything a caller can see of the store.
struct StoreView {
    bool open = false;
    bool located = false;
    std::int64_t offset = 0;
    std::array<unsigned char, 256> bytes{};
    std::size_t inFile = 0;
    SectorLayout layout = SectorLayout::Plain;
    bool edcHeld = false;
    std::int64_t areaOffset = -1;
    SectorLayout areaLayout = SectorLayout::Plain;
    std::int64_t areaStart = 0;
    bool areaEdcHeld = false;
    AreaTextState areaState = AreaTextState::Absent;
    std::string expectedMediaId;
    std::vector<bool> fieldsInFile;

    static StoreView Of(const CBootHeader& h) {
        StoreView v;
        v.open = h.IsOpen();
        v.located = h.IsLocated();
        v.offset = h.HeaderOffset();
        v.bytes = h.HeaderBytes();
        v.inFile = h.HeaderBytesInFile();
        v.layout = h.HeaderSectorLayout();
        v.edcHeld = h.HeaderSectorEdcHeld();
        v.areaOffset = h.AreaTextOffset();
        v.areaLayout = h.AreaSectorLayout();
        v.areaStart = h.AreaSectorStart();
        v.areaEdcHeld = h.AreaSectorEdcHeld();
        v.areaState = h.GetAreaTextState();
        v.expectedMediaId = h.ExpectedMediaId();
        for (const HeaderFieldInfo& f : kHeaderFields)
            v.fieldsInFile.push_back(h.FieldInFile(f.field));
        return v;
    }
    bool operator==(const StoreView& o) const {
        return open == o.open && located == o.located && offset == o.offset && bytes == o.bytes &&
               inFile == o.inFile && layout == o.layout && edcHeld == o.edcHeld &&
               areaOffset == o.areaOffset && areaLayout == o.areaLayout &&
               areaStart == o.areaStart && areaEdcHeld == o.areaEdcHeld &&
               areaState == o.areaState && expectedMediaId == o.expectedMediaId &&
               fieldsInFile == o.fieldsInFile;
    }
};

// Two images: the previous one loads cleanly, the raw one fails as its faults say. Paths
// stay empty (these images are not on disk); rawNext picks which one the next load opens.
struct TwoImages {
    CBootHeader header;
    std::shared_ptr<VirtualImage> previous = VirtualImage::FromBytes(PlainImageWithArea());
    std::shared_ptr<VirtualImage> raw = VirtualImage::FromBytes(RawImageWithArea());
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::vector<std::string> reports;
    bool rawNext = false;

    TwoImages() {
        header.SetReporter([this](const std::string& m) { reports.push_back(m); });
        header.SetOpener([this](const std::string&, bool readOnly) -> std::unique_ptr<CImageFile> {
            if (!rawNext) return std::make_unique<VirtualImageFile>(previous, Faults{});
            auto f = std::make_shared<Faults>(*faults);
            f->readOnly = f->readOnly || readOnly;
            return std::make_unique<VirtualImageFile>(raw, f);
        });
    }
};

// A load that fails at any of its reads (search, header, sector probe, area probe) changes
// nothing: the previous image stays open and located, every observable is as it was, and a
// save still goes into the previous image and nowhere else.
TEST(ReadFaults, FailedLoadLeavesThePreviousImageLoaded) {
    std::int64_t reads = 0;
    StoreView rawView;
    {
        TwoImages clean;
        clean.rawNext = true;
        ASSERT_EQ(clean.header.OpenAndLocate(""), LocateOutcome::Located);
        reads = clean.raw->ReadCalls();
        rawView = StoreView::Of(clean.header);
        // The raw image differs from the previous one in every observable that can differ.
        ASSERT_EQ(rawView.layout, SectorLayout::Mode1_2352);
        ASSERT_TRUE(rawView.edcHeld);
        ASSERT_EQ(rawView.areaLayout, SectorLayout::Mode1_2352);
        ASSERT_TRUE(rawView.areaEdcHeld);
    }
    ASSERT_GE(reads, 5);  // lead-in, header, its sector, the block, the block's sector at least

    for (std::int64_t k = 0; k < reads; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads));
        TwoImages s;
        ASSERT_EQ(s.header.OpenAndLocate(""), LocateOutcome::Located);
        const StoreView before = StoreView::Of(s.header);
        ASSERT_EQ(before.layout, SectorLayout::Plain);
        ASSERT_EQ(before.areaState, AreaTextState::Agrees);
        ASSERT_FALSE(before == rawView);

        s.faults->failReadCall = k;
        s.rawNext = true;
        EXPECT_EQ(s.header.OpenAndLocate(""), LocateOutcome::ReadError);
        EXPECT_TRUE(s.reports.empty());
        EXPECT_TRUE(StoreView::Of(s.header) == before)
            << "[silent] the failed load changed the store";
        EXPECT_EQ(s.header.GetTitle().substr(0, 8), "PREVIOUS");

        s.header.SetTitle("SAVED");
        EXPECT_EQ(s.header.WriteBack(), WriteOutcome::Written);
        EXPECT_TRUE(s.raw->Writes().empty())
            << "[outside-header] a save went into the image that failed";
        EXPECT_EQ(s.previous->Bytes(1000 + 0x80, 6), Bytes({'S', 'A', 'V', 'E', 'D', ' '}));
        if (HasFailure()) return;
    }

    // A search cancelled half-way keeps the previous image just the same.
    TwoImages s;
    ASSERT_EQ(s.header.OpenAndLocate(""), LocateOutcome::Located);
    const StoreView before = StoreView::Of(s.header);
    std::atomic<bool> cancel{true};
    s.rawNext = true;
    EXPECT_EQ(s.header.OpenAndLocate("", LocateOptions{false, &cancel}), LocateOutcome::Cancelled);
    EXPECT_TRUE(StoreView::Of(s.header) == before);
    std::cout << "vantor-cases: " << reads + 1 << "\n";  // read by scripts/reliability
}

struct WriteFaultCase {
    const char* name;
    bool raw;               // the header lies in a raw sector with a valid EDC
    bool failAll;           // every write fails
    std::int64_t failCall;  // or only this write
    std::size_t partial;    // bytes a failing write lands first
    bool readOnly;          // opened for reading only
};

void PrintTo(const WriteFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFaults : public ::testing::TestWithParam<WriteFaultCase> {};

// The save reports Failed, changes nothing outside the fields set, keeps the edit in the
// copy, and a save after the fault is gone writes it (and the sector's parity) in full.
TEST_P(WriteFaults, FailedIsReportedAndTheEditIsKeptForTheNextSave) {
    const WriteFaultCase& c = GetParam();
    const Bytes bytes = c.raw ? RawImage() : SmallImage();
    const std::int64_t h = c.raw ? 100 + 16 : 1000;
    Store s(VirtualImage::FromBytes(bytes));
    const VirtualImage before = *s.image;
    ASSERT_EQ(s.header.OpenAndLocate("", LocateOptions{c.readOnly, nullptr}),
              LocateOutcome::Located);
    ASSERT_EQ(s.header.HeaderOffset(), h);
    s.faults->failWrites = c.failAll;
    s.faults->failWriteCall = c.failCall;
    s.faults->partialWrite = c.partial;
    s.header.SetTitle("NEW TITLE");

    EXPECT_EQ(s.header.WriteBack(), WriteOutcome::Failed) << "[silent]";
    EXPECT_TRUE(s.reports.empty());
    // Parity may have been rewritten only if its own write went through; nothing else moved.
    for (const auto& w : s.image->Writes())
        for (std::int64_t i = w.offset; i < w.offset + std::int64_t(w.size); ++i) {
            const bool parity = c.raw && i >= 100 + 0x810 && i < 100 + 0x930;
            if (s.image->At(i) != before.At(i)) {
                EXPECT_TRUE(parity || (i >= h + 0x80 && i < h + 0xFF))
                    << "[outside-header] byte " << i;
            }
        }
    EXPECT_EQ(s.header.GetTitle(), "NEW TITLE" + std::string(118, ' '));  // still in the copy
    EXPECT_TRUE(s.header.IsLocated());

    if (c.readOnly) return;  // an image opened for reading stays that way
    s.faults->failWrites = false;
    s.faults->failWriteCall = -1;
    EXPECT_EQ(s.header.WriteBack(), WriteOutcome::Written);
    EXPECT_EQ(s.image->Bytes(h + 0x80, 10),
              Bytes({'N', 'E', 'W', ' ', 'T', 'I', 'T', 'L', 'E', ' '}));
    ExpectOnlyTitleChanged(before, *s.image, h, c.raw ? 100 : -1);
    if (c.raw) {
        EXPECT_TRUE(vtest::EdcHolds(*s.image, vtest::kRawGeometries[0], 100))
            << "[silent] Written, but the sector's EDC is wrong";
    } else {
        for (std::int64_t i = 0; i < before.Size(); ++i) {
            if (i < h + 0x80 || i >= h + 0xFF) {
                ASSERT_EQ(s.image->At(i), before.At(i)) << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteFaults,
    ::testing::Values(WriteFaultCase{"EveryWriteFails", false, true, -1, 0, false},
                      WriteFaultCase{"WriteLandsHalfThenFails", false, true, -1, 128, false},
                      WriteFaultCase{"OpenedReadOnly", false, false, -1, 0, true},
                      WriteFaultCase{"RawHeaderWriteFails", true, false, 0, 0, false},
                      // The sector's one write lands its header but not its EDC, or its EDC
                      // but not all of its ECC: the EDC no longer holds, and the next save
                      // must still repair it.
                      WriteFaultCase{"RawParityWriteFails", true, false, 0, 1200, false},
                      WriteFaultCase{"RawLastParityWriteFails", true, false, 0, 0x820, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
