// Finds the boot header's signature in an image read as flat bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ImageFile.h"

struct SearchPlan {
    static constexpr char kSignature[] = "SEGA SEGAKATANA SEGA ENTERPRISES";
    static constexpr std::size_t kSignatureSize = sizeof(kSignature) - 1;
    static_assert(kSignatureSize == 32, "the signature is the Hardware and Vendor IDs");
    // Images up to this size are searched once from the start.
    static constexpr std::int64_t kBoundary = 5'000'000;
    // The start pass of a larger image ends with the first 32 KiB chunk that ends past the
    // boundary; the tail pass covers the last kBoundary bytes; the middle pass starts one
    // signature before the boundary and runs to the end.
    static constexpr std::int64_t kStartPassEnd = 153 * 32'768;
    static_assert(kStartPassEnd == 5'013'504 && kStartPassEnd - 32'768 <= kBoundary);
    static constexpr std::int64_t kMiddlePassStart = kBoundary - std::int64_t(kSignatureSize);
};

enum class SearchStatus { Found, NotFound, ReadError, Cancelled };

struct SearchResult {
    SearchStatus status = SearchStatus::NotFound;
    std::int64_t offset = -1;  // first byte of the signature when found
};

// How far a search has come, for progress displays: bytes read so far out of the bytes all
// passes read. Another thread may read it at any time; the search updates it once per chunk.
struct SearchProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
};

// Searches the image in pass order (start, tail, middle); within a pass the lowest offset
// wins, and a match never spans two passes. The cancel flag is checked once per chunk.
SearchResult LocateSignature(CImageFile& file, std::int64_t size,
                             const std::atomic<bool>* cancel = nullptr,
                             SearchProgress* progress = nullptr);

// Offset of the first whole signature in [data, data + size), or -1.
std::int64_t FindSignature(const unsigned char* data, std::size_t size);

// The ways FindSignature can run; it picks the fastest this build and processor have. Tests
// run each available one on the same inputs.
enum class FindPath { Plain, Sse2, Avx2 };
bool FindPathAvailable(FindPath path);
// FindSignature through one path; -1 when the path is not available.
std::int64_t FindSignatureWith(FindPath path, const unsigned char* data, std::size_t size);
