// Discs as the checks read them: a .cue whose data track follows an audio track in the same
// file, and the tracks of a container passed through as they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CheckDisc.h"
#include "Container.h"
#include "DiscFixtures.h"
#include "DiscView.h"

namespace {

using discfix::Bytes;

// One file holds both tracks, so the data track's start in disc.bin must come from the cue. Start
// sector 10 appears in MakeIso, the silence, RawTrack and the cue's 00:00:10 (ten frames of one
// sector each); change these and the expected values together, or the boot file lookup looks in
// the wrong sectors.
TEST(DiscView, ACueTrackAfterAudioInTheSameFileIsReadWhereItStarts) {
    vt::TempDir dir;
    Bytes iso;
    const Bytes program(3000, 0x61);
    const Bytes ip = discfix::BootSectorFile("1ST_READ.BIN");
    if (!discfix::MakeIso(dir, 10, ip, {{"1ST_READ.BIN", program}}, iso))
        GTEST_SKIP() << "genisoimage is not installed";
    // Ten sectors of 2352 bytes put the first byte of track 2 at 23520, which is the fileOffset
    // expected below.
    Bytes bin(10 * 2352, 0);  // track 1: ten sectors of silence
    const Bytes data = discfix::RawTrack(iso, 0, iso.size() / 2048, SectorLayout::Mode1_2352, 10);
    bin.insert(bin.end(), data.begin(), data.end());
    discfix::WriteFile(dir.File("disc.bin"), bin);
    const std::string cue =
        "FILE \"disc.bin\" BINARY\n"
        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:10\n";
    discfix::WriteFile(dir.File("disc.cue"), Bytes(cue.begin(), cue.end()));

    const DiscSetResult set = ResolveDiscSet(dir.File("disc.cue"));
    ASSERT_TRUE(set.Ok()) << set.message;
    const DiscView view = DiscViewOfSet(set, DiscIndexKind::Cue);
    ASSERT_EQ(view.tracks.size(), 2u);
    EXPECT_EQ(view.bootTrack, 1u);
    EXPECT_EQ(view.tracks[0].sectors, 10);
    EXPECT_EQ(view.tracks[1].fileOffset, 10 * 2352);
    EXPECT_EQ(view.tracks[1].sectors, std::int64_t(iso.size() / 2048));
    EXPECT_FALSE(view.IsGdRom());

    std::array<unsigned char, 256> header{};
    std::copy(ip.begin(), ip.begin() + 256, header.begin());
    // A raw Mode 1 sector begins with 12 sync bytes and a 4-byte header, so the boot header is at
    // 23520 + 16 = 23536 in the file.
    const DiscCheck c = CheckDisc(view, 10 * 2352 + 16, header, AreaTextState::Agrees);
    ASSERT_EQ(c.bootFile.status, IsoStatus::Ok) << c.bootFile.message;
    EXPECT_EQ(c.bootFile.trackStartLba, 10);
    EXPECT_EQ(c.bootFile.size, program.size());
    // The message is evaluated only when the expectation fails, so findings[0] is not read while
    // the list is empty.
    EXPECT_TRUE(c.findings.empty()) << c.findings[0].rule;
}

class CFakeContainer : public CContainer {
public:
    CFakeContainer() {
        m_tracks = {{1, true, 0, 300, 2352, false},
                    {2, false, 450, 75, 2352, false},
                    {3, true, 45000, 1000, 2048, true}};
    }
    const std::vector<ContainerTrack>& Tracks() const override { return m_tracks; }
    std::size_t BootTrack() const override { return 2; }
    // Records just the indexes it accepts: an index past the end returns null and leaves opened
    // unchanged, which the last expectation of the test relies on.
    std::unique_ptr<CImageFile> OpenTrack(std::size_t index) override {
        if (index >= m_tracks.size()) return nullptr;
        opened.push_back(index);
        return std::make_unique<vt::CMemoryImage>(m_tracks[index].sectors * 2352,
                                                  std::vector<vt::Piece>{});
    }
    std::vector<std::size_t> opened;

private:
    std::vector<ContainerTrack> m_tracks;
};

TEST(DiscView, AContainersTracksPassThroughAsTheyAre) {
    CFakeContainer container;
    const DiscView view = DiscViewOfContainer(container);
    ASSERT_EQ(view.tracks.size(), 3u);
    EXPECT_EQ(view.bootTrack, 2u);
    EXPECT_TRUE(view.IsGdRom());
    EXPECT_EQ(view.tracks[2].startLba, 45000);
    EXPECT_EQ(view.tracks[2].sectors, 1000);
    EXPECT_EQ(view.tracks[2].sectorSize, 2048u);
    EXPECT_FALSE(view.tracks[1].data);
    EXPECT_TRUE(view.open(2, true));
    EXPECT_FALSE(view.open(7, true));
    // Holds two facts at once: building the view opened no track, and the refused index 7 left no
    // trace in the container.
    EXPECT_EQ(container.opened, std::vector<std::size_t>{2});
}

}  // namespace
