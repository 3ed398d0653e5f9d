// Benchmark helper: builds the benchmark images and runs the locator on one image.
//   locate_bench make-zero FILE BYTES
//   locate_bench make-adversarial FILE BYTES
//   locate_bench locate FILE        prints the header offset or "none"
//   locate_bench read-core FILE CHUNK / read-posix FILE CHUNK   reads only, for comparison
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "ImageFile.h"
#include "Locator.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;

// One 1 MiB block of signature prefixes (1 to 31 bytes) and lone "S" bytes, with a
// little noise between them; about a quarter of its bytes are "S". No whole signature
// occurs in it, nor across the seam when the block is repeated.
std::vector<unsigned char> AdversarialBlock() {
    const std::string sig = SearchPlan::kSignature;
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> kind(0, 99), len(1, 31), noise(0, 255);
    std::vector<unsigned char> b;
    b.reserve(kBlock + 64);
    while (b.size() < kBlock) {
        const std::size_t before = b.size();
        const int k = kind(rng);
        if (k < 30) {
            const int n = len(rng);
            b.insert(b.end(), sig.begin(), sig.begin() + n);
            if (n == 31) b.push_back('X');  // an "S" next would complete the signature
        } else if (k < 95) {
            b.push_back('S');
        } else {
            int c = noise(rng);
            if (c == 'S') c = 0;
            b.push_back(static_cast<unsigned char>(c));
        }
        // Tokens can chain into a whole signature ("...ENTERPRI" + "SE" + "S"): break it.
        for (std::size_t end = before + 1; end <= b.size(); ++end)
            if (end >= sig.size() &&
                std::memcmp(b.data() + end - sig.size(), sig.data(), sig.size()) == 0)
                b[end - 1] = 'X';
    }
    b.resize(kBlock);
    // The seam: the block's end followed by its start must not complete the signature.
    std::vector<unsigned char> twice(b);
    twice.insert(twice.end(), b.begin(), b.end());
    for (std::size_t i = 0; i + sig.size() <= twice.size(); ++i)
        if (std::memcmp(twice.data() + i, sig.data(), sig.size()) == 0) {
            std::cerr << "generator made a whole signature at " << i << "\n";
            std::exit(3);
        }
    return b;
}

int Make(const char* path, long long bytes, bool adversarial) {
    std::vector<unsigned char> block =
        adversarial ? AdversarialBlock() : std::vector<unsigned char>(kBlock, 0);
    if (adversarial) {
        std::size_t s = 0;
        for (unsigned char c : block) s += c == 'S';
        std::cerr << "adversarial block: " << (100.0 * double(s) / double(block.size()))
                  << "% of bytes are \"S\"\n";
    }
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
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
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
        case SearchStatus::Found: std::cout << r.offset << "\n"; return 0;
        case SearchStatus::NotFound: std::cout << "none\n"; return 1;
        default: std::cerr << "read error\n"; return 3;
    }
}

// Reading alone, to tell the file access from the search: through the core's file class,
// or (POSIX) with plain read().
int ReadOnly(const char* path, std::size_t chunk, bool posix) {
    std::vector<unsigned char> buf(chunk);
    unsigned long long total = 0;
    if (posix) {
#ifndef _WIN32
        const int fd = open(path, O_RDONLY);
        if (fd < 0) return 3;
        for (ssize_t n; (n = read(fd, buf.data(), chunk)) > 0;) total += std::size_t(n);
        close(fd);
#endif
    } else {
        auto file = OpenImageFile(path, true);
        if (!file) return 3;
        for (std::size_t got = chunk; got == chunk; total += got)
            if (file->ReadAt(std::int64_t(total), buf.data(), chunk, got) != ReadStatus::Ok) return 3;
    }
    std::cout << total << "\n";
    PrintPeakMemory();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "locate" && argc == 3) return Locate(argv[2]);
    if ((cmd == "read-core" || cmd == "read-posix") && argc == 4)
        return ReadOnly(argv[2], std::size_t(std::atoll(argv[3])), cmd == "read-posix");
    if ((cmd == "make-zero" || cmd == "make-adversarial") && argc == 4)
        return Make(argv[2], std::atoll(argv[3]), cmd == "make-adversarial");
    std::cerr << "usage: locate_bench locate FILE | make-zero FILE BYTES | make-adversarial FILE BYTES\n";
    return 2;
}
