// Fuzz target over the CHD parser: the input is a .chd file. Opening it (header, metadata,
// map), reading every track, and decoding the input as a bare coded map must end in a status,
// never a crash, hang or unbounded allocation.
//
// Input: [hunk count byte][file bytes]...; the first byte also sizes the bare map decode.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChdFormat.h"
#include "ChdMap.h"
#include "FuzzScratch.h"

namespace {

void Check(const char* what, bool ok) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

using fuzzscratch::TempPath;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The coded map alone, for as many hunks as the first byte says.
    std::vector<ChdHunk> hunks;
    const ChdMapResult mr =
        DecodeCompressedMap(data + 1, size - 1, data[0] * 37u, 4896, 2448, hunks);
    Check("a decoded map has one entry per hunk",
          mr.status != ContainerStatus::Ok || hunks.size() == data[0] * 37u);

    {
        std::ofstream out(TempPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    ContainerOpenResult r = ChdFormat().Open(TempPath(), true);
    Check("a failure says why", r.status == ContainerStatus::Ok || !r.message.empty());
    Check("a container comes with Ok only", (r.status == ContainerStatus::Ok) == bool(r.container));
    if (!r.container) return 0;
    Check("the boot track is a track", r.container->BootTrack() < r.container->Tracks().size());
    std::vector<unsigned char> buffer(64 * 1024);
    for (std::size_t i = 0; i < r.container->Tracks().size(); ++i) {
        auto image = r.container->OpenTrack(i);
        Check("every listed track opens", image != nullptr);
        // The first and last pieces of each track: enough to reach every parser path.
        const std::int64_t total = image->Size();
        for (std::int64_t at : {std::int64_t(0), total - std::int64_t(buffer.size())}) {
            std::size_t got = 0;
            if (image->ReadAt(std::max<std::int64_t>(0, at), buffer.data(), buffer.size(), got) ==
                ReadStatus::Ok)
                Check("reads stay in the track", got <= buffer.size());
        }
    }
    return 0;
}
