#include "CdEcc.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t kHeaderStart = 12;  // parity input starts after the sync
constexpr std::size_t kModeByte = 15;

// GF(2^8) with the CD's polynomial x^8 + x^4 + x^3 + x^2 + 1.
constexpr std::uint8_t TimesAlpha(std::uint8_t a) {
    return std::uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0x00));
}

// Division by (alpha + 1), the last step of solving both parity bytes of a codeword.
constexpr std::array<std::uint8_t, 256> MakeDivAlphaPlusOne() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        const std::uint8_t product = std::uint8_t(TimesAlpha(std::uint8_t(x)) ^ x);
        table[product] = std::uint8_t(x);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDivAlphaPlusOne = MakeDivAlphaPlusOne();
static_assert(kDivAlphaPlusOne[TimesAlpha(7) ^ 7] == 7, "alpha + 1 is invertible");

// P: 86 columns of 24 bytes, one every 86 bytes. Q: 52 diagonals of 43 bytes, stepping 88
// bytes (44 words) through the 2236 bytes of data and P, wrapping around.
struct Vectors {
    std::size_t count, length, stride, wrap, parityOffset;
    std::size_t Start(std::size_t v) const {
        return count == 86 ? v : (v / 2) * 86 + (v & 1);  // Q diagonal d starts at word 43 d
    }
};
constexpr Vectors kP{86, 24, 86, 2064, cdecc::kPOffset};
constexpr Vectors kQ{52, 43, 88, 2236, cdecc::kQOffset};

constexpr std::array<std::uint8_t, 256> MakeTimesAlpha() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) table[x] = TimesAlpha(std::uint8_t(x));
    return table;
}
constexpr std::array<std::uint8_t, 256> kTimesAlpha = MakeTimesAlpha();

// What the parity covers: the sector from its header on, the header zero in mode 2. A copy,
// so that the loops below need no test per byte (every sector chdman stripped is rebuilt on
// read).
constexpr std::size_t kCovered = 2352 - kHeaderStart;
using Covered = std::array<std::uint8_t, kCovered>;

void CopyCovered(const std::uint8_t* sector, Covered& out) {
    std::memcpy(out.data(), sector + kHeaderStart, kCovered);
    if (sector[kModeByte] == 2) std::memset(out.data(), 0, 4);
}

// The two parity bytes of one vector: sum and weighted sum of data plus parity are zero.
void Parity(const Covered& data, const Vectors& vec, std::size_t v, std::uint8_t& p0,
            std::uint8_t& p1) {
    std::uint8_t sum = 0, weighted = 0;
    std::size_t offset = vec.Start(v);
    for (std::size_t k = 0; k < vec.length; ++k) {
        const std::uint8_t byte = data[offset];
        sum ^= byte;
        weighted = kTimesAlpha[std::uint8_t(weighted ^ byte)];
        offset += vec.stride;
        if (offset >= vec.wrap) offset -= vec.wrap;
    }
    p0 = kDivAlphaPlusOne[kTimesAlpha[weighted] ^ sum];
    p1 = std::uint8_t(sum ^ p0);
}

}  // namespace

namespace cdecc {

bool Verify(const std::uint8_t* sector) {
    Covered data;
    CopyCovered(sector, data);
    for (const Vectors* vec : {&kP, &kQ}) {
        for (std::size_t v = 0; v < vec->count; ++v) {
            std::uint8_t p0, p1;
            Parity(data, *vec, v, p0, p1);
            if (sector[vec->parityOffset + v] != p0 ||
                sector[vec->parityOffset + vec->count + v] != p1)
                return false;
        }
    }
    return true;
}

void Generate(std::uint8_t* sector) {
    Covered data;
    CopyCovered(sector, data);
    // Q covers P, so P goes first, into the copy as well.
    for (const Vectors* vec : {&kP, &kQ}) {
        for (std::size_t v = 0; v < vec->count; ++v) {
            std::uint8_t p0, p1;
            Parity(data, *vec, v, p0, p1);
            const std::size_t first = vec->parityOffset + v, second = first + vec->count;
            sector[first] = data[first - kHeaderStart] = p0;
            sector[second] = data[second - kHeaderStart] = p1;
        }
    }
}

void Clear(std::uint8_t* sector) { std::memset(sector + kPOffset, 0, kPBytes + kQBytes); }

}  // namespace cdecc
