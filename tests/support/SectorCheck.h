// Decoder-side checks of raw CD sectors, kept apart from the encoder on purpose: a bitwise
// CRC instead of a table, plain shift-and-add field products instead of log tables, and the
// P/Q vectors addressed as words (row, column / diagonal) the way the code is defined.
// A sector is good when the CRC over its covered bytes and stored EDC leaves no remainder
// and every P and Q codeword has both syndromes zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "AreaText.h"
#include "RawSector.h"
#include "SampleHeader.h"

namespace sectorcheck {

inline std::uint32_t BitwiseCrc(const unsigned char* p, std::size_t n, std::uint32_t crc = 0) {
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xD8018001u & (0u - (crc & 1u)));
    }
    return crc;
}

inline std::uint8_t FieldMul(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0, x = a;
    for (unsigned y = b; y; y >>= 1) {
        if (y & 1) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return std::uint8_t(product);
}

// The sector seen as its 2352-byte form: a 2336 sector gains 16 zero bytes in front.
inline std::array<unsigned char, 2352> Full(SectorLayout layout, const unsigned char* sector) {
    std::array<unsigned char, 2352> full{};
    if (layout == SectorLayout::Mode2F1_2336)
        std::memcpy(full.data() + 16, sector, 2336);
    else
        std::memcpy(full.data(), sector, 2352);
    return full;
}

inline bool EdcResidueZero(SectorLayout layout, const unsigned char* sector) {
    const auto full = Full(layout, sector);
    if (layout == SectorLayout::Mode1_2352) return BitwiseCrc(full.data(), 0x814) == 0;
    return BitwiseCrc(full.data() + 0x10, 0x818 + 4 - 0x10) == 0;
}

// Both syndromes of one codeword: S0 = sum v_i, S1 = sum alpha^(n-1-i) v_i.
inline bool CodewordClean(const std::vector<std::uint8_t>& v) {
    std::uint8_t s0 = 0, s1 = 0;
    for (std::uint8_t x : v) {
        s0 ^= x;
        s1 = std::uint8_t(FieldMul(s1, 2) ^ x);
    }
    return s0 == 0 && s1 == 0;
}

inline bool SyndromesZero(SectorLayout layout, const unsigned char* sector) {
    auto full = Full(layout, sector);
    if (layout != SectorLayout::Mode1_2352) std::memset(full.data() + 12, 0, 4);
    auto byteOf = [&](std::size_t word, std::size_t plane) { return full[12 + 2 * word + plane]; };
    for (std::size_t plane = 0; plane < 2; ++plane) {
        for (std::size_t np = 0; np < 43; ++np) {  // P: 26 words down a column
            std::vector<std::uint8_t> v;
            for (std::size_t mp = 0; mp < 26; ++mp) v.push_back(byteOf(43 * mp + np, plane));
            if (!CodewordClean(v)) return false;
        }
        for (std::size_t nq = 0; nq < 26; ++nq) {  // Q: 43 words along a diagonal, then parity
            std::vector<std::uint8_t> v;
            for (std::size_t mq = 0; mq < 43; ++mq)
                v.push_back(byteOf((44 * mq + 43 * nq) % 1118, plane));
            v.push_back(byteOf(1118 + nq, plane));
            v.push_back(byteOf(1144 + nq, plane));
            if (!CodewordClean(v)) return false;
        }
    }
    return true;
}

inline bool SectorGood(SectorLayout layout, const unsigned char* sector) {
    return EdcResidueZero(layout, sector) && SyndromesZero(layout, sector);
}

inline std::size_t SectorSize(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352:
        case SectorLayout::Mode2F1_2352: return 2352;
        case SectorLayout::Mode2F1_2336: return 2336;
        case SectorLayout::Plain: break;
    }
    return 2048;
}

inline std::size_t DataOffset(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352: return 16;
        case SectorLayout::Mode2F1_2352: return 24;
        case SectorLayout::Mode2F1_2336: return 8;
        case SectorLayout::Plain: break;
    }
    return 0;
}

inline unsigned char Bcd(unsigned v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); }

// Lays out sync, address (as minutes/seconds/frames of lba + 150), mode and a Form 1
// subheader around the user data already in place; does not compute EDC/ECC.
inline void FrameSector(SectorLayout layout, unsigned lba, unsigned char* sector) {
    unsigned char* sub = nullptr;
    if (layout == SectorLayout::Mode1_2352 || layout == SectorLayout::Mode2F1_2352) {
        sector[0] = 0x00;
        std::memset(sector + 1, 0xFF, 10);
        sector[11] = 0x00;
        const unsigned frames = lba + 150;
        sector[12] = Bcd(frames / (60 * 75));
        sector[13] = Bcd(frames / 75 % 60);
        sector[14] = Bcd(frames % 75);
        sector[15] = layout == SectorLayout::Mode1_2352 ? 0x01 : 0x02;
        if (layout == SectorLayout::Mode2F1_2352) sub = sector + 16;
    } else if (layout == SectorLayout::Mode2F1_2336) {
        sub = sector;
    }
    if (sub) {
        const unsigned char s[4] = {0x00, 0x00, 0x08, 0x00};  // data, form 1
        std::memcpy(sub, s, 4);
        std::memcpy(sub + 4, s, 4);
    }
    if (layout == SectorLayout::Mode1_2352) std::memset(sector + 0x814, 0, 8);
}

// A framed sector with random user data and its EDC/ECC computed.
inline void MakeSector(SectorLayout layout, unsigned lba, std::mt19937& rng,
                       unsigned char* sector) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < SectorSize(layout); ++i) sector[i] = std::uint8_t(byte(rng));
    FrameSector(layout, lba, sector);
    EncodeSector(layout, sector);
}

}  // namespace sectorcheck

// Tiny disc images built in the tests: a run of sectors of one layout (after a few bytes of
// container junk), the boot header at the start of one sector's user data and, when asked,
// the area-protection block six sectors on.
namespace testimage {

using sectorcheck::DataOffset;
using sectorcheck::FrameSector;
using sectorcheck::SectorSize;

struct Image {
    std::vector<unsigned char> bytes;
    SectorLayout layout = SectorLayout::Plain;
    std::size_t sectorSize = 2048;
    std::int64_t firstSector = 0;  // file offset of sector 0
    unsigned headerSector = 0;
    std::int64_t headerOffset = 0;
    std::int64_t areaOffset = -1;

    std::int64_t SectorStart(unsigned index) const {
        return firstSector + std::int64_t(index) * std::int64_t(sectorSize);
    }
    unsigned char* Sector(unsigned index) { return bytes.data() + SectorStart(index); }
    const unsigned char* Sector(unsigned index) const { return bytes.data() + SectorStart(index); }
};

// A header padded with spaces, as the store writes it.
inline void PutHeader(unsigned char* h, const char* regions) {
    using testsupport::Padding;
    const auto header = testsupport::SampleHeader(Padding::Spaces, {{0x20, 16, "1C9F GD-ROM1/1  "},
                                                                    {0x30, 8, regions},
                                                                    {0x38, 8, "0799A10"},
                                                                    {0x40, 16, "T-12345N  V1.000"},
                                                                    {0x50, 8, "19991010"},
                                                                    {0x60, 16, "1ST_READ.BIN"},
                                                                    {0x70, 16, "SEGA LC-T-123"},
                                                                    {0x80, 128, "TEST GAME"}});
    std::memcpy(h, header.data(), header.size());
}

inline void PutAreaBlock(unsigned char* block, const AreaRegions& texts) {
    for (std::size_t s = 0; s < areatext::kSlotCount; ++s) {
        unsigned char* slot = block + s * areatext::kSlotSize;
        std::memcpy(slot, areatext::kCode, areatext::kCodeSize);
        if (texts[s])
            std::memcpy(slot + 4, AreaSlotText(s), areatext::kTextSize);
        else
            std::memset(slot + 4, ' ', areatext::kTextSize);
    }
}

struct Recipe {
    SectorLayout layout = SectorLayout::Mode1_2352;
    unsigned sectors = 9;
    unsigned headerSector = 1;
    unsigned firstLba = 0;  // address of sector 0
    std::size_t junk = 40;  // container bytes before sector 0
    bool area = true;
    AreaRegions areaTexts{true, true, true};
    const char* regions = "JUE";
};

inline Image Build(const Recipe& r, std::mt19937& rng) {
    Image img;
    img.layout = r.layout;
    img.sectorSize = SectorSize(r.layout);
    img.firstSector = std::int64_t(r.junk);
    img.headerSector = r.headerSector;
    img.bytes.resize(r.junk + r.sectors * img.sectorSize);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : img.bytes) b = std::uint8_t(byte(rng));
    const std::size_t data = DataOffset(r.layout);
    img.headerOffset = img.SectorStart(r.headerSector) + std::int64_t(data);
    PutHeader(img.bytes.data() + img.headerOffset, r.regions);
    // The locator skips a signature right after an 'S'.
    if (r.layout == SectorLayout::Plain && img.headerOffset > 0) img.bytes[img.headerOffset - 1] = 0;
    if (r.area) {
        img.areaOffset = img.SectorStart(r.headerSector + 6) + std::int64_t(data + 0x700);
        PutAreaBlock(img.bytes.data() + img.areaOffset, r.areaTexts);
    }
    for (unsigned i = 0; i < r.sectors; ++i) {
        FrameSector(r.layout, r.firstLba + i, img.Sector(i));
        EncodeSector(r.layout, img.Sector(i));
    }
    return img;
}

// Offsets of bytes that differ between two images of the same length.
inline std::vector<std::int64_t> Changed(const std::vector<unsigned char>& a,
                                         const std::vector<unsigned char>& b) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.push_back(std::int64_t(i));
    return out;
}

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;  // [begin, end)

inline bool Inside(std::int64_t at, const Ranges& ranges) {
    for (const auto& r : ranges)
        if (at >= r.first && at < r.second) return true;
    return false;
}

// The EDC and the P/Q bytes of a sector starting at start.
inline Ranges ParityRanges(SectorLayout layout, std::int64_t start) {
    const std::int64_t shift = layout == SectorLayout::Mode2F1_2336 ? -16 : 0;
    const std::int64_t edc = layout == SectorLayout::Mode1_2352 ? 0x810 : 0x818;
    return {{start + shift + edc, start + shift + edc + 4},
            {start + shift + 0x81C, start + shift + 0x930}};
}

class TempFile {
public:
    explicit TempFile(const std::vector<unsigned char>& bytes) {
        static int counter = 0;
        m_path = (std::filesystem::temp_directory_path() /
                  ("vantor-sector-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
                   ".bin"))
                     .string();
        Write(bytes);
    }
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return m_path; }
    void Write(const std::vector<unsigned char>& bytes) const {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<unsigned char> Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};

}  // namespace testimage
