// The CHD library on Windows, on sets the build host packed with chdman (one file per codec
// list): the tracks read back as the set's files, a header edit commits and reopens with every
// other byte as it was, and a copy cut short is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChdFormat.h"
#include "RawSector.h"
#include "TestImages.h"
#include "Utf8Path.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

constexpr std::size_t kRawSector = 2352;
constexpr std::size_t kTitleAt = 0x80;  // in the header
constexpr std::size_t kTitleSize = 128;
const char* const kTrackFiles[] = {"track01.bin", "track02.raw", "track03.bin"};

std::string Fixture(const std::string& name) { return std::string(VANTOR_CHD_FIXTURES "/") + name; }

Bytes Load(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes ReadAll(CImageFile& image) {
    Bytes b(std::size_t(image.Size()));
    std::size_t got = 0;
    if (image.ReadAt(0, b.data(), b.size(), got) != ReadStatus::Ok || got != b.size()) return {};
    return b;
}

// Where the header starts in a raw track; npos when it has none.
std::size_t HeaderOffset(const Bytes& track) {
    const auto at = std::search(track.begin(), track.end(), vt::kSig.begin(), vt::kSig.end());
    return at == track.end() ? std::string::npos : std::size_t(at - track.begin());
}

struct ChdCase {
    const char* name;
    const char* file;  // packed by the host with these codecs
};

const ChdCase kCases[] = {
    {"lzma_zlib_flac", "cdlz-cdzl-cdfl.chd"},
    {"zlib_flac", "cdzl-cdfl.chd"},
    {"uncompressed", "none.chd"},
};

class ChdOnWindows : public ::testing::TestWithParam<ChdCase> {};

TEST_P(ChdOnWindows, TracksReadBackAndAHeaderEditCommits) {
    vt::TempDir dir;
    const std::string chd = dir.File("disc.chd");
    fs::copy_file(Utf8Path(Fixture(GetParam().file)), Utf8Path(chd));
    std::vector<Bytes> tracks;
    for (const char* name : kTrackFiles) {
        tracks.push_back(Load(Fixture(std::string("set/") + name)));
        ASSERT_FALSE(tracks.back().empty()) << name;
    }

    ContainerOpenResult r = ChdFormat().Open(chd, false);
    ASSERT_EQ(r.status, ContainerStatus::Ok) << r.message;
    ASSERT_EQ(r.container->Tracks().size(), tracks.size());
    ASSERT_EQ(r.container->BootTrack(), 2u);
    auto image = r.container->OpenTrack(2);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(ReadAll(*image) == tracks[2]);

    // A new title in the header's sector, its EDC/ECC made again: what a header edit writes.
    Bytes& boot = tracks[2];
    const std::size_t header = HeaderOffset(boot);
    ASSERT_NE(header, std::string::npos);
    const std::size_t sector = header / kRawSector;
    Bytes edited(boot.begin() + std::ptrdiff_t(sector * kRawSector),
                 boot.begin() + std::ptrdiff_t((sector + 1) * kRawSector));
    std::string title = "EDITED ON WINDOWS";
    title.resize(kTitleSize, ' ');
    std::memcpy(edited.data() + header % kRawSector + kTitleAt, title.data(), kTitleSize);
    EncodeSector(SectorLayout::Mode1_2352, edited.data());

    EXPECT_EQ(image->LockForWrite(1000), LockStatus::Locked);
    ASSERT_TRUE(image->WriteAt(std::int64_t(sector * kRawSector), edited.data(), edited.size()));
    auto* chdImage = dynamic_cast<CChdTrackImage*>(image.get());
    ASSERT_NE(chdImage, nullptr);
    ASSERT_TRUE(image->Commit()) << chdImage->LastMessage();
    image->Unlock();
    image.reset();
    r.container.reset();
    std::copy(edited.begin(), edited.end(), boot.begin() + std::ptrdiff_t(sector * kRawSector));

    // Reopened: the title as written, every other byte of every track as the set has it.
    ContainerOpenResult again = ChdFormat().Open(chd, true);
    ASSERT_EQ(again.status, ContainerStatus::Ok) << again.message;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        auto track = again.container->OpenTrack(i);
        ASSERT_NE(track, nullptr);
        const Bytes now = ReadAll(*track);
        EXPECT_TRUE(now == tracks[i]) << "track " << i + 1;
        if (i == 2 && now.size() == boot.size())
            EXPECT_EQ(std::string(now.begin() + std::ptrdiff_t(header + kTitleAt),
                                  now.begin() + std::ptrdiff_t(header + kTitleAt + kTitleSize)),
                      title);
    }
}

TEST_P(ChdOnWindows, ACopyCutShortIsDamaged) {
    const std::string packed = Fixture(GetParam().file);
    const std::int64_t size = std::int64_t(fs::file_size(Utf8Path(packed)));
    // Into the hunk map or the hunks, and the last byte alone.
    for (const std::int64_t keep : {std::int64_t(200), size / 2, size - 1}) {
        vt::TempDir dir;
        const std::string chd = dir.File("cut.chd");
        fs::copy_file(Utf8Path(packed), Utf8Path(chd));
        fs::resize_file(Utf8Path(chd), std::uintmax_t(keep));
        const ContainerOpenResult r = ChdFormat().Open(chd, true);
        EXPECT_EQ(r.status, ContainerStatus::Damaged) << "kept " << keep << " of " << size;
        EXPECT_FALSE(r.message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Packed, ChdOnWindows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
