// Makes the GD-ROM set the CHD benchmark packs with chdman:
//   chd_bench DIR SECTORS   writes DIR/disc.gdi, a small low-density data track, an audio
//                           track, and a boot track of SECTORS raw Mode 1 sectors from 45000
// The boot track opens with a boot header; its other sectors alternate in runs between
// compressible content (text and zeros) and random bytes, so every codec chdman tries gets
// work of both kinds. Every sector's EDC/ECC is valid.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "RawSector.h"

namespace {

constexpr std::size_t kSector = 2352;
constexpr std::int64_t kBootLba = 45000;

std::uint8_t Bcd(unsigned v) { return std::uint8_t((v / 10) << 4 | v % 10); }

// Sync, address (the disc time of lba) and mode 1; the user data is left to the caller.
void Frame(std::uint8_t* s, std::int64_t lba) {
    std::memset(s, 0, kSector);
    std::memset(s + 1, 0xFF, 10);
    const std::int64_t t = lba + 150;
    s[12] = Bcd(unsigned(t / (60 * 75)));
    s[13] = Bcd(unsigned(t / 75 % 60));
    s[14] = Bcd(unsigned(t % 75));
    s[15] = 1;
}

// The boot header: the signature and plausible texts, every text padded with spaces.
void Header(std::uint8_t* data) {
    std::memset(data, ' ', 256);
    auto put = [data](std::size_t at, const char* text) { std::memcpy(data + at, text, std::strlen(text)); };
    put(0x00, "SEGA SEGAKATANA SEGA ENTERPRISES");
    put(0x20, "0000 GD-ROM1/1");
    put(0x30, "JUE");
    put(0x38, "0799A10");
    put(0x40, "T-00000");
    put(0x4A, "V1.000");
    put(0x50, "20260101");
    put(0x60, "1ST_READ.BIN");
    put(0x70, "SEGA LC-T-000");
    put(0x80, "CHD BENCHMARK");
}

class CTrackWriter {
public:
    CTrackWriter(const std::string& path, std::int64_t firstLba) : m_out(path, std::ios::binary), m_lba(firstLba) {}
    std::uint8_t* Next() {
        Frame(m_sector.data(), m_lba++);
        return m_sector.data() + 16;
    }
    void Put() {
        EncodeSector(SectorLayout::Mode1_2352, m_sector.data());
        m_out.write(reinterpret_cast<const char*>(m_sector.data()), kSector);
    }
    bool Ok() { return bool(m_out.flush()); }

private:
    std::ofstream m_out;
    std::int64_t m_lba;
    std::array<std::uint8_t, kSector> m_sector{};
};

bool DataTrack(const std::string& path, std::int64_t firstLba, std::int64_t sectors, unsigned seed) {
    CTrackWriter track(path, firstLba);
    std::mt19937_64 rng(seed);
    static const char kText[] = "The quick brown fox jumps over the lazy dog; 0123456789. ";
    for (std::int64_t s = 0; s < sectors; ++s) {
        std::uint8_t* data = track.Next();
        // Runs of 64 sectors: text, random, zeros, random, text... about half compressible.
        const std::int64_t run = s / 64 % 4;
        if (run == 1 || run == 3) {
            for (std::size_t i = 0; i < 2048; i += 8) {
                const std::uint64_t v = rng();
                std::memcpy(data + i, &v, 8);
            }
        } else if (run == 0) {
            for (std::size_t i = 0; i < 2048; ++i) data[i] = std::uint8_t(kText[(i + std::size_t(s)) % (sizeof kText - 1)]);
        }
        if (s == 0) Header(data);
        track.Put();
    }
    return track.Ok();
}

bool AudioTrack(const std::string& path, std::int64_t sectors) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 rng(7);
    std::vector<char> sector(kSector);
    for (std::int64_t s = 0; s < sectors; ++s) {
        for (auto& b : sector) b = char(rng());
        out.write(sector.data(), std::streamsize(sector.size()));
    }
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chd_bench DIR SECTORS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::int64_t sectors = std::strtoll(argv[2], nullptr, 10);
    if (sectors < 16) {
        std::fprintf(stderr, "chd_bench: SECTORS must be 16 or more\n");
        return 2;
    }
    const bool ok = DataTrack(dir + "/track01.bin", 0, 600, 1) && AudioTrack(dir + "/track02.raw", 300) &&
                    DataTrack(dir + "/track03.bin", kBootLba, sectors, 3);
    std::ofstream gdi(dir + "/disc.gdi");
    gdi << "3\n1 0 4 2352 track01.bin 0\n2 750 0 2352 track02.raw 0\n3 " << kBootLba
        << " 4 2352 track03.bin 0\n";
    if (!ok || !gdi.flush()) {
        std::fprintf(stderr, "chd_bench: cannot write the set in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
