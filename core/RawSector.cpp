#include "RawSector.h"

#include <array>
#include <cstring>

namespace {

constexpr std::uint32_t kEdcPoly = 0xD8018001u;  // reflected form
constexpr unsigned kGfPoly = 0x11D;              // x^8 + x^4 + x^3 + x^2 + 1

constexpr std::array<std::uint32_t, 256> MakeEdcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? kEdcPoly : 0u);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kEdcTable = MakeEdcTable();

// GF(2^8) with generator alpha = 2: antilog table doubled so that log sums need no modulo.
struct GfTables {
    std::array<std::uint8_t, 512> exp{};
    std::array<std::uint8_t, 256> log{};
};
constexpr GfTables MakeGfTables() {
    GfTables t{};
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
        t.exp[i] = std::uint8_t(x);
        t.exp[i + 255] = std::uint8_t(x);
        t.log[x] = std::uint8_t(i);
        x <<= 1;
        if (x & 0x100) x ^= kGfPoly;
    }
    return t;
}
constexpr GfTables kGf = MakeGfTables();

constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
    return (a == 0 || b == 0) ? 0 : kGf.exp[kGf.log[a] + kGf.log[b]];
}
constexpr std::uint8_t GfTimesAlpha(std::uint8_t a) {
    return std::uint8_t((a << 1) ^ ((a & 0x80) ? (kGfPoly & 0xFF) : 0));
}
// 1 / (alpha + 1), the factor that solves for the first parity byte.
constexpr std::uint8_t kInvAlphaPlusOne = kGf.exp[255 - kGf.log[3]];
static_assert(GfMul(kInvAlphaPlusOne, 3) == 1, "inverse of alpha + 1");

// The ECC works on the 2340 bytes from the address field to the end of Q, as 1170 16-bit
// words whose two byte planes form separate codes.
constexpr std::size_t kEccSpan = 2340;
constexpr std::size_t kPDataBytes = 2064;  // address .. end of the user/EDC area (24 rows)
constexpr std::size_t kQDataBytes = 2236;  // the same plus P (1118 words)

// Each codeword of n bytes (data then two parity bytes p0, p1) must satisfy
//   sum v_i = 0  and  sum alpha^(n-1-i) v_i = 0.
// With A = sum of data and B = sum alpha^(n-1-i) d_i this gives
//   p0 = (A + B) / (alpha + 1),  p1 = A + p0.
template <typename IndexOf>
void EncodeVectors(unsigned char* span, std::size_t vectors, std::size_t dataLen,
                   std::size_t parityAt, IndexOf indexOf) {
    for (std::size_t v = 0; v < vectors; ++v) {
        std::uint8_t a = 0;
        std::uint8_t horner = 0;  // sum alpha^(dataLen-1-i) d_i
        for (std::size_t i = 0; i < dataLen; ++i) {
            const std::uint8_t d = span[indexOf(v, i)];
            a ^= d;
            horner = std::uint8_t(GfTimesAlpha(horner) ^ d);
        }
        // Two parity places follow the data, so every data weight grows by alpha^2.
        const std::uint8_t b = GfTimesAlpha(GfTimesAlpha(horner));
        const std::uint8_t p0 = GfMul(std::uint8_t(a ^ b), kInvAlphaPlusOne);
        span[parityAt + v] = p0;
        span[parityAt + vectors + v] = std::uint8_t(a ^ p0);
    }
}

void EncodeEcc(unsigned char* span) {
    // P: 86 columns (43 word columns x 2 planes) of 24 rows, one row every 86 bytes.
    EncodeVectors(span, 86, 24, kPDataBytes,
                  [](std::size_t v, std::size_t row) { return row * 86 + v; });
    // Q: 52 diagonals (26 x 2 planes) of 43 words, stepping 44 words and wrapping at 1118.
    EncodeVectors(span, 52, 43, kQDataBytes, [](std::size_t v, std::size_t i) {
        const std::size_t word = (44 * i + 43 * (v / 2)) % (kQDataBytes / 2);
        return 2 * word + (v % 2);
    });
}

bool IsSync(const unsigned char* p) {
    if (p[0] != 0x00 || p[11] != 0x00) return false;
    for (int i = 1; i <= 10; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// Subheader of a Form 1 sector: both copies agree and the form bit (submode bit 5) is clear.
bool IsForm1Subheader(const unsigned char* p) {
    return std::memcmp(p, p + 4, 4) == 0 && (p[2] & 0x20) == 0;
}

}  // namespace

SectorLayout RecogniseLayout(const unsigned char* lead, std::size_t count) {
    const unsigned char* end = lead + count;
    if (count >= 16 && IsSync(end - 16) && end[-1] == 0x01) return SectorLayout::Mode1_2352;
    if (count >= 24 && IsSync(end - 24) && end[-9] == 0x02 && IsForm1Subheader(end - 8))
        return SectorLayout::Mode2F1_2352;
    // A sync where a 2352 sector would have it means a raw sector of another kind, not 2336.
    if (count >= 8 && IsForm1Subheader(end - 8) && !(count >= 24 && IsSync(end - 24)) &&
        !(count >= 16 && IsSync(end - 16)))
        return SectorLayout::Mode2F1_2336;
    return SectorLayout::Plain;
}

std::uint32_t ComputeEdc(const unsigned char* data, std::size_t size, std::uint32_t crc) {
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kEdcTable[(crc ^ data[i]) & 0xFFu];
    return crc;
}

namespace {

// First byte the EDC covers: the sync for Mode 1, the subheader for Mode 2.
std::size_t EdcStart(SectorLayout layout) {
    return layout == SectorLayout::Mode2F1_2352 ? 0x010 : 0;
}

std::uint32_t SectorEdc(SectorLayout layout, const unsigned char* sector) {
    const std::size_t start = EdcStart(layout);
    return ComputeEdc(sector + start, GeometryOf(layout).edcOffset - start);
}

}  // namespace

bool EdcMatches(SectorLayout layout, const unsigned char* sector) {
    if (!IsRaw(layout)) return false;
    const unsigned char* stored = sector + GeometryOf(layout).edcOffset;
    const std::uint32_t value = std::uint32_t(stored[0]) | std::uint32_t(stored[1]) << 8 |
                                std::uint32_t(stored[2]) << 16 | std::uint32_t(stored[3]) << 24;
    return SectorEdc(layout, sector) == value;
}

void EncodeSector(SectorLayout layout, unsigned char* sector) {
    if (!IsRaw(layout)) return;
    const SectorGeometry g = GeometryOf(layout);
    const std::uint32_t edc = SectorEdc(layout, sector);
    for (std::size_t i = 0; i < rawsector::kEdcSize; ++i)
        sector[g.edcOffset + i] = std::uint8_t(edc >> (8 * i));

    // The ECC span starts at the 4-byte address field; Mode 2 counts it as zero, and the
    // 2336 layout has no such field at all.
    std::array<unsigned char, kEccSpan> span{};
    if (layout == SectorLayout::Mode1_2352)
        std::memcpy(span.data(), sector + 0x00C, kEccSpan);
    else if (layout == SectorLayout::Mode2F1_2352)
        std::memcpy(span.data() + 4, sector + 0x010, kEccSpan - 4);
    else
        std::memcpy(span.data() + 4, sector, kEccSpan - 4);
    EncodeEcc(span.data());
    std::memcpy(sector + g.eccOffset, span.data() + kPDataBytes, rawsector::kEccSize);
}
