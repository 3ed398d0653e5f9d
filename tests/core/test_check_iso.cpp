// The boot file in the boot track's ISO 9660 volume, on volumes genisoimage makes: found where
// it is in every sector layout, whether the track says where it starts or not; names not on
// the disc, and damaged volumes, fail with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CheckDisc.h"
#include "DiscFixtures.h"
#include "DiscView.h"
#include "Iso9660.h"

namespace {

using discfix::Bytes;

// The letters A to W repeat every 23 bytes. 2048 is 89 * 23 + 1, so each sector starts one letter
// later than the one before: A, then B, then C. A lookup that is off by a sector inside the file
// therefore cannot match its first bytes.
const Bytes kProgram = [] {
    Bytes b(12000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t('A' + i % 23);
    return b;
}();

struct Placement {
    const char* name;
    SectorLayout layout;
    std::int64_t startLba;  // where the volume's addresses start
    std::size_t junk;       // bytes before the track in the file (a container's, an audio track)
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

// The junk sizes are mixed on purpose of coverage: 2352 * 3 is a whole number of sectors, while
// 5000 and 100 are not multiples of their layout's sector size, so a track may start at an
// unaligned file offset.
const Placement kPlacements[] = {
    {"plain at the start", SectorLayout::Plain, 0, 0},
    {"plain second session", SectorLayout::Plain, 11702, 5000},
    {"mode 1 second session", SectorLayout::Mode1_2352, 11702, 2352 * 3},
    {"mode 2 form 1", SectorLayout::Mode2F1_2352, 11702, 100},
    {"2336-byte mode 2", SectorLayout::Mode2F1_2336, 11702, 2336 * 2},
};

class BootFileLookupTest : public ::testing::TestWithParam<Placement> {
protected:
    // The volume as a flat image: junk, then its sectors in the placement's layout.
    bool Build(const char* bootName, Bytes& iso) {
        // The volume always contains 1ST_READ.BIN and OTHER.TXT; bootName changes only the name
        // the boot sector asks for. Passing a name that is not among the files gives a sound
        // volume with a boot file that cannot be found.
        const Placement& p = GetParam();
        if (!discfix::MakeIso(m_dir, p.startLba, discfix::BootSectorFile(bootName),
                              {{"1ST_READ.BIN", kProgram}, {"OTHER.TXT", Bytes(10, 'x')}}, iso))
            return false;
        Bytes image(p.junk, 0x5A);
        const Bytes track = discfix::RawTrack(iso, 0, iso.size() / 2048, p.layout, p.startLba);
        image.insert(image.end(), track.begin(), track.end());
        m_path = m_dir.File("image.bin");
        discfix::WriteFile(m_path, image);
        // The header is at the start of the first sector's user data. For the mode 1 row that is
        // 7056 bytes of junk plus 16, or 7072; for a plain row it is just the junk.
        m_headerOffset = std::int64_t(p.junk + GeometryOf(p.layout).dataOffset);
        return true;
    }

    vt::TempDir m_dir;
    std::string m_path;
    std::int64_t m_headerOffset = 0;
};

TEST_P(BootFileLookupTest, FindsTheBootFileWhereItsBytesAre) {
    Bytes iso;
    if (!Build("1ST_READ.BIN", iso)) GTEST_SKIP() << "genisoimage is not installed";
    // The view gets only the path and the header's offset. The layout is not passed in, so the
    // comparison below shows that it was worked out from the file.
    const DiscView view = DiscViewOfFile(m_path, m_headerOffset);
    ASSERT_EQ(view.tracks.size(), 1u);
    const std::unique_ptr<CImageFile> file = view.open(0, true);
    ASSERT_TRUE(file);
    const TrackSectors sectors = TrackSectorsOf(*file, view.tracks[0]);
    EXPECT_EQ(sectors.layout, GetParam().layout);

    // The name is padded to 16 bytes as in the header field. The lookup has to drop the trailing
    // spaces, which is why found.name is compared without them.
    const BootFileLookup found = FindBootFile(*file, sectors, "1ST_READ.BIN    ");
    ASSERT_EQ(found.status, IsoStatus::Ok) << found.message;
    // The lookup reports the start address itself, so it also has to work for volumes whose
    // addresses do not begin at 0.
    EXPECT_EQ(found.trackStartLba, GetParam().startLba);
    EXPECT_EQ(found.name, "1ST_READ.BIN");
    EXPECT_EQ(found.size, kProgram.size());
    EXPECT_FALSE(found.caseDiffers);
    // The address is the disc's: its sector holds the program's first bytes.
    TrackSectors placed = sectors;
    // found.lba is a disc address. To turn it into a sector of this track the reader needs the
    // track's start, so the start that the lookup found is put into a copy of the track's
    // description.
    placed.startLba = found.trackStartLba;
    unsigned char data[2048];
    ASSERT_EQ(ReadUserData(*file, placed, found.lba, data), SectorRead::Ok);
    EXPECT_EQ(std::memcmp(data, kProgram.data(), 2048), 0);
}

TEST_P(BootFileLookupTest, ANameNotOnTheDiscIsAnError) {
    Bytes iso;
    if (!Build("MISSING.BIN", iso)) GTEST_SKIP() << "genisoimage is not installed";
    const DiscView view = DiscViewOfFile(m_path, m_headerOffset);
    // CheckDisc takes the header from its caller, so the test supplies the first 256 bytes of the
    // same boot sector file that Build put on the disc.
    std::array<unsigned char, 256> header{};
    std::memcpy(header.data(), discfix::BootSectorFile("MISSING.BIN").data(), 256);
    const DiscCheck check = CheckDisc(view, m_headerOffset, header, AreaTextState::Agrees);
    EXPECT_EQ(check.bootFile.status, IsoStatus::NotFound);
    ASSERT_EQ(check.findings.size(), 1u) << check.findings[0].rule;
    EXPECT_EQ(check.findings[0].rule, rule::kBootFileMissing);
    EXPECT_EQ(check.findings[0].severity, Severity::Error);
    EXPECT_EQ(check.findings[0].found, "MISSING.BIN");
}

INSTANTIATE_TEST_SUITE_P(Layouts, BootFileLookupTest, ::testing::ValuesIn(kPlacements),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             std::string n;
                             for (const char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(BootFileLookup, ASoundImageGivesNoFindingAndTheNameMatchesOnlyInCaseIsAWarning) {
    vt::TempDir dir;
    Bytes iso;
    if (!discfix::MakeIso(dir, 0, discfix::BootSectorFile("1ST_READ.BIN"),
                          {{"1ST_READ.BIN", kProgram}}, iso))
        GTEST_SKIP() << "genisoimage is not installed";
    const std::string path = dir.File("plain.iso");
    discfix::WriteFile(path, iso);
    std::array<unsigned char, 256> header{};
    std::memcpy(header.data(), iso.data(), 256);
    const DiscView view = DiscViewOfFile(path, 0);
    const DiscCheck sound = CheckDisc(view, 0, header, AreaTextState::Agrees);
    EXPECT_TRUE(sound.findings.empty()) << sound.findings[0].rule;
    EXPECT_EQ(sound.bootFile.status, IsoStatus::Ok);
    // A single image file counts as a disc with one track, numbered 1, so the boot file is in that
    // track and the header has just one copy.
    EXPECT_EQ(sound.bootFileTrack, 1);
    ASSERT_EQ(sound.copies.copies.size(), 1u);
    EXPECT_TRUE(sound.copies.copies[0].boot);
    EXPECT_FALSE(sound.toc.present);
    EXPECT_FALSE(sound.toc.note.empty());

    // Only the header in memory changes; the image still has the upper-case name. Both
    // 1ST_READ.BIN and this spelling are 12 characters, so the padding after it stays.
    std::memcpy(header.data() + 0x60, "1st_read.bin", 12);
    const DiscCheck lower = CheckDisc(view, 0, header, AreaTextState::Agrees);
    std::vector<std::string> rules;
    for (const Finding& f : lower.findings) rules.push_back(f.rule);
    // Two rules apply for one cause: the header rule objects to lower-case letters in the name,
    // and the lookup reports that the file on the disc matches only when case is ignored.
    EXPECT_EQ(rules, (std::vector<std::string>{rule::kBootFileName, rule::kBootFileCase}));
    EXPECT_TRUE(lower.bootFile.caseDiffers);
}

// Damage to a sound plain volume (addresses from 0), one thing per row.
struct Damage {
    const char* name;
    std::size_t at;  // byte offset in the volume; 0 with rootRelative adds the root's place
    bool rootRelative;
    Bytes bytes;
    IsoStatus status;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

// The first volume descriptor is in sector 16: its type is byte 0, "CD001" starts at byte 1 and
// the root's directory record at 156. In a record, byte 0 is the length, 2 the little-endian
// address, 10 the little-endian size, 25 the flags and 32 the name length. The root's own first
// entry is 34 bytes long, so 34 is where its second entry begins.
const Damage kDamage[] = {
    {"no volume descriptor", 16 * 2048 + 1, false, {'C', 'D', '0', '0', '2'}, IsoStatus::NoVolume},
    {"terminator first", 16 * 2048, false, {255}, IsoStatus::NoVolume},
    {"root record too short", 16 * 2048 + 156, false, {20}, IsoStatus::Malformed},
    {"root not a directory", 16 * 2048 + 156 + 25, false, {0}, IsoStatus::Malformed},
    {"root of 4 GiB", 16 * 2048 + 156 + 10, false, {0xFF, 0xFF, 0xFF, 0xFF}, IsoStatus::Malformed},
    {"root of no bytes", 16 * 2048 + 156 + 10, false, {0, 0, 0, 0}, IsoStatus::Malformed},
    {"root far past the end", 16 * 2048 + 156 + 2, false, {0, 0, 0, 0x7F}, IsoStatus::Malformed},
    {"record shorter than its fixed part", 34, true, {20}, IsoStatus::Malformed},
    {"name longer than its record", 34 + 32, true, {200}, IsoStatus::Malformed},
};

class DamagedVolume : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedVolume, FailsWithAReasonAndNeverLoops) {
    vt::TempDir dir;
    Bytes iso;
    if (!discfix::MakeIso(dir, 0, discfix::BootSectorFile("1ST_READ.BIN"),
                          {{"1ST_READ.BIN", kProgram}}, iso))
        GTEST_SKIP() << "genisoimage is not installed";
    const Damage& d = GetParam();
    std::size_t at = d.at;
    // The volume starts at address 0, so the root's address times 2048 is its byte offset. A root
    // at sector 23 would put offset 34 at 23 * 2048 + 34 = 47138.
    if (d.rootRelative) at += std::size_t(discfix::RootLba(iso)) * 2048;
    std::memcpy(iso.data() + at, d.bytes.data(), d.bytes.size());
    // The damaged volume is given to the lookup from memory as one piece at offset 0, so no file
    // has to be written for each row.
    vt::CMemoryImage image(std::int64_t(iso.size()), {{0, std::string(iso.begin(), iso.end())}});
    TrackSectors track;
    // No view describes this image, so the test sets the track's length and start by hand. The
    // length matters for rows such as the root far past the end, where an address has to be
    // measured against it.
    track.sectors = std::int64_t(iso.size() / 2048);
    track.startLba = 0;
    const BootFileLookup r = FindBootFile(image, track, "1ST_READ.BIN");
    EXPECT_EQ(r.status, d.status) << r.message;
    // The status alone is not enough: each failure must also carry a text that says why.
    EXPECT_FALSE(r.message.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedVolume, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string n;
                             for (const char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
