#include "Locator.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The scan probes every 26th position with a table lookup and one compare of 32 bytes, so
// its work per byte is the same whatever the bytes are; a vector test for "SE" skips blocks
// that cannot hold a signature (zeros, noise) first. The plain C++ path is the fallback
// everywhere; x86-64 adds SSE2 (baseline) and, picked at run time, AVX2. Windows builds leave
// AVX2 out, since MinGW's GCC may spill 256-bit registers to a 16-byte aligned stack.
// VANTOR_NO_AVX2_DISPATCH leaves it out too, so that tests cover the SSE2 path on any machine.
#if defined(__SSE2__) || defined(_M_X64)
#define VANTOR_SSE2 1
#include <emmintrin.h>
#else
#define VANTOR_SSE2 0
#endif
#if VANTOR_SSE2 && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32) && \
    !defined(VANTOR_NO_AVX2_DISPATCH)
#define VANTOR_AVX2_DISPATCH 1
#include <immintrin.h>
#else
#define VANTOR_AVX2_DISPATCH 0
#endif
#if defined(__GNUC__) || defined(__clang__)
#define VANTOR_INLINE __attribute__((always_inline)) inline
#define VANTOR_UNROLL _Pragma("GCC unroll 16")
#else
#define VANTOR_INLINE inline
#define VANTOR_UNROLL
#endif

namespace {

// Reading 1 MiB at a time costs what cat costs; 32 KiB reads cost about 1.6 times that.
constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kSigSize = SearchPlan::kSignatureSize;
constexpr std::size_t kCarry = kSigSize - 1;
constexpr const char* kSig = SearchPlan::kSignature;

const unsigned char* Sig() {
    return reinterpret_cast<const unsigned char*>(kSig);
}

// A probe at p reads the bytes at p and p + kKeyFar. Every pair (sig[j], sig[j + 6]) with
// j <= 25 occurs once in the signature, so a signature starting at p - j is named by the
// pair alone, and probes kStride apart cover every start.
constexpr std::size_t kKeyFar = 6;
constexpr std::size_t kStride = kSigSize - kKeyFar;
constexpr std::size_t kProbes = 16;
constexpr std::size_t kBlock = kProbes * kStride;  // starts per block: 416, thirteen 32-byte rows
static_assert(kBlock % 32 == 0, "the vector tests read whole rows");

constexpr std::size_t KeyIndex(unsigned char at, unsigned char far) {
    return std::size_t(far) + 4 * std::size_t(at);
}

// Where the signature would start, relative to the probe, by key. Keys outside the signature
// read 0 or share a slot: the compare after the lookup rejects them either way.
struct ProbeTable {
    signed char shift[KeyIndex(255, 255) + 1] = {};
};

constexpr ProbeTable MakeProbeTable() {
    ProbeTable t;
    for (std::size_t j = 0; j < kStride; ++j)
        t.shift[KeyIndex(static_cast<unsigned char>(kSig[j]),
                         static_cast<unsigned char>(kSig[j + kKeyFar]))] =
            static_cast<signed char>(-int(j));
    return t;
}

constexpr bool KeysNameOneStart() {
    for (std::size_t a = 0; a < kStride; ++a)
        for (std::size_t b = a + 1; b < kStride; ++b)
            if (KeyIndex(static_cast<unsigned char>(kSig[a]),
                         static_cast<unsigned char>(kSig[a + kKeyFar])) ==
                KeyIndex(static_cast<unsigned char>(kSig[b]),
                         static_cast<unsigned char>(kSig[b + kKeyFar])))
                return false;
    return true;
}
static_assert(KeysNameOneStart(), "each probe key must name a single start");

// Two signatures less than kStride apart would overlap in more than six bytes; the signature
// only overlaps itself in its first and last "S". So one probe never has two starts to name.
constexpr bool NoTwoStartsPerProbe() {
    for (std::size_t d = 1; d < kStride; ++d) {
        bool overlaps = true;
        for (std::size_t k = 0; k + d < kSigSize; ++k)
            overlaps = overlaps && kSig[k] == kSig[k + d];
        if (overlaps) return false;
    }
    return true;
}
static_assert(NoTwoStartsPerProbe(), "signatures one probe covers cannot overlap");

constexpr ProbeTable kProbeTable = MakeProbeTable();

// The block test looks for the bytes "SE" at even distances from the block's start, in the
// kBlock bytes from kAnchorAt on. Every signature starting in the block has them there: at
// its start or 16 bytes on when it starts at an even distance, 5 or 29 bytes on otherwise.
constexpr std::size_t kAnchorAt = 6;

constexpr bool AnchorsCoverEveryStart() {
    for (std::size_t s = 0; s < kBlock; ++s) {
        bool covered = false;
        for (std::size_t k = 0; k + 1 < kSigSize; ++k) {
            const std::size_t e = s + k;
            if (kSig[k] == 'S' && kSig[k + 1] == 'E' && e % 2 == 0 && e >= kAnchorAt &&
                e < kAnchorAt + kBlock)
                covered = true;
        }
        if (!covered) return false;
    }
    return true;
}
static_assert(AnchorsCoverEveryStart(), "the block test must see every signature in the block");

// After a block with "SE" the next ones are probed without the test: data with "SE" in one
// block tends to have it in the next, and probing alone costs less than testing and probing.
// Every eighth block is tested again, so sparse data soon goes back to the test alone.
constexpr int kUntestedRun = 7;

// Probes the block of starts [block, block + kBlock); bytes up to block + kBlock + 30 are
// readable. Probes cover disjoint, rising ranges of starts, so the first hit is the lowest.
template <class Equal32>
VANTOR_INLINE std::int64_t ProbeBlock(const unsigned char* block, Equal32 equal) {
    VANTOR_UNROLL
    for (std::size_t t = 0; t < kProbes; ++t) {
        const unsigned char* p = block + kStride - 1 + t * kStride;
        const unsigned char* at = p + kProbeTable.shift[KeyIndex(p[0], p[kKeyFar])];
        if (equal(at)) return at - block;
    }
    return -1;
}

// The search over whole blocks, then the remaining starts from a zero-padded copy (the
// signature holds no zero byte, so the padding cannot complete one).
template <class AnyAnchor, class Equal32>
VANTOR_INLINE std::int64_t FindKernel(const unsigned char* data, std::size_t size,
                                      AnyAnchor anyAnchor, Equal32 equal) {
    if (size < kSigSize) return -1;
    const std::size_t positions = size - kSigSize + 1;
    std::size_t i = 0;
    int untested = 0;
    for (; i + kBlock <= positions; i += kBlock) {
        if (untested > 0)
            --untested;
        else if (!anyAnchor(data + i + kAnchorAt))
            continue;
        else
            untested = kUntestedRun;
        const std::int64_t hit = ProbeBlock(data + i, equal);
        if (hit >= 0) return std::int64_t(i) + hit;
    }
    if (i == positions) return -1;
    unsigned char last[kBlock + kCarry] = {};
    std::memcpy(last, data + i, size - i);
    const std::int64_t hit = ProbeBlock(last, equal);
    return hit < 0 ? -1 : std::int64_t(i) + hit;
}

// Plain C++: a fixed-length loop over 16-bit words, which compilers may vectorise.
VANTOR_INLINE bool AnyAnchorPlain(const unsigned char* w) {
    std::uint16_t anchor;
    std::memcpy(&anchor, "SE", 2);
    std::uint16_t found = 0;
    for (std::size_t k = 0; k < kBlock; k += 2) {
        std::uint16_t word;
        std::memcpy(&word, w + k, 2);
        found |= static_cast<std::uint16_t>(word == anchor);
    }
    return found != 0;
}

// Four 8-byte words XORed with the signature's: no call and no branch per byte, so a
// compare that fails late costs what one that fails early does.
VANTOR_INLINE bool EqualPlain(const unsigned char* at) {
    std::uint64_t diff = 0;
    for (std::size_t k = 0; k < kSigSize; k += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, at + k, 8);
        std::memcpy(&b, Sig() + k, 8);
        diff |= a ^ b;
    }
    return diff == 0;
}

std::int64_t FindPlain(const unsigned char* data, std::size_t size) {
    return FindKernel(data, size, AnyAnchorPlain, EqualPlain);
}

#if VANTOR_SSE2
// "SE" as one little-endian 16-bit lane.
constexpr short kAnchorWord = short('S' | ('E' << 8));

std::int64_t FindSse2(const unsigned char* data, std::size_t size) {
    const __m128i sigLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Sig()));
    const __m128i sigHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Sig() + 16));
    const __m128i anchor = _mm_set1_epi16(kAnchorWord);
    const auto anyAnchor = [anchor](const unsigned char* w) {
        __m128i acc = _mm_setzero_si128();
        for (std::size_t k = 0; k < kBlock; k += 16)
            acc = _mm_or_si128(
                acc,
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k)), anchor));
        return _mm_movemask_epi8(acc) != 0;
    };
    const auto equal = [sigLo, sigHi](const unsigned char* at) {
        const __m128i lo =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), sigLo);
        const __m128i hi =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), sigHi);
        return _mm_movemask_epi8(_mm_and_si128(lo, hi)) == 0xFFFF;
    };
    return FindKernel(data, size, anyAnchor, equal);
}
#endif

#if VANTOR_AVX2_DISPATCH
// The same search with 32-byte rows. GCC inlines AVX2 code only into functions built for
// AVX2, so these helpers carry the target themselves instead of going through FindKernel.
#define VANTOR_AVX2 __attribute__((target("avx2"), always_inline)) inline

VANTOR_AVX2 bool AnyAnchorAvx2(const unsigned char* w) {
    const __m256i anchor = _mm256_set1_epi16(kAnchorWord);
    __m256i acc = _mm256_setzero_si256();
    for (std::size_t k = 0; k < kBlock; k += 32)
        acc = _mm256_or_si256(
            acc, _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k)),
                                    anchor));
    return !_mm256_testz_si256(acc, acc);
}

VANTOR_AVX2 std::int64_t ProbeBlockAvx2(const unsigned char* block) {
    const __m256i sig = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Sig()));
    VANTOR_UNROLL
    for (std::size_t t = 0; t < kProbes; ++t) {
        const unsigned char* p = block + kStride - 1 + t * kStride;
        const unsigned char* at = p + kProbeTable.shift[KeyIndex(p[0], p[kKeyFar])];
        const __m256i eq =
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), sig);
        if (_mm256_movemask_epi8(eq) == -1) return at - block;
    }
    return -1;
}

__attribute__((target("avx2"))) std::int64_t FindAvx2(const unsigned char* data, std::size_t size) {
    if (size < kSigSize) return -1;
    const std::size_t positions = size - kSigSize + 1;
    std::size_t i = 0;
    int untested = 0;
    for (; i + kBlock <= positions; i += kBlock) {
        if (untested > 0)
            --untested;
        else if (!AnyAnchorAvx2(data + i + kAnchorAt))
            continue;
        else
            untested = kUntestedRun;
        const std::int64_t hit = ProbeBlockAvx2(data + i);
        if (hit >= 0) return std::int64_t(i) + hit;
    }
    if (i == positions) return -1;
    unsigned char last[kBlock + kCarry] = {};
    std::memcpy(last, data + i, size - i);
    const std::int64_t hit = ProbeBlockAvx2(last);
    return hit < 0 ? -1 : std::int64_t(i) + hit;
}
#undef VANTOR_AVX2
#endif

using FindFn = std::int64_t (*)(const unsigned char*, std::size_t);

FindFn PickFind() {
#if VANTOR_AVX2_DISPATCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return FindAvx2;
#endif
#if VANTOR_SSE2
    return FindSse2;
#else
    return FindPlain;
#endif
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

bool FindPathAvailable(FindPath path) {
    switch (path) {
        case FindPath::Plain:
            return true;
        case FindPath::Sse2:
            return VANTOR_SSE2 != 0;
        case FindPath::Avx2:
#if VANTOR_AVX2_DISPATCH
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
    }
    return false;
}

std::int64_t FindSignatureWith(FindPath path, const unsigned char* data, std::size_t size) {
    switch (path) {
        case FindPath::Plain:
            return FindPlain(data, size);
#if VANTOR_SSE2
        case FindPath::Sse2:
            return FindSse2(data, size);
#endif
#if VANTOR_AVX2_DISPATCH
        case FindPath::Avx2:
            if (FindPathAvailable(path)) return FindAvx2(data, size);
            break;
#endif
        default:
            break;
    }
    return -1;
}

SearchResult LocateSignature(CImageFile& file, std::int64_t size, const std::atomic<bool>* cancel,
                             SearchProgress* progress) {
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
    const std::size_t chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(kChunkSize, std::max<std::int64_t>(size, 0)));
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
