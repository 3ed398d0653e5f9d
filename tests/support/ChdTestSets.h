// Tiny CD and GD-ROM sets for the CHD tests of the library and of vantor-cli: a raw mode 1
// data track with a boot header and valid EDC/ECC, an audio track, the .gdi or .cue naming
// them, and chdman to pack and unpack.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ChdFormat.h"
#include "SectorCheck.h"
#include "Spawn.h"
#include "TestImages.h"

namespace chdtest {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

inline bool HaveChdman() {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/usr/games/"})
        if (::access((std::string(dir) + "chdman").c_str(), X_OK) == 0) return true;
    return false;
}

// Runs chdman with the arguments as they are (no shell); true when it exits 0.
inline bool Chdman(std::vector<std::string> args) {
    return testspawn::RunQuiet("chdman", std::move(args)) == 0;
}

inline Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void Save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Track {
    std::string file;
    bool audio = false;
    Bytes bytes;
};

struct DiscSet {
    std::string sheet;  // the .gdi or .cue
    std::vector<Track> tracks;
    std::size_t bootTrack = 0;
    unsigned headerSector = 0;  // within the boot track
};

// A raw mode 1 data track of `sectors` sectors from lba, its header at headerSector and the
// area block six sectors on; zeroRun sectors of zeros at zeroAt (identical hunks).
inline Bytes DataTrack(unsigned sectors, unsigned lba, unsigned headerSector, unsigned seed,
                       unsigned zeroAt = 0, unsigned zeroRun = 0) {
    std::mt19937 rng(seed);
    testimage::Recipe r;
    r.layout = SectorLayout::Mode1_2352;
    r.sectors = sectors;
    r.headerSector = headerSector;
    r.firstLba = lba;
    r.junk = 0;
    Bytes b = testimage::Build(r, rng).bytes;
    for (unsigned s = zeroAt; s < zeroAt + zeroRun; ++s)
        std::fill(b.begin() + std::ptrdiff_t(s) * 2352, b.begin() + std::ptrdiff_t(s + 1) * 2352, 0);
    return b;
}

inline Bytes AudioTrack(unsigned sectors, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(std::size_t(sectors) * 2352);
    for (auto& x : b) x = std::uint8_t(rng());
    return b;
}

// GD-ROM: a low-density data track at 0, audio at 170 (after a gap), the boot track at 45000.
inline DiscSet MakeGdi(const fs::path& dir, unsigned bootSectors, unsigned headerSector) {
    DiscSet set;
    set.tracks = {{"track01.bin", false, DataTrack(20, 0, 0, 1)},
                  {"track02.raw", true, AudioTrack(10, 2)},
                  {"track03.bin", false, DataTrack(bootSectors, 45000, headerSector, 3)}};
    set.bootTrack = 2;
    set.headerSector = headerSector;
    for (const Track& t : set.tracks) Save((dir / t.file).string(), t.bytes);
    set.sheet = (dir / "disc.gdi").string();
    std::ofstream(set.sheet) << "3\n1 0 4 2352 track01.bin 0\n2 170 0 2352 track02.raw 0\n"
                                "3 45000 4 2352 track03.bin 0\n";
    return set;
}

// CD: a 3-sector audio track, so the data track starts in the middle of a hunk. chdman 0.251
// sizes its coded map by the hunk count and cuts it short for a handful of hunks, so compressed
// sets need some 20 hunks or more.
inline DiscSet MakeCue(const fs::path& dir, unsigned dataSectors, unsigned headerSector,
                       unsigned zeroAt = 0, unsigned zeroRun = 0) {
    DiscSet set;
    set.tracks = {{"track01.bin", true, AudioTrack(3, 4)},
                  {"track02.bin", false, DataTrack(dataSectors, 3, headerSector, 5, zeroAt, zeroRun)}};
    set.bootTrack = 1;
    set.headerSector = headerSector;
    for (const Track& t : set.tracks) Save((dir / t.file).string(), t.bytes);
    set.sheet = (dir / "disc.cue").string();
    std::ofstream(set.sheet) << "FILE \"track01.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "FILE \"track02.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n";
    return set;
}

// chdman createcd; codec "default" leaves the choice to chdman.
inline bool Pack(const DiscSet& set, const std::string& chd, const std::string& codec,
                 unsigned hunkFrames, const std::string& parent = {}) {
    std::vector<std::string> args{"createcd", "-f", "-i", set.sheet, "-o", chd};
    if (codec != "default") args.insert(args.end(), {"-c", codec});
    // A child takes its parent's hunk size; chdman refuses one given besides.
    if (!parent.empty()) args.insert(args.end(), {"-op", parent});
    else args.insert(args.end(), {"-hs", std::to_string(hunkFrames * 2448)});
    return Chdman(args);
}

// chdman extractcd into a folder of its own; the tracks' bytes in order (a .cue gives one
// .bin holding them all).
inline std::vector<Bytes> Unpack(const std::string& chd, const fs::path& dir, bool gdi) {
    fs::create_directories(dir);
    const std::string sheet = (dir / (gdi ? "out.gdi" : "out.cue")).string();
    if (!Chdman({"extractcd", "-f", "-i", chd, "-o", sheet})) return {};
    std::vector<Bytes> out;
    if (gdi) {
        for (const char* name : {"out01.bin", "out02.raw", "out03.bin"}) out.push_back(Load((dir / name).string()));
    } else {
        out.push_back(Load((dir / "out.bin").string()));
    }
    return out;
}

inline std::vector<Bytes> Expected(const DiscSet& set, bool gdi) {
    if (gdi) {
        std::vector<Bytes> out;
        for (const Track& t : set.tracks) out.push_back(t.bytes);
        return out;
    }
    Bytes all;
    for (const Track& t : set.tracks) all.insert(all.end(), t.bytes.begin(), t.bytes.end());
    return {all};
}

inline Bytes ReadAll(CImageFile& image) {
    Bytes b(std::size_t(image.Size()));
    std::size_t got = 0;
    if (image.ReadAt(0, b.data(), b.size(), got) != ReadStatus::Ok || got != b.size()) return {};
    return b;
}

// True when this build reads the codec: without it, opening says it is unsupported.
inline bool CodecMissing(const ContainerOpenResult& r) {
    return r.status == ContainerStatus::Unsupported &&
           r.message.find("this build cannot read") != std::string::npos;
}

}  // namespace chdtest
