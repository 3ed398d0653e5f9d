#include "Locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kCarry = SearchPlan::kSignatureSize - 1;
constexpr std::size_t kAnchor = 9;  // 'K': rarer in real images than 'S', 'E' or 'A'

struct Range {
    std::int64_t begin;
    std::int64_t end;
};

}  // namespace

std::int64_t FindSignature(const unsigned char* data, std::size_t size) {
    constexpr std::size_t n = SearchPlan::kSignatureSize;
    if (size < n) return -1;
    const auto* sig = reinterpret_cast<const unsigned char*>(SearchPlan::kSignature);
    const unsigned char anchor = sig[kAnchor];
    const unsigned char* p = data + kAnchor;
    const unsigned char* const last = data + (size - n) + kAnchor;  // last anchor position
    while (p <= last) {
        p = static_cast<const unsigned char*>(std::memchr(p, anchor, std::size_t(last - p) + 1));
        if (!p) return -1;
        const unsigned char* start = p - kAnchor;
        if (start[0] == sig[0] && start[n - 1] == sig[n - 1] && std::memcmp(start, sig, n) == 0)
            return start - data;
        ++p;
    }
    return -1;
}

SearchResult LocateSignature(CImageFile& file, std::int64_t size,
                             const std::atomic<bool>* cancel) {
    Range passes[3];
    int passCount = 0;
    if (size <= SearchPlan::kBoundary) {
        passes[passCount++] = {0, size};
    } else {
        passes[passCount++] = {0, std::min(size, SearchPlan::kStartPassEnd)};
        passes[passCount++] = {size - SearchPlan::kBoundary, size};
        passes[passCount++] = {SearchPlan::kMiddlePassStart, size};
    }

    std::vector<unsigned char> buffer(kCarry + kChunkSize);
    for (int i = 0; i < passCount; ++i) {
        const Range& pass = passes[i];
        std::size_t carried = 0;  // bytes kept from the previous chunk of this pass
        for (std::int64_t pos = pass.begin; pos < pass.end;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return {SearchStatus::Cancelled, -1};
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::int64_t>(kChunkSize, pass.end - pos));
            std::size_t got = 0;
            if (file.ReadAt(pos, buffer.data() + carried, want, got) != ReadStatus::Ok)
                return {SearchStatus::ReadError, -1};
            const std::size_t filled = carried + got;
            const std::int64_t hit = FindSignature(buffer.data(), filled);
            if (hit >= 0)
                return {SearchStatus::Found, pos - std::int64_t(carried) + hit};
            if (got < want) break;  // the file ended early
            pos += std::int64_t(got);
            carried = std::min(kCarry, filled);
            std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
        }
    }
    return {SearchStatus::NotFound, -1};
}
