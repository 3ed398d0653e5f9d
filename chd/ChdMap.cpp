/*
 * Converts hunk maps between their stored form and a vector of ChdHunk, in both directions and for
 * both map kinds. The compressed decoder first reads a symbol for each hunk, then goes over the
 * hunks again to read the fields those symbols call for, and last checks a CRC over the expanded
 * entries. The encoder mirrors this: it picks symbols, folds runs, builds the Huffman code from
 * the counts and writes the fields in the same order. Both sides keep the same running state (last
 * symbol, last self reference, last parent reference), so a change to one needs the matching
 * change in the other. Encoders return an empty vector for hunks the format cannot express.
 */
#include "ChdMap.h"

#include <algorithm>

#include "ChdBits.h"
#include "ChdHeader.h"
#include "codecs/Crc.h"

namespace {

// Symbols of the coded hunk types beyond the stored types 0-6.
enum Symbol : int {
    kRleSmall = 7,    // the last type 3 + n more times (n: one symbol)
    kRleLarge = 8,    // the last type 19 + 16a + b more times (a, b: one symbol each)
    kSelfSame = 9,    // a copy of the hunk the last copy referred to
    kSelfNext = 10,   // a copy of the hunk after it
    kParentSelf = 11, // the parent's unit at this hunk's place
    kParentSame = 12, // the parent's unit the last parent reference named
    kParentNext = 13, // one hunk's worth of units after it
};

ChdMapResult Damaged(const char* what) {
    return {ContainerStatus::Damaged, std::string("the CHD hunk map is damaged: ") + what};
}

// The number of bits needed to hold value: 0 for 0, 8 for 255, 9 for 256.
int BitsFor(std::uint64_t value) {
    int bits = 0;
    for (; value; value >>= 1) ++bits;
    return bits;
}

// The 12-byte form each entry has once decoded: the map's CRC covers these.
std::uint16_t RawMapCrc(const std::vector<ChdHunk>& hunks) {
    // An entry is the type (1 byte), length (3), offset (6) and CRC (2). The types must already be
    // plain ones, with the short reference symbols resolved.
    std::vector<std::uint8_t> raw(hunks.size() * 12);
    for (std::size_t i = 0; i < hunks.size(); ++i) {
        std::uint8_t* p = &raw[i * 12];
        p[0] = hunks[i].type;
        WriteBe(p + 1, hunks[i].length, 3);
        WriteBe(p + 4, hunks[i].offset, 6);
        WriteBe(p + 10, hunks[i].crc, 2);
    }
    return Crc16(raw.data(), raw.size());
}

}  // namespace

// The first four bytes give the length of the coded part without its header, so 1000 there means
// 1016 bytes in all.
std::uint64_t CompressedMapSize(const std::uint8_t* header16) {
    return ChdMapLimits::kCompressedHeaderSize + ReadBe(header16, 4);
}

ChdMapResult DecodeCompressedMap(const std::uint8_t* data, std::size_t size,
                                 std::uint32_t hunkCount, std::uint32_t hunkBytes,
                                 std::uint32_t unitBytes, std::vector<ChdHunk>& out) {
    // The size test comes first because CompressedMapSize reads from the header. The match must be
    // exact: extra bytes are refused as well.
    if (size < ChdMapLimits::kCompressedHeaderSize || CompressedMapSize(data) != size)
        return Damaged("it is cut short");
    // Checked before the vector is sized from hunkCount.
    if (hunkCount > ChdMapLimits::kMaxHunks)
        return {ContainerStatus::Unsupported, "the CHD holds more hunks than this program reads"};
    const std::uint64_t firstOffset = ReadBe(data + 4, 6);
    const std::uint16_t mapCrc = std::uint16_t(ReadBe(data + 10, 2));
    const int lengthBits = data[12], selfBits = data[13], parentBits = data[14];
    // 24 bits is what a length has in the 12-byte entry that the CRC covers.
    if (lengthBits > 24 || selfBits > 32 || parentBits > 32) return Damaged("bad field widths");

    CBitReader in(data + 16, size - 16);
    CMapHuffman code;
    if (!code.Import(in)) return Damaged("its type code is invalid");
    out.assign(hunkCount, ChdHunk{});
    // A run before the first plain symbol repeats type 0, so the encoder starts from the same
    // value.
    int last = 0, repeat = 0;
    for (std::uint32_t h = 0; h < hunkCount; ++h) {
        if (repeat > 0) {
            out[h].type = std::uint8_t(last), --repeat;
            continue;
        }
        const int symbol = code.Decode(in);
        if (symbol < 0) return Damaged("a hunk type does not decode");
        if (symbol == kRleSmall || symbol == kRleLarge) {
            const int a = code.Decode(in);
            const int b = symbol == kRleLarge ? code.Decode(in) : 0;
            if (a < 0 || b < 0) return Damaged("a run length does not decode");
            // This hunk takes one of the repeats itself, so the counter holds one less than the
            // run. A small run with a = 0 covers 3 hunks; a large one with a = 1 and b = 2 leaves
            // 36 after this one, 37 in all.
            repeat = symbol == kRleSmall ? 2 + a : 2 + 16 + (a << 4) + b;
            out[h].type = std::uint8_t(last);
        } else {
            // Reference symbols are remembered too, so a run of kSelfNext names one later hunk
            // after another.
            out[h].type = std::uint8_t(last = symbol);
        }
    }
    // Stored hunks have no offset in the stream; it is the sum of the lengths before. With a first
    // offset of 124 and lengths 100 and 50, the third stored hunk is at 274.
    std::uint64_t offset = firstOffset, lastSelf = 0, lastParent = 0;
    const std::uint64_t unitsPerHunk = hunkBytes / unitBytes;
    for (std::uint32_t h = 0; h < hunkCount; ++h) {
        ChdHunk& e = out[h];
        switch (e.type) {
            case 0: case 1: case 2: case 3:
                e.offset = offset;
                e.length = in.Read(lengthBits);
                e.crc = std::uint16_t(in.Read(16));
                offset += e.length;
                break;
            // No length is coded for a plain hunk, as it is the hunk size.
            case ChdHunk::kNone:
                e.offset = offset;
                e.length = hunkBytes;
                e.crc = std::uint16_t(in.Read(16));
                offset += e.length;
                break;
            case ChdHunk::kSelf: e.offset = lastSelf = in.Read(selfBits); break;
            case ChdHunk::kParent: e.offset = lastParent = in.Read(parentBits); break;
            // The step comes before the use: after a reference to hunk 10, kSelfNext gives 11 and
            // a following kSelfSame gives 11 again.
            case kSelfNext: ++lastSelf; [[fallthrough]];
            case kSelfSame: e.type = ChdHunk::kSelf, e.offset = lastSelf; break;
            case kParentSelf:
                e.type = ChdHunk::kParent;
                // The cast makes the product 64-bit. With 19584-byte hunks and 2448-byte units,
                // hunk 3 starts at unit 24; a kParentNext after it gives 32.
                e.offset = lastParent = std::uint64_t(h) * hunkBytes / unitBytes;
                break;
            case kParentNext: lastParent += unitsPerHunk; [[fallthrough]];
            case kParentSame: e.type = ChdHunk::kParent, e.offset = lastParent; break;
            default: return Damaged("a hunk has an unknown type");
        }
    }
    if (in.Overrun()) return Damaged("it ends early");
    // The CRC covers the expanded entries rather than the coded bytes, so it also catches runs or
    // references that were expanded wrongly.
    if (RawMapCrc(out) != mapCrc) return Damaged("its CRC does not match");
    return {};
}

// A map that could be written has at least its 16-byte header, so an empty result can only mean
// refusal.
std::vector<std::uint8_t> EncodeCompressedMap(const std::vector<ChdHunk>& hunks,
                                              std::uint32_t hunkBytes, std::uint32_t unitBytes) {
    // Symbols per hunk with the short forms for references, then runs folded.
    std::vector<int> symbols(hunks.size());
    // The last references start at 0 as in the decoder. The maxima for references leave out those
    // with a short form, which take no field bits, and so keep the field widths small.
    std::uint64_t lastSelf = 0, lastParent = 0, maxSelf = 0, maxParent = 0, maxLength = 0;
    std::uint64_t firstOffset = 0, next = 0;
    bool anyStored = false;
    for (std::size_t h = 0; h < hunks.size(); ++h) {
        const ChdHunk& e = hunks[h];
        int s = e.type;
        if (e.type == ChdHunk::kSelf) {
            if (e.offset == lastSelf) s = kSelfSame;
            else if (e.offset == lastSelf + 1) s = kSelfNext;
            else maxSelf = std::max(maxSelf, e.offset);
            lastSelf = e.offset;
        } else if (e.type == ChdHunk::kParent) {
            if (e.offset == std::uint64_t(h) * hunkBytes / unitBytes) s = kParentSelf;
            else if (e.offset == lastParent) s = kParentSame;
            else if (e.offset == lastParent + hunkBytes / unitBytes) s = kParentNext;
            else maxParent = std::max(maxParent, e.offset);
            // Updated whichever form was chosen, because the decoder does the same; otherwise
            // later short forms would point elsewhere.
            lastParent = e.offset;
        } else if (e.Stored()) {
            // The decoder assumes the hunk size here, so another length could not be read back.
            if (e.type == ChdHunk::kNone && e.length != hunkBytes) return {};
            if (!anyStored) firstOffset = next = e.offset, anyStored = true;
            // A gap or an overlap would shift the implied offset of this hunk and of the stored
            // ones after it.
            if (e.offset != next) return {};
            next += e.length;
            maxLength = std::max<std::uint64_t>(maxLength, e.length);
        } else {
            // kZero ends here: its value 7 is the symbol for a small run in this coding.
            return {};
        }
        symbols[h] = s;
    }
    std::vector<int> coded;
    std::array<std::uint32_t, CMapHuffman::kSymbols> counts{};
    // Run lengths go through the same alphabet as types, so they are counted too. The code cannot
    // be built until the counts are complete.
    auto emit = [&](int s) { coded.push_back(s), ++counts[std::size_t(s)]; };
    int last = 0;
    for (std::size_t h = 0; h < symbols.size();) {
        // Five hunks of type 4 become a plain 4, then kRleSmall with 1 for the remaining four.
        std::size_t run = 0;
        while (h + run < symbols.size() && symbols[h + run] == last) ++run;
        if (run == 0) {
            emit(last = symbols[h++]);
            continue;
        }
        h += run;
        while (run > 0) {
            // One or two repeats are written out, as the shortest run form covers three.
            if (run < 3) {
                emit(last), --run;
            } else if (run <= 3 + 15) {
                emit(kRleSmall), emit(int(run - 3)), run = 0;
            } else {
                // A run of 300 takes 274 first, coded as 15 and 15, then the remaining 26 as 0 and
                // 7.
                const std::size_t take = std::min<std::size_t>(run, 3 + 16 + 255);
                emit(kRleLarge), emit(int((take - 19) >> 4)), emit(int((take - 19) & 15));
                run -= take;
            }
        }
    }
    CMapHuffman code;
    code.Build(counts);
    CBitWriter out;
    code.Export(out);
    for (int s : coded) code.Encode(out, s);
    const int lengthBits = BitsFor(maxLength), selfBits = BitsFor(maxSelf),
              parentBits = BitsFor(maxParent);
    // The order must be the decoder's, with no marks between the fields. The chosen symbol
    // decides, not the type, so short references write nothing.
    for (std::size_t h = 0; h < hunks.size(); ++h) {
        const ChdHunk& e = hunks[h];
        switch (symbols[h]) {
            case 0: case 1: case 2: case 3:
                out.Write(e.length, lengthBits);
                out.Write(e.crc, 16);
                break;
            case ChdHunk::kNone: out.Write(e.crc, 16); break;
            case ChdHunk::kSelf: out.Write(std::uint32_t(e.offset), selfBits); break;
            case ChdHunk::kParent: out.Write(std::uint32_t(e.offset), parentBits); break;
            default: break;
        }
    }
    std::vector<std::uint8_t> body = out.Finish();
    std::vector<std::uint8_t> map(ChdMapLimits::kCompressedHeaderSize);
    WriteBe(&map[0], body.size(), 4);
    WriteBe(&map[4], firstOffset, 6);
    // The decoder leaves length and CRC at 0 for references. Reference hunks passed in must have 0
    // there as well, or this CRC will not match when the map is read.
    WriteBe(&map[10], RawMapCrc(hunks), 2);
    map[12] = std::uint8_t(lengthBits), map[13] = std::uint8_t(selfBits);
    map[14] = std::uint8_t(parentBits), map[15] = 0;
    map.insert(map.end(), body.begin(), body.end());
    return map;
}

ChdMapResult DecodeRawMap(const std::uint8_t* data, std::size_t size, std::uint32_t hunkCount,
                          std::uint32_t hunkBytes, std::uint64_t fileSize,
                          std::vector<ChdHunk>& out) {
    // Ties hunkCount to the bytes really present before the vector is sized from it.
    if (size != std::size_t(hunkCount) * ChdMapLimits::kRawEntrySize)
        return Damaged("it is cut short");
    out.assign(hunkCount, ChdHunk{});
    for (std::uint32_t h = 0; h < hunkCount; ++h) {
        const std::uint64_t slot = ReadBe(data + 4 * std::size_t(h), 4);
        if (slot == 0) continue;  // never written: zeros
        ChdHunk& e = out[h];
        e.type = ChdHunk::kNone;
        // Slots count in whole hunks from the start of the file: slot 3 with 4096-byte hunks is
        // offset 12288.
        e.offset = slot * hunkBytes;
        e.length = hunkBytes;
        if (e.offset + hunkBytes > fileSize)
            return {ContainerStatus::Damaged,
                    "the CHD file is cut short: hunk " + std::to_string(h) + " lies past its end"};
    }
    return {};
}

std::vector<std::uint8_t> EncodeRawMap(const std::vector<ChdHunk>& hunks, std::uint32_t hunkBytes) {
    std::vector<std::uint8_t> map(hunks.size() * ChdMapLimits::kRawEntrySize);
    for (std::size_t h = 0; h < hunks.size(); ++h) {
        const ChdHunk& e = hunks[h];
        // The slot stays 0, which reads back as a hunk never written.
        if (e.type == ChdHunk::kZero) continue;
        // Offset 0 is refused because its slot number would be 0 too, turning a stored hunk into
        // zeros.
        if (e.type != ChdHunk::kNone || e.offset % hunkBytes != 0 ||
            e.offset / hunkBytes > 0xFFFFFFFFull || e.offset == 0)
            return {};
        WriteBe(&map[4 * h], e.offset / hunkBytes, 4);
    }
    return map;
}
