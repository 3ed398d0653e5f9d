// The boot sector file out and in, in every sector layout: export then import gives the image
// back byte for byte; a changed file lands in the 16 sectors' user data with raw sectors sealed
// again; anything that is not a boot sector file, or an image that cannot take it, changes
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BootSectorFile.h"
#include "SectorCheck.h"
#include "TestImages.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The name serves twice: PrintTo shows it when a test fails, and the suite at the end uses it
// unchanged as the test name suffix. It must therefore be unique and hold only letters, digits and
// underscores.
struct Layout {
    const char* name;
    SectorLayout layout;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Layout. Without it a failure would print the struct's raw bytes.
void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.name;
}

const Layout kLayouts[] = {
    {"plain", SectorLayout::Plain},
    {"mode1_2352", SectorLayout::Mode1_2352},
    {"mode2f1_2352", SectorLayout::Mode2F1_2352},
    {"mode2f1_2336", SectorLayout::Mode2F1_2336},
};

class BootSectorFileTest : public ::testing::TestWithParam<Layout> {
protected:
    // 20 sectors after 40 bytes of junk, the header at the start of sector 1.
    testimage::Image Build(unsigned sectors = 20) {
        // The generator is local and has a fixed seed, so each call with the same layout and
        // sector count starts from the same random state and a failure can be repeated.
        std::mt19937 rng(7);
        testimage::Recipe r;
        r.layout = GetParam().layout;
        r.sectors = sectors;
        return testimage::Build(r, rng);
    }
    // Callers dereference the returned pointer inside one statement. The image object is thus
    // destroyed when that statement ends, before the test reads the file back or opens it again.
    static std::unique_ptr<CImageFile> Open(const testimage::TempFile& f, bool readOnly = false) {
        return OpenImageFile(f.Path(), readOnly);
    }
};

TEST_P(BootSectorFileTest, ExportThenImportGivesTheImageBackByteForByte) {
    const testimage::Image img = Build();
    testimage::TempFile file(img.bytes);
    Bytes out;
    BootSectorResult r = ExportBootSectorFile(*Open(file, true), img.headerOffset, out);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(r.layout, GetParam().layout);
    // 16 sectors of 2048 user bytes each, whatever the raw sector size of the layout is.
    ASSERT_EQ(out.size(), 32768u);
    // Header first, then each sector's user data in turn.
    for (unsigned i = 0; i < 16; ++i)
        ASSERT_EQ(std::memcmp(out.data() + i * 2048,
                              img.Sector(1 + i) + sectorcheck::DataOffset(GetParam().layout), 2048),
                  0)
            << "sector " << i;
    r = ImportBootSectorFile(*Open(file), img.headerOffset, out);
    ASSERT_TRUE(r.Ok()) << r.message;
    // The whole file is compared, so in raw layouts the bytes around the user data must also come
    // out exactly as the builder made them.
    EXPECT_EQ(file.Read(), img.bytes);
}

TEST_P(BootSectorFileTest, AnImportedFileLandsInTheUserDataWithEverySectorSealed) {
    const testimage::Image img = Build();
    testimage::TempFile file(img.bytes);
    Bytes out;
    ASSERT_TRUE(ExportBootSectorFile(*Open(file, true), img.headerOffset, out).Ok());
    // The change starts at 256 to keep the header, and with it the signature that import asks for.
    // A step of 97 is far below 2048, so each of the 16 sectors gets changed bytes, and XOR with a
    // nonzero value never leaves a byte as it was.
    for (std::size_t i = 256; i < out.size(); i += 97) out[i] = std::uint8_t(out[i] ^ 0xA5);
    const BootSectorResult r = ImportBootSectorFile(*Open(file), img.headerOffset, out);
    ASSERT_TRUE(r.Ok()) << r.message;
    // All 16 sectors were changed, so a raw layout has to seal all 16, while the others have no
    // seal to renew.
    EXPECT_EQ(r.resealed, IsRaw(GetParam().layout) ? 16u : 0u);

    Bytes back;
    ASSERT_TRUE(ExportBootSectorFile(*Open(file, true), img.headerOffset, back).Ok());
    EXPECT_EQ(back, out);
    const Bytes now = file.Read();
    ASSERT_EQ(now.size(), img.bytes.size());
    // The header is in sector 1, so the file covers sectors 1 to 16 and the range ends where
    // sector 17 begins. Within it, bytes outside the user data may change too, because sealing
    // rewrites them.
    const std::int64_t first = img.SectorStart(1), end = img.SectorStart(17);
    for (std::size_t i = 0; i < now.size(); ++i)
        if (std::int64_t(i) < first || std::int64_t(i) >= end) {
            ASSERT_EQ(now[i], img.bytes[i]) << "byte " << i << " outside the 16 sectors";
        }
    // The layout test is part of the loop condition, so the body does not run at all for layouts
    // that are not raw.
    for (unsigned s = 1; IsRaw(GetParam().layout) && s <= 16; ++s)
        EXPECT_TRUE(sectorcheck::SectorGood(GetParam().layout, now.data() + img.SectorStart(s)))
            << "sector " << s;
}

struct Refusal {
    const char* name;
    std::size_t size;
    bool signature;
    BootSectorStatus status;
};

// The two sizes next to 32768 pin the length check from both sides. The empty row must keep
// signature false, since copying a signature into an empty vector would write out of bounds. The
// last row has the right size, so only its 0x11 fill can get it refused.
const Refusal kRefusals[] = {
    {"one byte short", 32767, true, BootSectorStatus::WrongSize},
    {"one byte long", 32769, true, BootSectorStatus::WrongSize},
    {"empty", 0, false, BootSectorStatus::WrongSize},
    {"no signature", 32768, false, BootSectorStatus::NoSignature},
};

TEST_P(BootSectorFileTest, AnythingButABootSectorFileChangesNothing) {
    const testimage::Image img = Build();
    testimage::TempFile file(img.bytes);
    // The rows share one file on disk. That works because each row must leave it as it was, so the
    // next one starts from the same image.
    for (const Refusal& refusal : kRefusals) {
        Bytes data(refusal.size, 0x11);
        if (refusal.signature) std::memcpy(data.data(), vt::kSig.data(), vt::kSig.size());
        const BootSectorResult r = ImportBootSectorFile(*Open(file), img.headerOffset, data);
        EXPECT_EQ(r.status, refusal.status) << refusal.name;
        EXPECT_FALSE(r.message.empty()) << refusal.name;
        EXPECT_EQ(file.Read(), img.bytes) << refusal.name;
    }
}

TEST_P(BootSectorFileTest, AnImageThatCannotTakeItChangesNothing) {
    // The image ends inside the 16 sectors.
    const testimage::Image shortImg = Build(12);
    testimage::TempFile shortFile(shortImg.bytes);
    // This data has the right size and the signature, so each refusal below has to come from the
    // image and not from the file being imported.
    Bytes data(32768, 0x22);
    std::memcpy(data.data(), vt::kSig.data(), vt::kSig.size());
    Bytes out;
    EXPECT_EQ(ExportBootSectorFile(*Open(shortFile, true), shortImg.headerOffset, out).status,
              BootSectorStatus::ImageShort);
    EXPECT_EQ(ImportBootSectorFile(*Open(shortFile), shortImg.headerOffset, data).status,
              BootSectorStatus::ImageShort);
    EXPECT_EQ(shortFile.Read(), shortImg.bytes);

    // The header is gone from where it was found.
    testimage::Image moved = Build();
    // Damages the fourth byte of the header in place while the offset passed to the import stays
    // the same, so the import must look at the image again and not rely on the offset.
    moved.bytes[std::size_t(moved.headerOffset) + 3] = 'X';
    testimage::TempFile movedFile(moved.bytes);
    EXPECT_EQ(ImportBootSectorFile(*Open(movedFile), moved.headerOffset, data).status,
              BootSectorStatus::NoHeader);
    EXPECT_EQ(movedFile.Read(), moved.bytes);

    // A read-only image takes no write; the result carries why.
    const testimage::Image img = Build();
    testimage::TempFile ro(img.bytes);
    EXPECT_EQ(ImportBootSectorFile(*Open(ro, true), img.headerOffset, data).status,
              BootSectorStatus::WriteFailed);
}

TEST(BootSectorFileRaw, ASectorWithoutTheRawShapeIsRefusedBeforeAnyWrite) {
    std::mt19937 rng(11);
    testimage::Recipe recipe;
    recipe.layout = SectorLayout::Mode1_2352;
    recipe.sectors = 20;
    testimage::Image img = testimage::Build(recipe, rng);
    // The header is in image sector 1, so image sector 9 is number 8 when the file's sectors are
    // counted from 0. Byte 5 lies in the run of 0xFF bytes inside the 12-byte sync pattern.
    img.Sector(9)[5] = 0x00;  // sector 8 of the boot sector file loses its sync
    testimage::TempFile file(img.bytes);
    Bytes data(32768, 0x33);
    std::memcpy(data.data(), vt::kSig.data(), vt::kSig.size());
    const BootSectorResult r =
        ImportBootSectorFile(*OpenImageFile(file.Path(), false), img.headerOffset, data);
    EXPECT_EQ(r.status, BootSectorStatus::Mixed);
    EXPECT_NE(r.message.find("8"), std::string::npos) << r.message;
    // Sectors 0 to 7 of the file are sound and come before the broken one. An import that checked
    // and wrote sector by sector would already have changed them, so this comparison shows that
    // all the checks come first.
    EXPECT_EQ(file.Read(), img.bytes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BootSectorFileTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
