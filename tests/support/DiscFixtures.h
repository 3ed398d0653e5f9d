// Small discs for the check tests: a boot sector file around the shared sample header, an ISO
// 9660 volume made by genisoimage (run directly, never through a shell), and tracks of raw
// sectors made from plain ones.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "Spawn.h"
#endif

#include "BootToc.h"
#include "MediaId.h"
#include "SectorCheck.h"
#include "TestImages.h"

namespace discfix {

using Bytes = std::vector<unsigned char>;

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The program's full path from PATH, or empty.
inline std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Runs program with its arguments (no shell, so no argument is ever read as syntax) and its
// output thrown away; the exit status, or -1 when it did not run to an end.
inline int Run(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
    (void)program;
    (void)args;
    return -1;
#else
    return testspawn::RunQuiet(program, args);
#endif
}

struct TocTrack {
    int number;
    std::int64_t lba;
    bool data;
};

// 32 KiB: the sample header naming bootName, a sound Media ID, the area block agreeing with
// "JUE" and, when toc is not empty, a table of contents listing those tracks (by frame
// address: the disc address plus the 150 frames before address 0).
inline Bytes BootSectorFile(const char* bootName, const std::vector<TocTrack>& toc = {}) {
    Bytes ip(32768, 0);
    testimage::PutHeader(ip.data(), "JUE");
    std::memset(ip.data() + 0x60, ' ', 16);
    std::memcpy(ip.data() + 0x60, bootName, std::strlen(bootName));
    const std::string id = ExpectedMediaId(ip.data(), 256);
    std::memcpy(ip.data() + 0x20, id.data(), 4);
    testimage::PutAreaBlock(ip.data() + 0x3700, AreaRegions{true, true, true});
    if (!toc.empty()) {
        unsigned char* t = ip.data() + boottoc::kOffset;
        std::memcpy(t, "TOC1", 4);
        auto put = [t](std::size_t slot, std::uint32_t v) {
            for (int b = 0; b < 4; ++b)
                t[4 + slot * 4 + std::size_t(b)] = std::uint8_t(v >> (8 * b));
        };
        for (std::size_t i = 0; i < boottoc::kEntries; ++i) put(i, boottoc::kUnused);
        for (const TocTrack& tr : toc)
            put(std::size_t(tr.number - 1),
                (tr.data ? 0x41u : 0x01u) << 24 | std::uint32_t(tr.lba + 150));
        const std::uint32_t ctl = 0x41u << 24;
        put(boottoc::kEntries, ctl | std::uint32_t(toc.front().number) << 16);
        put(boottoc::kEntries + 1, ctl | std::uint32_t(toc.back().number) << 16);
        put(boottoc::kEntries + 2, ctl | 0x00FFFFFFu);
    }
    return ip;
}

// An ISO 9660 volume whose addresses start at startLba, with bootFile as its system area and
// the files given in its root. False (and the test should skip) without genisoimage.
inline bool MakeIso(const vt::TempDir& dir, std::int64_t startLba, const Bytes& bootFile,
                    const std::vector<std::pair<std::string, Bytes>>& files, Bytes& out) {
    const std::string tool = FindTool("genisoimage");
    if (tool.empty()) return false;
    const std::filesystem::path root = dir.Path() / "root";
    std::filesystem::create_directories(root);
    for (const auto& f : files) WriteFile((root / f.first).string(), f.second);
    const std::string ip = dir.File("ip.bin"), iso = dir.File("volume.iso");
    WriteFile(ip, bootFile);
    const int status =
        Run(tool, {"-quiet", "-l", "-V", "TEST", "-C", "0," + std::to_string(startLba), "-G", ip,
                   "-o", iso, root.string()});
    if (status != 0) return false;
    out = ReadFile(iso);
    return out.size() >= 20 * 2048;
}

// The disc address the volume's root directory names (from its primary volume descriptor).
inline std::int64_t RootLba(const Bytes& iso) {
    const unsigned char* r = iso.data() + 16 * 2048 + 156;
    return std::int64_t(r[2] | r[3] << 8 | r[4] << 16 | std::uint32_t(r[5]) << 24);
}

// Plain sectors [first, last) as raw sectors of layout, addressed from lba, EDC/ECC sealed.
inline Bytes RawTrack(const Bytes& plain, std::size_t first, std::size_t last, SectorLayout layout,
                      std::int64_t lba) {
    const std::size_t size = sectorcheck::SectorSize(layout);
    const std::size_t data = sectorcheck::DataOffset(layout);
    Bytes out((last - first) * size, 0);
    for (std::size_t i = first; i < last; ++i) {
        unsigned char* s = out.data() + (i - first) * size;
        std::memcpy(s + data, plain.data() + i * 2048, 2048);
        if (layout != SectorLayout::Plain) {
            sectorcheck::FrameSector(layout, unsigned(lba + std::int64_t(i - first)), s);
            EncodeSector(layout, s);
        }
    }
    return out;
}

}  // namespace discfix
