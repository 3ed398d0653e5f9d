/*
 * Converts between the raw CHD version 5 header and a ChdHeader, with helpers for big-endian
 * numbers and for showing codec tags in messages. Parsing checks the sizes and offsets against
 * each other and the file length, so code given an accepted header can divide by its hunk and unit
 * sizes. Writing does no checks and stores the fields as they stand.
 */
#include "ChdHeader.h"

#include <cstring>

bool ChdHeader::HasParent() const {
    for (std::uint8_t b : parentSha1)
        if (b) return true;
    return false;
}

// Signature, length and version come from constants, as parsing accepts no other values for them.
// The array starts zeroed, so bytes not set below are 0.
std::array<std::uint8_t, ChdHeader::kSize> ChdHeader::Bytes() const {
    std::array<std::uint8_t, kSize> h{};
    std::memcpy(h.data(), kMagic, 8);
    WriteBe(&h[kLengthAt], kSize, 4);
    WriteBe(&h[kVersionAt], kVersion, 4);
    for (std::size_t i = 0; i < 4; ++i) WriteBe(&h[kCompressorsAt + 4 * i], compressors[i], 4);
    WriteBe(&h[kLogicalAt], logicalBytes, 8);
    WriteBe(&h[kMapAt], mapOffset, 8);
    WriteBe(&h[kMetaAt], metaOffset, 8);
    WriteBe(&h[kHunkBytesAt], hunkBytes, 4);
    WriteBe(&h[kUnitBytesAt], unitBytes, 4);
    std::memcpy(&h[kRawSha1At], rawSha1.data(), 20);
    std::memcpy(&h[kSha1At], sha1.data(), 20);
    std::memcpy(&h[kParentSha1At], parentSha1.data(), 20);
    return h;
}

// Each step moves the earlier bytes up by eight bits: 01 02 gives 0x0102, or 258. Eight bytes are
// the most the result can hold.
std::uint64_t ReadBe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Fills from the last byte backwards. High bytes that do not fit are dropped: 0x12345 in two bytes
// is stored as 23 45.
void WriteBe(std::uint8_t* p, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = std::uint8_t(value);
}

// 0x63646C7A becomes "cdlz". One unprintable byte turns the whole tag to hex, so 0x63640001
// becomes "0x63640001".
std::string TagName(std::uint32_t tag) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(tag >> shift);
        // Bytes from 0x80 up fail this test whether char is signed or not: they are either
        // negative or above 0x7E.
        if (c < 0x20 || c > 0x7E) {
            static const char hex[] = "0123456789abcdef";
            // Assigning discards the letters gathered so far.
            s = "0x";
            for (int k = 28; k >= 0; k -= 4) s.push_back(hex[(tag >> k) & 15]);
            return s;
        }
        s.push_back(c);
    }
    return s;
}

// size is the number of bytes available at h, fileSize the length of the whole file. Fields of out
// are filled before they are checked, so use it only when the status is Ok.
ChdHeaderResult ParseChdHeader(const std::uint8_t* h, std::size_t size, std::int64_t fileSize,
                               ChdHeader& out) {
    auto damaged = [](std::string m) { return ChdHeaderResult{ContainerStatus::Damaged, std::move(m)}; };
    if (size < 16 || std::memcmp(h, ChdHeader::kMagic, 8) != 0)
        return damaged("not a CHD file: the MComprHD signature is missing");
    const std::uint32_t version = std::uint32_t(ReadBe(h + ChdHeader::kVersionAt, 4));
    // Tested before the header length, so a file of another version gets the advice to convert it
    // and not a report of damage.
    if (version != ChdHeader::kVersion) {
        return {ContainerStatus::Unsupported,
                "CHD version " + std::to_string(version) +
                    " is not supported: convert it to version 5 with 'chdman copy -i in.chd -o "
                    "out.chd'"};
    }
    if (size < ChdHeader::kSize || ReadBe(h + ChdHeader::kLengthAt, 4) != ChdHeader::kSize)
        return damaged("the CHD header is cut short or gives a wrong length");
    for (std::size_t i = 0; i < 4; ++i)
        out.compressors[i] = std::uint32_t(ReadBe(h + ChdHeader::kCompressorsAt + 4 * i, 4));
    out.logicalBytes = ReadBe(h + ChdHeader::kLogicalAt, 8);
    out.mapOffset = ReadBe(h + ChdHeader::kMapAt, 8);
    out.metaOffset = ReadBe(h + ChdHeader::kMetaAt, 8);
    out.hunkBytes = std::uint32_t(ReadBe(h + ChdHeader::kHunkBytesAt, 4));
    out.unitBytes = std::uint32_t(ReadBe(h + ChdHeader::kUnitBytesAt, 4));
    std::memcpy(out.rawSha1.data(), h + ChdHeader::kRawSha1At, 20);
    std::memcpy(out.sha1.data(), h + ChdHeader::kSha1At, 20);
    std::memcpy(out.parentSha1.data(), h + ChdHeader::kParentSha1At, 20);

    if (out.HasParent())
        return {ContainerStatus::Unsupported,
                "this CHD stores only its differences to a parent CHD: make a standalone copy "
                "with 'chdman copy -i in.chd -ip parent.chd -o out.chd'"};
    // The zero tests come first to keep the remainder here, and the division below, from dividing
    // by zero.
    if (out.hunkBytes == 0 || out.hunkBytes > ChdHeader::kMaxHunkBytes || out.unitBytes == 0 ||
        out.hunkBytes % out.unitBytes != 0)
        return damaged("the CHD header gives impossible hunk or unit sizes");
    // Rounds up, so a partial last hunk counts: 250 bytes in hunks of 100 make 3. Hunks are
    // numbered in 32 bits, hence the limit.
    const std::uint64_t hunks = (out.logicalBytes + out.hunkBytes - 1) / out.hunkBytes;
    if (out.logicalBytes == 0 || hunks > 0xFFFFFFFFull)
        return damaged("the CHD header gives an impossible logical size");
    // Used slots must come first: A, B, 0, 0 passes, while A, 0, B, 0 is refused at the third
    // slot.
    for (std::size_t i = 1; i < 4; ++i)
        if (out.compressors[i] != 0 && out.compressors[i - 1] == 0)
            return damaged("the CHD header lists a codec after an empty codec slot");
    const std::uint64_t file = std::uint64_t(fileSize);
    // For a compressed map only the start can be tested here; CChdFile::Open checks its length
    // after reading the map's head.
    if (out.mapOffset < ChdHeader::kSize || out.mapOffset >= file)
        return damaged("the CHD file is cut short: its hunk map lies past the end");
    if (!out.Compressed() && out.mapOffset + 4 * hunks > file)
        return damaged("the CHD file is cut short: its hunk map does not fit");
    // An offset of 0 is let through here.
    if (out.metaOffset != 0 && (out.metaOffset < ChdHeader::kSize || out.metaOffset >= file))
        return damaged("the CHD header places its metadata outside the file");
    return {ContainerStatus::Ok, {}};
}
