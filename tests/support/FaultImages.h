// Images and stores the fault tests share: a small image with canary bytes, a 12 MB one, a raw
// sector, and a store whose file can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "SampleHeader.h"
#include "VirtualImage.h"

namespace faults {

using vtest::Faults;
using vtest::VirtualImage;
using vtest::VirtualImageFile;
using Bytes = std::vector<unsigned char>;

inline const std::string& kSig = testsupport::kSignature;

// Padded with zeros, with a canary in the last byte.
inline Bytes Header(const std::string& title = "OLD TITLE") {
    Bytes h = testsupport::SampleHeader(testsupport::Padding::Zeros,
                                        {{0x40, 10, "T-12345N  "}, {0x80, 127, title}});
    h[0xFF] = 0xA5;
    return h;
}

// A small image: canary bytes, the header at 1000, canary bytes to the end.
inline Bytes SmallImage() {
    Bytes image(3000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(0x80 | (i % 97));
    const Bytes h = Header();
    std::copy(h.begin(), h.end(), image.begin() + 1000);
    return image;
}

// A 12 MB zero image whose only header lies where the middle pass alone finds it.
inline std::shared_ptr<VirtualImage> LargeImage() {
    auto image = std::make_shared<VirtualImage>(12'000'000);
    image->Put(6'000'000, Header());
    image->Put(5'999'000, Bytes(500, 0x5A));
    return image;
}

// A raw 2352-byte Mode 1 sector holding the header, with a valid EDC, inside canary bytes.
inline Bytes RawImage() {
    Bytes sector(2352, 0);
    sector[0] = 0x00;
    for (int i = 1; i <= 10; ++i) sector[std::size_t(i)] = 0xFF;
    sector[15] = 0x01;
    const Bytes h = Header();
    std::copy(h.begin(), h.end(), sector.begin() + 16);
    const std::uint32_t edc = vtest::Edc(Bytes(sector.begin(), sector.begin() + 0x810));
    for (int k = 0; k < 4; ++k)
        sector[0x810 + std::size_t(k)] = static_cast<unsigned char>(edc >> (8 * k));
    Bytes image(100 + sector.size() + 100, 0x44);
    std::fill(image.begin(), image.begin() + 100, 0x33);
    std::copy(sector.begin(), sector.end(), image.begin() + 100);
    return image;
}

struct Store {
    CBootHeader header;
    std::vector<std::string> reports;
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::shared_ptr<VirtualImage> image;

    explicit Store(std::shared_ptr<VirtualImage> img) : image(std::move(img)) {
        header.SetReporter([this](const std::string& m) { reports.push_back(m); });
        header.SetOpener([this](const std::string&, bool readOnly) {
            faults->readOnly = faults->readOnly || readOnly;
            return std::make_unique<VirtualImageFile>(image, faults);
        });
    }
};

// After any fault the same store opens a good image, finds its header and saves an edit.
inline void ExpectStoreStillWorks(CBootHeader& header) {
    auto good = VirtualImage::FromBytes(SmallImage());
    header.SetOpener(
        [good](const std::string&, bool) { return std::make_unique<VirtualImageFile>(good); });
    ASSERT_EQ(header.OpenAndLocate(""), LocateOutcome::Located);
    EXPECT_EQ(header.HeaderOffset(), 1000);
    header.SetTitle("AFTER");
    EXPECT_EQ(header.WriteBack(), WriteOutcome::Written);
    EXPECT_EQ(good->At(1000 + 0x80), 'A');
}

// Every byte that a write changed lies in the header's title field (the only field set), or
// in the EDC/ECC of the raw sector at sector when there is one.
inline void ExpectOnlyTitleChanged(const VirtualImage& before, const VirtualImage& after,
                                   std::int64_t h, std::int64_t sector = -1) {
    ASSERT_EQ(after.Size(), before.Size());
    ASSERT_FALSE(after.Grew());
    for (const auto& w : after.Writes())
        for (std::int64_t i = w.offset; i < w.offset + std::int64_t(w.size); ++i) {
            const bool parity = sector >= 0 && i >= sector + 0x810 && i < sector + 0x930;
            if (after.At(i) != before.At(i)) {
                EXPECT_TRUE(parity || (i >= h + 0x80 && i < h + 0xFF))
                    << "[outside-header] byte " << i << " changed";
            }
        }
}

}  // namespace faults
