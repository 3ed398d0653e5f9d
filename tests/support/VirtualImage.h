// An image held in memory as a few byte runs on a zero background, so that tests and the
// fuzz target can build 12 MB images without touching the disk. It logs every write, can be
// told to fail reads and writes, and carries a reference model of the header search.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ImageFile.h"
#include "Locator.h"
#include "SampleHeader.h"
#include "SectorCheck.h"

namespace vtest {

struct Run {
    std::int64_t offset = 0;
    std::vector<unsigned char> bytes;
    std::int64_t End() const { return offset + std::int64_t(bytes.size()); }
};

struct WriteRecord {
    std::int64_t offset = 0;
    std::size_t size = 0;
};

// The bytes of the image. Later runs cover earlier ones where they overlap; bytes outside
// every run are zero. Writes become runs of their own, so the content always reads back.
class VirtualImage {
public:
    explicit VirtualImage(std::int64_t size = 0) : m_size(size) {}

    static std::shared_ptr<VirtualImage> FromBytes(const std::vector<unsigned char>& bytes) {
        auto image = std::make_shared<VirtualImage>(std::int64_t(bytes.size()));
        image->Put(0, bytes);
        return image;
    }

    std::int64_t Size() const { return m_size; }
    void Truncate(std::int64_t size) { m_size = size; }

    // Places bytes at offset, clipped to the image.
    void Put(std::int64_t offset, std::vector<unsigned char> bytes) {
        if (offset < 0) {
            const std::int64_t drop = std::min<std::int64_t>(-offset, std::int64_t(bytes.size()));
            bytes.erase(bytes.begin(), bytes.begin() + drop);
            offset = 0;
        }
        if (offset >= m_size) return;
        if (offset + std::int64_t(bytes.size()) > m_size) bytes.resize(std::size_t(m_size - offset));
        if (!bytes.empty()) m_runs.push_back({offset, std::move(bytes)});
    }

    unsigned char At(std::int64_t offset) const {
        for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it)
            if (offset >= it->offset && offset < it->End())
                return it->bytes[std::size_t(offset - it->offset)];
        return 0;
    }

    // Copies [offset, offset + size) clipped to the image; returns how many bytes that was.
    std::size_t Read(std::int64_t offset, unsigned char* out, std::size_t size) const {
        if (offset < 0 || offset >= m_size) return 0;
        const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(size), m_size - offset));
        std::memset(out, 0, n);
        for (const Run& run : m_runs) {
            const std::int64_t b = std::max(offset, run.offset);
            const std::int64_t e = std::min(offset + std::int64_t(n), run.End());
            if (b < e)
                std::memcpy(out + (b - offset), run.bytes.data() + (b - run.offset), std::size_t(e - b));
        }
        return n;
    }

    std::vector<unsigned char> Bytes(std::int64_t offset, std::size_t size) const {
        std::vector<unsigned char> out(size);
        out.resize(Read(offset, out.data(), size));
        return out;
    }

    // Offsets where a byte can differ from zero (every run), merged; any 32-byte window that
    // holds a signature lies inside one of these, because the signature has no zero byte.
    std::vector<std::pair<std::int64_t, std::int64_t>> Spans() const {
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (const Run& run : m_runs) spans.emplace_back(run.offset, std::min(run.End(), m_size));
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
        for (const auto& s : spans) {
            if (s.first >= s.second) continue;
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        return merged;
    }

    void RecordWrite(std::int64_t offset, const unsigned char* bytes, std::size_t size) {
        m_writes.push_back({offset, size});
        // A real file would grow; keep the size and remember it.
        if (offset < 0 || offset + std::int64_t(size) > m_size) m_grew = true;
        Put(offset, std::vector<unsigned char>(bytes, bytes + size));
    }
    const std::vector<WriteRecord>& Writes() const { return m_writes; }
    bool Grew() const { return m_grew; }
    std::int64_t ReadCalls() const { return m_readCalls; }
    void CountRead() { ++m_readCalls; }

private:
    std::int64_t m_size;
    std::vector<Run> m_runs;
    std::vector<WriteRecord> m_writes;
    std::int64_t m_readCalls = 0;
    bool m_grew = false;
};

// How a VirtualImageFile misbehaves. Shared, so a test can mend a fault while the file is open.
struct Faults {
    std::int64_t failReadCall = -1;    // this read (counted from 0 over the image's life) fails
    bool failWrites = false;           // every write fails
    std::int64_t failWriteCall = -1;   // this write (counted from 0 over the file's life) fails
    std::size_t partialWrite = 0;      // a failing write still lands this many bytes first
    bool readOnly = false;             // opened for reading only: writes fail
    bool sizeUnknown = false;          // Size() cannot tell
};

class VirtualImageFile final : public CImageFile {
public:
    VirtualImageFile(std::shared_ptr<VirtualImage> image, Faults faults = {})
        : VirtualImageFile(std::move(image), std::make_shared<Faults>(faults)) {}
    VirtualImageFile(std::shared_ptr<VirtualImage> image, std::shared_ptr<Faults> faults)
        : m_image(std::move(image)), m_faults(std::move(faults)) {}

    std::int64_t Size() override { return m_faults->sizeUnknown ? -1 : m_image->Size(); }

    ReadStatus ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size,
                      std::size_t& got) override {
        got = 0;
        const std::int64_t call = m_image->ReadCalls();
        m_image->CountRead();
        if (call == m_faults->failReadCall) return ReadStatus::Error;
        got = m_image->Read(offset, buffer, size);
        return ReadStatus::Ok;
    }

    bool WriteAt(std::int64_t offset, const unsigned char* buffer, std::size_t size) override {
        const std::int64_t call = m_writeCalls++;
        if (m_faults->readOnly) return false;
        if (m_faults->failWrites || call == m_faults->failWriteCall) {
            const std::size_t n = std::min(size, m_faults->partialWrite);
            if (n > 0) m_image->RecordWrite(offset, buffer, n);
            return false;
        }
        m_image->RecordWrite(offset, buffer, size);
        return true;
    }

private:
    std::shared_ptr<VirtualImage> m_image;
    std::shared_ptr<Faults> m_faults;
    std::int64_t m_writeCalls = 0;
};

// The search as the house rules define it, written plainly: up to three passes over fixed
// ranges, the first whole signature in pass order wins, no match spans two passes.
struct PassRange {
    std::int64_t begin;
    std::int64_t end;
};

inline std::vector<PassRange> ReferencePasses(std::int64_t size) {
    constexpr std::int64_t kBoundary = 5'000'000;
    constexpr std::int64_t kStartEnd = 5'013'504;  // the first 32 KiB read that ends past kBoundary
    if (size <= kBoundary) return {{0, size}};
    return {{0, std::min(size, kStartEnd)}, {size - kBoundary, size}, {kBoundary - 32, size}};
}

inline bool SignatureAt(const VirtualImage& image, std::int64_t offset) {
    const std::string& sig = testsupport::kSignature;
    for (std::int64_t i = 0; i < 32; ++i)
        if (image.At(offset + i) != static_cast<unsigned char>(sig[std::size_t(i)])) return false;
    return true;
}

// Offset of the located header, or -1.
inline std::int64_t ReferenceLocate(const VirtualImage& image) {
    const auto spans = image.Spans();
    for (const PassRange& pass : ReferencePasses(image.Size())) {
        for (const auto& span : spans) {
            const std::int64_t b = std::max(pass.begin, span.first);
            const std::int64_t e = std::min(pass.end, span.second);
            for (std::int64_t p = b; p + 32 <= e; ++p)
                if (SignatureAt(image, p)) return p;
        }
    }
    return -1;
}

// What a header write may touch besides the header: the EDC and ECC of a raw sector whose
// stored EDC held before, and (when asked) the area-protection block with its sector's EDC/ECC.
struct RawGeometry {
    std::int64_t sectorSize;
    std::int64_t dataOffset;  // user data inside the sector
    std::int64_t edcOffset;   // EDC, then (after Mode 1's zero gap) P and Q up to eccEnd
    std::int64_t eccEnd;
    std::int64_t edcCoverBegin;  // bytes the EDC covers
};
inline constexpr RawGeometry kRawGeometries[3] = {
    {2352, 0x10, 0x810, 0x930, 0x00},  // Mode 1
    {2352, 0x18, 0x818, 0x930, 0x10},  // Mode 2 Form 1
    {2336, 0x08, 0x808, 0x920, 0x00},  // Mode 2 Form 1 without sync and address
};

struct Range {
    std::int64_t begin;
    std::int64_t end;
    bool Holds(std::int64_t i) const { return i >= begin && i < end; }
};

inline std::uint32_t Edc(const std::vector<unsigned char>& bytes) {
    return sectorcheck::BitwiseCrc(bytes.data(), bytes.size());
}

// True when the raw sector at start stores the EDC of its bytes.
inline bool EdcHolds(const VirtualImage& image, const RawGeometry& g, std::int64_t start) {
    if (start < 0 || start + g.sectorSize > image.Size()) return false;
    const auto covered = image.Bytes(start + g.edcCoverBegin, std::size_t(g.edcOffset - g.edcCoverBegin));
    const auto stored = image.Bytes(start + g.edcOffset, 4);
    const std::uint32_t want = std::uint32_t(stored[0]) | std::uint32_t(stored[1]) << 8 |
                               std::uint32_t(stored[2]) << 16 | std::uint32_t(stored[3]) << 24;
    return Edc(covered) == want;
}

// The bytes before user data at h look like this layout's sync and mode (any lead-in may be
// a 2336-byte sector's subheader: its EDC decides).
inline bool LeadLooks(const VirtualImage& image, std::int64_t h, int layout) {
    if (layout == 2) return h >= 8;
    const std::int64_t s = h - kRawGeometries[layout].dataOffset;
    if (s < 0 || image.At(s) != 0x00 || image.At(s + 11) != 0x00) return false;
    for (int i = 1; i <= 10; ++i)
        if (image.At(s + i) != 0xFF) return false;
    return image.At(s + 15) == (layout == 0 ? 1 : 2);
}

inline const char* AreaText(int slot) {
    static const char* const kTexts[3] = {"For JAPAN,TAIWAN,PHILIPINES.", "For USA and CANADA.",
                                          "For EUROPE."};
    return kTexts[slot];
}

// The area block's 96 bytes for these regions (the code bytes, then text or 28 spaces).
inline std::vector<unsigned char> AreaBlock(const bool regions[3]) {
    std::vector<unsigned char> block;
    for (int slot = 0; slot < 3; ++slot) {
        for (unsigned char c : {0x0E, 0xA0, 0x09, 0x00}) block.push_back(c);
        std::string text = regions[slot] ? AreaText(slot) : "";
        text.resize(28, ' ');
        block.insert(block.end(), text.begin(), text.end());
    }
    return block;
}

inline bool AreaBlockAt(const VirtualImage& image, std::int64_t offset) {
    if (offset < 0 || offset + 96 > image.Size()) return false;
    const auto bytes = image.Bytes(offset, 96);
    for (int slot = 0; slot < 3; ++slot) {
        bool on[3] = {false, false, false}, off[3] = {false, false, false};
        on[slot] = true;
        const auto withText = AreaBlock(on), blank = AreaBlock(off);
        for (std::size_t pick : {std::size_t(0), std::size_t(1)}) {
            const auto& want = pick ? withText : blank;
            if (std::equal(bytes.begin() + slot * 32, bytes.begin() + slot * 32 + 32,
                           want.begin() + slot * 32))
                goto next;
        }
        return false;
    next:;
    }
    return true;
}

// Where a header write at h may also write, given the image before the write.
struct WriteAllowance {
    std::vector<Range> parity;     // EDC..ECC of raw sectors whose EDC held
    std::vector<Range> paritySectors;  // the whole sectors, to check their EDC after
    std::vector<int> parityLayouts;
    std::vector<Range> areaBlocks;  // recognised area blocks
};

inline WriteAllowance AllowedBesidesHeader(const VirtualImage& image, std::int64_t h, bool area) {
    WriteAllowance out;
    auto addParity = [&](int layout, std::int64_t start) {
        const RawGeometry& g = kRawGeometries[layout];
        if (!EdcHolds(image, g, start)) return;
        out.parity.push_back({start + g.edcOffset, start + g.eccEnd});
        out.paritySectors.push_back({start, start + g.sectorSize});
        out.parityLayouts.push_back(layout);
    };
    if (area && AreaBlockAt(image, h + 0x3700)) out.areaBlocks.push_back({h + 0x3700, h + 0x3700 + 96});
    for (int layout = 0; layout < 3; ++layout) {
        if (!LeadLooks(image, h, layout)) continue;
        const RawGeometry& g = kRawGeometries[layout];
        const std::int64_t start = h - g.dataOffset;
        addParity(layout, start);
        if (!area) continue;
        const std::int64_t areaStart = start + 6 * g.sectorSize;
        const std::int64_t block = areaStart + g.dataOffset + 0x700;
        if (!AreaBlockAt(image, block)) continue;
        out.areaBlocks.push_back({block, block + 96});
        addParity(layout, areaStart);
    }
    return out;
}

}  // namespace vtest
