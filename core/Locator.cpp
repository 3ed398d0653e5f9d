#include "Locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The scan below is plain C++ written so that compilers vectorise it. On x86-64 with GCC or
// Clang it is also built for AVX2 and picked at run time when the processor has it; the
// portable build stays the fallback (and the only build elsewhere).
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define VANTOR_AVX2_DISPATCH 1
#define VANTOR_INLINE __attribute__((always_inline)) inline
#else
#define VANTOR_AVX2_DISPATCH 0
#define VANTOR_INLINE inline
#endif

namespace {

// 1 MiB reads cost less than cat's own; a 32 KiB read costs a third more.
constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kSigSize = SearchPlan::kSignatureSize;
constexpr std::size_t kCarry = kSigSize - 1;

const unsigned char* Sig() { return reinterpret_cast<const unsigned char*>(SearchPlan::kSignature); }

// Filter bytes: the signature ends "PRISES". Images made of signature fragments (every
// prefix of it, lone "S"s) rarely hold "P", "E" and "S" at these distances, while any
// pair of bytes inside the first 31 comes with every long enough prefix.
constexpr std::size_t kF0 = 26, kF1 = 30, kF2 = 31;
constexpr std::size_t kBlock = 128;  // positions tested per vectorised step

VANTOR_INLINE std::int64_t FindKernel(const unsigned char* data, std::size_t size) {
    if (size < kSigSize) return -1;
    const unsigned char* sig = Sig();
    const unsigned char c0 = sig[kF0], c1 = sig[kF1], c2 = sig[kF2];
    const std::size_t positions = size - kSigSize + 1;  // starts that leave room for 32 bytes
    std::size_t i = 0;
    // Whole blocks: every byte the filter reads lies below data + size.
    for (; i + kBlock <= positions; i += kBlock) {
        const unsigned char* p = data + i;
        unsigned char any = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            any |= static_cast<unsigned char>((p[k + kF0] == c0) & (p[k + kF1] == c1) &
                                              (p[k + kF2] == c2));
        if (any) {
            for (std::size_t k = 0; k < kBlock; ++k)
                if (p[k + kF2] == c2 && p[k + kF1] == c1 && p[k + kF0] == c0 &&
                    std::memcmp(p + k, sig, kSigSize) == 0)
                    return std::int64_t(i + k);
        }
    }
    for (; i < positions; ++i)
        if (data[i + kF2] == c2 && std::memcmp(data + i, sig, kSigSize) == 0) return std::int64_t(i);
    return -1;
}

std::int64_t FindPortable(const unsigned char* data, std::size_t size) {
    return FindKernel(data, size);
}

#if VANTOR_AVX2_DISPATCH
__attribute__((target("avx2"))) std::int64_t FindAvx2(const unsigned char* data,
                                                       std::size_t size) {
    return FindKernel(data, size);
}
#endif

using FindFn = std::int64_t (*)(const unsigned char*, std::size_t);

FindFn PickFind() {
#if VANTOR_AVX2_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return FindAvx2;
#endif
    return FindPortable;
}

struct Range {
    std::int64_t begin;
    std::int64_t end;
};

}  // namespace

std::int64_t FindSignature(const unsigned char* data, std::size_t size) {
    static const FindFn find = PickFind();
    return find(data, size);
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

    // The last 31 bytes of a chunk stay in front of the next one, so a signature split
    // between two reads of one pass is found; a new pass starts with nothing carried.
    std::vector<unsigned char> buffer(kCarry + kChunkSize);
    for (int i = 0; i < passCount; ++i) {
        const Range& pass = passes[i];
        std::size_t carried = 0;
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
            if (hit >= 0) return {SearchStatus::Found, pos - std::int64_t(carried) + hit};
            if (got < want) break;  // the file ended early
            pos += std::int64_t(got);
            carried = std::min(kCarry, filled);
            std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
        }
    }
    return {SearchStatus::NotFound, -1};
}
