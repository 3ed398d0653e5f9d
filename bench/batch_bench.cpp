// Benchmark helper for one vantor-cli call over many images:
//   batch_bench make DIR COUNT BYTES   writes COUNT images of BYTES each, the header near the end
//   batch_bench search FILE...         prints the summed time of each image's open and search
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BootHeader.h"

namespace {

int Make(const std::string& dir, int count, long long bytes) {
    const std::string sig = SearchPlan::kSignature;
    std::vector<char> image(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = char((i * 37 + 11) & 0x7F);
    for (char& c : image)
        if (c == 'S') c = 's';
    // Near the end: the start pass of a small image reads all of it before finding it.
    const std::size_t at = image.size() > 4096 ? image.size() - 4096 : 0;
    for (std::size_t i = 0; i < 256 && at + i < image.size(); ++i)
        image[at + i] = i < sig.size() ? sig[i] : ' ';
    for (int n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/image%03d.bin", n);
        std::ofstream out(dir + name, std::ios::binary);
        out.write(image.data(), std::streamsize(image.size()));
        if (!out) return 1;
    }
    return 0;
}

int Search(int count, char** files) {
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    int located = 0;
    for (int i = 0; i < count; ++i) {
        CBootHeader header;
        const auto start = Clock::now();
        const LocateOutcome outcome = header.OpenAndLocate(files[i], LocateOptions{true, nullptr});
        total += Clock::now() - start;
        located += outcome == LocateOutcome::Located;
    }
    std::printf("%.1f ms for %d images, %d located\n",
                std::chrono::duration<double, std::milli>(total).count(), count, located);
    return located == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 5) return Make(argv[2], std::atoi(argv[3]), std::atoll(argv[4]));
    if (mode == "search" && argc > 2) return Search(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: batch_bench make DIR COUNT BYTES | batch_bench search FILE...\n");
    return 2;
}
