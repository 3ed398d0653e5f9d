#include "Locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The scan below is plain C++ written so that compilers vectorise it. On x86-64 with GCC or
// Clang it is also built for AVX2 and picked at run time when the processor has it; the
// portable build stays the fallback (and the only build elsewhere). VANTOR_NO_AVX2_DISPATCH
// leaves out the AVX2 build, so that tests cover the portable one on any machine.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(VANTOR_NO_AVX2_DISPATCH)
#define VANTOR_AVX2_DISPATCH 1
#define VANTOR_INLINE __attribute__((always_inline)) inline
#else
#define VANTOR_AVX2_DISPATCH 0
#define VANTOR_INLINE inline
#endif

namespace {

// Reading 1 MiB at a time costs what cat costs; 32 KiB reads cost about 1.6 times that.
constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kSigSize = SearchPlan::kSignatureSize;
constexpr std::size_t kCarry = kSigSize - 1;

const unsigned char* Sig() { return reinterpret_cast<const unsigned char*>(SearchPlan::kSignature); }

// Filter bytes: the signature ends "PRISES". Images made of signature fragments (every
// prefix of it, lone "S"s) rarely hold "P", "E" and "S" at these distances, while any
// pair of bytes inside the first 31 comes with every long enough prefix.
constexpr std::size_t kF0 = 26, kF1 = 30, kF2 = 31;
constexpr std::size_t kBlock = 512;  // positions tested per vectorised step

// Fixed-length loops over one block, so that compilers turn them into vector code. A byte
// matches where its XOR with the wanted byte is zero; the block's smallest such value tells
// whether any position matched. GCC and Clang both vectorise this form (a minimum of bytes),
// while each of them leaves some other forms of the same test scalar.
VANTOR_INLINE bool AnyLastByte(const unsigned char* p, unsigned char c2) {
    unsigned char least = 0xFF;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const auto x = static_cast<unsigned char>(p[k + kF2] ^ c2);
        least = x < least ? x : least;
    }
    return least == 0;
}

VANTOR_INLINE bool AnyFilterHit(const unsigned char* p, unsigned char c0, unsigned char c1,
                                unsigned char c2) {
    unsigned char least = 0xFF;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const auto x =
            static_cast<unsigned char>((p[k + kF0] ^ c0) | (p[k + kF1] ^ c1) | (p[k + kF2] ^ c2));
        least = x < least ? x : least;
    }
    return least == 0;
}

VANTOR_INLINE std::int64_t FindKernel(const unsigned char* data, std::size_t size) {
    if (size < kSigSize) return -1;
    const unsigned char* sig = Sig();
    const unsigned char c0 = sig[kF0], c1 = sig[kF1], c2 = sig[kF2];
    const std::size_t positions = size - kSigSize + 1;  // starts that leave room for 32 bytes
    std::size_t i = 0;
    // Zero-filled or sparse data has no "S" in most blocks, and testing that one byte costs
    // a third of the whole filter. After the first block with an "S" the data is likely to
    // have more, so the rest of the buffer goes through the whole filter directly.
    bool full = false;
    for (; i + kBlock <= positions; i += kBlock) {  // every byte read lies below data + size
        const unsigned char* p = data + i;
        if (!full) {
            if (!AnyLastByte(p, c2)) continue;
            full = true;
        }
        if (!AnyFilterHit(p, c0, c1, c2)) continue;
        for (std::size_t k = 0; k < kBlock; ++k)
            if (p[k + kF2] == c2 && p[k + kF1] == c1 && p[k + kF0] == c0 &&
                std::memcmp(p + k, sig, kSigSize) == 0)
                return std::int64_t(i + k);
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

// Start, tail and middle passes for an image of size bytes; returns how many there are.
int PlanPasses(std::int64_t size, Range (&passes)[3]) {
    if (size <= SearchPlan::kBoundary) {
        passes[0] = {0, size};
        return 1;
    }
    passes[0] = {0, std::min(size, SearchPlan::kStartPassEnd)};
    passes[1] = {size - SearchPlan::kBoundary, size};
    passes[2] = {SearchPlan::kMiddlePassStart, size};
    return 3;
}

// Searches the chunks of one pass in order. Each chunk buffer has kCarry bytes of room in
// front of the bytes read; the last 31 bytes of the previous chunk go there, so a signature
// split between two reads of a pass is found. A new pass starts with nothing carried.
class CPassScanner {
public:
    void StartPass() { m_carried = 0; }

    // room: kCarry free bytes, then got bytes read at file offset pos. Returns the file
    // offset of the first whole signature, or -1.
    std::int64_t Scan(unsigned char* room, std::size_t got, std::int64_t pos) {
        unsigned char* begin = room + (kCarry - m_carried);
        std::memcpy(begin, m_tail, m_carried);
        const std::size_t filled = m_carried + got;
        const std::int64_t hit = FindSignature(begin, filled);
        if (hit >= 0) return pos - std::int64_t(m_carried) + hit;
        m_carried = std::min(kCarry, filled);
        std::memcpy(m_tail, begin + filled - m_carried, m_carried);
        return -1;
    }

private:
    unsigned char m_tail[kCarry] = {};
    std::size_t m_carried = 0;
};

}  // namespace

std::int64_t FindSignature(const unsigned char* data, std::size_t size) {
    static const FindFn find = PickFind();
    return find(data, size);
}

SearchResult LocateSignature(CImageFile& file, std::int64_t size,
                             const std::atomic<bool>* cancel, SearchProgress* progress) {
    Range passes[3];
    const int passCount = PlanPasses(size, passes);
    std::int64_t done = 0;
    if (progress) {
        std::int64_t total = 0;
        for (int i = 0; i < passCount; ++i) total += passes[i].end - passes[i].begin;
        progress->total.store(total, std::memory_order_relaxed);
        progress->done.store(0, std::memory_order_relaxed);
    }
    // No read asks for more than the image holds, so a small image gets a small buffer.
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::int64_t>(kChunkSize, std::max<std::int64_t>(size, 0)));
    std::vector<unsigned char> buffer(kCarry + chunk);
    CPassScanner scanner;
    for (int i = 0; i < passCount; ++i) {
        scanner.StartPass();
        for (std::int64_t pos = passes[i].begin; pos < passes[i].end;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return {SearchStatus::Cancelled, -1};
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::int64_t>(kChunkSize, passes[i].end - pos));
            std::size_t got = 0;
            if (file.ReadAt(pos, buffer.data() + kCarry, want, got) != ReadStatus::Ok)
                return {SearchStatus::ReadError, -1};
            const std::int64_t hit = scanner.Scan(buffer.data(), got, pos);
            if (hit >= 0) return {SearchStatus::Found, hit};
            done += std::int64_t(got);
            if (progress) progress->done.store(done, std::memory_order_relaxed);
            if (got < want) break;  // the file ended early
            pos += std::int64_t(got);
        }
    }
    return {SearchStatus::NotFound, -1};
}
