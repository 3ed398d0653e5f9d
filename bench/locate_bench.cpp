// Benchmark helper: builds the benchmark images and runs the locator on one image.
//   locate_bench make SHAPE FILE BYTES   a 1 MiB block of SHAPE repeated; SHAPE is one of
//                                        the names "locate_bench shapes" prints
//   locate_bench locate FILE             prints the header offset or "none"
//   locate_bench read-core FILE CHUNK / read-posix FILE CHUNK   reads only, for comparison
//   locate_bench touch FILE              reads 1 MiB at a time and reads one byte of every 64
//   locate_bench time COMMAND ARGS...    prints the command's elapsed and processor microseconds
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#endif

#include "ImageFile.h"
#include "Locator.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;
const std::string kSig = SearchPlan::kSignature;

using Bytes = std::vector<unsigned char>;

void Append(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

// One 1 MiB block of signature prefixes (1 to 31 bytes) and lone "S" bytes, with a
// little noise between them; about a quarter of its bytes are "S".
Bytes Fragments() {
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> kind(0, 99), len(1, 31), noise(0, 255);
    Bytes b;
    while (b.size() < kBlock) {
        const int k = kind(rng);
        if (k < 30) {
            Append(b, kSig.substr(0, std::size_t(len(rng))));
        } else if (k < 95) {
            b.push_back('S');
        } else {
            b.push_back(static_cast<unsigned char>(noise(rng)));
        }
    }
    return b;
}

Bytes Random() {
    std::mt19937_64 rng(0x5EA5EA);
    Bytes b(kBlock);
    for (std::size_t i = 0; i < kBlock; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(b.data() + i, &v, 8);
    }
    return b;
}

// The signature with one byte flipped, that byte walking 0..31 from one copy to the next.
Bytes OneChanged() {
    Bytes b;
    for (std::size_t n = 0; b.size() < kBlock; ++n) {
        std::string s = kSig;
        s[n % s.size()] ^= 0x01;
        Append(b, s);
    }
    return b;
}

// The signature's suffixes, 31 bytes down to 1, back to back.
Bytes Suffixes() {
    Bytes b;
    for (std::size_t n = 0; b.size() < kBlock; ++n)
        Append(b, kSig.substr(1 + n % (kSig.size() - 1)));
    return b;
}

// The signature's own periods: runs of "SEGA " and runs of "S" of random lengths.
Bytes Periods() {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> sega(1, 12), ess(1, 40);
    Bytes b;
    while (b.size() < kBlock) {
        for (int k = sega(rng); k > 0; --k) Append(b, "SEGA ");
        Append(b, std::string(std::size_t(ess(rng)), 'S'));
    }
    return b;
}

// The worst input for the locator's design: every block holds "SE" at an even distance, so
// every block is probed; nearly every probe's key names a start, where the signature lacks
// only its last byte, and those starts fall at every alignment, so that many compares read
// across two cache lines.
Bytes Worst() {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> gap(0, 31);
    Bytes b;
    while (b.size() < kBlock) {
        Append(b, kSig.substr(0, kSig.size() - 1) + "X");
        for (int k = gap(rng); k > 0; --k) b.push_back(k % 2 ? 'E' : 'S');
    }
    return b;
}

struct Shape {
    const char* name;
    std::function<Bytes()> make;
};

const Shape kShapes[] = {
    {"zero", [] { return Bytes(kBlock, 0); }},
    {"random", Random},
    {"fragments", Fragments},
    {"one-changed", OneChanged},
    {"suffixes", Suffixes},
    {"periods", Periods},
    {"worst", Worst},
};

// Cuts the block to 1 MiB and breaks every whole signature in it or across its seam with
// the next copy ("X" cannot be part of one, so no new one appears).
void Clean(Bytes& b) {
    b.resize(kBlock);
    for (bool again = true; again;) {
        again = false;
        Bytes twice(b);
        twice.insert(twice.end(), b.begin(), b.begin() + std::ptrdiff_t(kSig.size()));
        for (std::size_t i = 0; i + kSig.size() <= twice.size(); ++i)
            if (std::memcmp(twice.data() + i, kSig.data(), kSig.size()) == 0) {
                b[(i + kSig.size() - 1) % kBlock] = 'X';
                again = true;
            }
    }
}

int Make(const std::string& shape, const char* path, long long bytes) {
    Bytes block;
    for (const Shape& s : kShapes)
        if (shape == s.name) block = s.make();
    if (block.empty()) {
        std::cerr << "unknown shape " << shape << "\n";
        return 2;
    }
    Clean(block);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (long long left = bytes; left > 0; left -= (long long)kBlock) {
        const std::size_t n = left < (long long)kBlock ? std::size_t(left) : kBlock;
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n));
    }
    out.close();
    if (!out) {
        std::cerr << "cannot write " << path << "\n";
        return 3;
    }
    return 0;
}

void PrintPeakMemory() {
#ifndef _WIN32
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        const auto ms = [](const timeval& t) {
            return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
        };
        std::cerr << "peak_rss_kib " << usage.ru_maxrss << "\ncpu_ms user " << ms(usage.ru_utime)
                  << " sys " << ms(usage.ru_stime) << "\n";
    }
#endif
}

int Locate(const char* path) {
    auto file = OpenImageFile(path, true);
    if (!file) {
        std::cerr << "Can't open file\n";
        return 3;
    }
    const SearchResult r = LocateSignature(*file, file->Size());
    PrintPeakMemory();
    switch (r.status) {
        case SearchStatus::Found:
            std::cout << r.offset << "\n";
            return 0;
        case SearchStatus::NotFound:
            std::cout << "none\n";
            return 1;
        default:
            std::cerr << "read error\n";
            return 3;
    }
}

// Reading alone, to tell the file access from the search: through the core's file class,
// or (POSIX) with plain read(); "touch" also reads one byte of every 64, which is the least
// any search must do. Reads go to the same place in the buffer as the locator's (31 bytes in):
// reads into a buffer's very first bytes were several times slower here.
int ReadOnly(const char* path, std::size_t chunk, bool posix, bool touch) {
    std::vector<unsigned char> room(chunk + 31);
    unsigned char* buf = room.data() + 31;
    unsigned long long total = 0;
    unsigned char seen = 0;
    const auto look = [&](std::size_t n) {
        if (touch)
            for (std::size_t i = 0; i < n; i += 64) seen |= buf[i];
        total += n;
    };
    if (posix) {
#ifndef _WIN32
        const int fd = open(path, O_RDONLY);
        if (fd < 0) return 3;
        for (ssize_t n; (n = read(fd, buf, chunk)) > 0;) look(std::size_t(n));
        close(fd);
#endif
    } else {
        auto file = OpenImageFile(path, true);
        if (!file) return 3;
        for (std::size_t got = chunk; got == chunk;) {
            if (file->ReadAt(std::int64_t(total), buf, chunk, got) != ReadStatus::Ok) return 3;
            look(got);
        }
    }
    std::cout << total << (seen ? "\n" : " \n");
    PrintPeakMemory();
    return 0;
}

// Runs a command with its output thrown away and prints its elapsed and processor time
// (user + system) in microseconds. The shell's own "times" counts in 10 ms ticks, too
// coarse for runs of 100 ms.
int TimeCommand(char** argv) {
#ifndef _WIN32
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 3;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 3;
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const auto us = [](const timeval& t) { return (long long)t.tv_sec * 1'000'000 + t.tv_usec; };
    std::cout << wall.count() << " " << us(usage.ru_utime) + us(usage.ru_stime) << "\n";
    return 0;
#else
    (void)argv;
    return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "locate" && argc == 3) return Locate(argv[2]);
    if ((cmd == "read-core" || cmd == "read-posix") && argc == 4)
        return ReadOnly(argv[2], std::size_t(std::atoll(argv[3])), cmd == "read-posix", false);
    if (cmd == "time" && argc >= 3) return TimeCommand(argv + 2);
    if (cmd == "touch" && argc == 3) return ReadOnly(argv[2], kBlock, false, true);
    if (cmd == "make" && argc == 5) return Make(argv[2], argv[3], std::atoll(argv[4]));
    if (cmd == "shapes" && argc == 2) {
        for (const Shape& s : kShapes) std::cout << s.name << "\n";
        return 0;
    }
    std::cerr << "usage: locate_bench locate FILE | make SHAPE FILE BYTES | shapes | touch FILE |"
                 " read-core FILE CHUNK | read-posix FILE CHUNK\n";
    return 2;
}
