// Benchmark for reading disc set indexes at the size limit, in shapes that once made the parse
// take the square of their size:
//   disc_set_bench DIR   writes each shape's index (and a track) to DIR and prints the median
//                        time of resolving it
// A shape well under a millisecond per kilobyte is linear; the 1 MiB remark took 20 s before.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DiscSet.h"

namespace {

std::string Filled(std::string head, const std::string& unit, const std::string& tail) {
    while (head.size() + unit.size() + tail.size() <= kMaxIndexSize) head += unit;
    return head + tail;
}

const char kTrack[] = "FILE t.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";

struct Shape {
    const char* name;
    std::string text;
};

std::vector<Shape> Shapes() {
    const std::string file = "FILE \"" + std::string(300000, 'n') + "\" BINARY\n";
    return {
        {"remark of words", Filled(std::string(kTrack) + "REM", " a", "\n")},
        {"remark of tabs", Filled(std::string(kTrack) + "REM a", "\t", "b\n")},
        {"one endless word", Filled(std::string(kTrack) + "X", "x", "\n")},
        {"long name, many INDEX",
         Filled(file + "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + file +
                    "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
                "    INDEX 02 00:00:00\n", "")},
        {"empty lines", Filled(kTrack, "\n", "")},
        {"gdi long name", Filled("1\n1 0 4 2352 ", "n", " 0\n")},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: disc_set_bench DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    {
        std::ofstream track(dir + "/t.bin", std::ios::binary);
        track << std::string(2352, '\0');
    }
    using Clock = std::chrono::steady_clock;
    for (const Shape& shape : Shapes()) {
        const bool gdi = shape.text.compare(0, 2, "1\n") == 0;
        const std::string index = dir + (gdi ? "/bench.gdi" : "/bench.cue");
        std::ofstream(index, std::ios::binary) << shape.text;
        std::vector<double> ms;
        DiscSetStatus status = DiscSetStatus::Ok;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            status = ResolveDiscSet(index).status;
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-24s %8zu bytes  %8.2f ms  (status %d)\n", shape.name, shape.text.size(),
                    ms[ms.size() / 2], int(status));
    }
    return 0;
}
