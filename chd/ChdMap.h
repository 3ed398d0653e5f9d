// The hunk map of a v5 CHD: where each hunk's bytes are and how they are stored. Compressed
// files keep it as Huffman-coded hunk types (with runs) followed by packed lengths, CRCs and
// references; a stored hunk's offset is implied by the hunks before it, which therefore lie
// back to back in hunk order from the first one's offset. Uncompressed files keep one 32-bit
// slot number per hunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Container.h"

struct ChdHunk {
    enum Type : std::uint8_t {
        kCodec0 = 0,  // kCodec0 + n: compressed with the header's codec n
        kCodec3 = 3,
        kNone = 4,    // stored as is
        kSelf = 5,    // the same bytes as hunk `offset` of this file
        kParent = 6,  // the same bytes as unit `offset` of the parent
        kZero = 7,    // uncompressed map without a slot: reads as zeros
    };
    std::uint8_t type = kZero;
    std::uint32_t length = 0;  // bytes in the file (compressed size, or the hunk size)
    std::uint64_t offset = 0;  // file offset; the hunk or unit referred to for kSelf/kParent
    std::uint16_t crc = 0;     // CRC-16 of the hunk's content (compressed maps only)

    bool Stored() const { return type <= kNone; }
    bool operator==(const ChdHunk& o) const {
        return type == o.type && length == o.length && offset == o.offset && crc == o.crc;
    }
};

struct ChdMapLimits {
    static constexpr std::size_t kCompressedHeaderSize = 16;
    static constexpr std::size_t kRawEntrySize = 4;
    // Hunks a map may describe: bounds what a lying header can make us allocate.
    static constexpr std::uint32_t kMaxHunks = 1u << 22;
};

struct ChdMapResult {
    ContainerStatus status = ContainerStatus::Ok;
    std::string message;
};

// Bytes the compressed map at the start of header16 takes with its header.
std::uint64_t CompressedMapSize(const std::uint8_t* header16);

// data: the 16-byte map header and the coded map after it.
ChdMapResult DecodeCompressedMap(const std::uint8_t* data, std::size_t size,
                                 std::uint32_t hunkCount, std::uint32_t hunkBytes,
                                 std::uint32_t unitBytes, std::vector<ChdHunk>& out);
// The map header and coded map for hunks whose stored ones lie back to back in hunk order;
// empty when they do not.
std::vector<std::uint8_t> EncodeCompressedMap(const std::vector<ChdHunk>& hunks,
                                              std::uint32_t hunkBytes, std::uint32_t unitBytes);

ChdMapResult DecodeRawMap(const std::uint8_t* data, std::size_t size, std::uint32_t hunkCount,
                          std::uint32_t hunkBytes, std::uint64_t fileSize,
                          std::vector<ChdHunk>& out);
// Empty when a stored hunk is not at a multiple of the hunk size.
std::vector<std::uint8_t> EncodeRawMap(const std::vector<ChdHunk>& hunks, std::uint32_t hunkBytes);
