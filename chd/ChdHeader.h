// The 124-byte v5 header of a CHD file (all numbers big-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Container.h"

struct ChdHeader {
    static constexpr std::size_t kSize = 124;
    static constexpr char kMagic[] = "MComprHD";
    static constexpr std::uint32_t kVersion = 5;
    // Field offsets.
    static constexpr std::size_t kLengthAt = 8, kVersionAt = 12, kCompressorsAt = 16,
                                 kLogicalAt = 32, kMapAt = 40, kMetaAt = 48, kHunkBytesAt = 56,
                                 kUnitBytesAt = 60, kRawSha1At = 64, kSha1At = 84,
                                 kParentSha1At = 104;
    static_assert(kParentSha1At + 20 == kSize, "the parent SHA-1 ends the header");
    // A hunk never exceeds what the map's 24-bit lengths can describe.
    static constexpr std::uint32_t kMaxHunkBytes = 1u << 24;

    using Sha1 = std::array<std::uint8_t, 20>;
    std::array<std::uint32_t, 4> compressors{};
    std::uint64_t logicalBytes = 0;
    std::uint64_t mapOffset = 0;
    std::uint64_t metaOffset = 0;
    std::uint32_t hunkBytes = 0;
    std::uint32_t unitBytes = 0;
    Sha1 rawSha1{};
    Sha1 sha1{};
    Sha1 parentSha1{};

    bool Compressed() const { return compressors[0] != 0; }
    bool HasParent() const;
    std::uint32_t HunkCount() const {
        return std::uint32_t((logicalBytes + hunkBytes - 1) / hunkBytes);
    }
    std::array<std::uint8_t, kSize> Bytes() const;
};

struct ChdHeaderResult {
    ContainerStatus status = ContainerStatus::Damaged;
    std::string message;
};

// Reads and checks the header against the file's size: Unsupported for other versions (with
// how to convert them) and for a parent, Damaged for sizes that cannot hold.
ChdHeaderResult ParseChdHeader(const std::uint8_t* bytes, std::size_t size, std::int64_t fileSize,
                               ChdHeader& out);

// Big-endian helpers shared by the CHD parsers.
std::uint64_t ReadBe(const std::uint8_t* p, int bytes);
void WriteBe(std::uint8_t* p, std::uint64_t value, int bytes);
// "cdlz" for a tag, or "0x..." when it is not printable.
std::string TagName(std::uint32_t tag);
