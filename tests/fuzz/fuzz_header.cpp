// Fuzz target over the header store: locate in the input's bytes, every getter, every setter
// with fuzzed texts, the codecs and WriteBack, with the store's promises checked inside.
//
// Input: [mode][a][b][c][d][e][edit count][edits: field, length, bytes]...[image bytes]
//   mode bits 0-1: 0 the image is the bytes, 1 the bytes at one place in a zero image,
//                  2 the bytes split in two places, 3 the bytes as a real file on disk
//   mode bit 2: open read-only; bit 3: read call number a fails; bit 4: writes fail after
//   landing (b & 127) bytes; bit 5: a second WriteBack; bits 6-7 pick the zero image's size
//   class, used only when b & 128 (multi-megabyte searches are slow under the sanitizers,
//   so they stay a minority), else the small class 0.
//   c: the zero image's size, d: where its bytes go.
//   e bits 0-1: area texts left, following the region symbols, or required; bit 2: the
//   image is cut to (header offset + 8 * (e >> 3)) bytes between load and save.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "FuzzScratch.h"
#include "Locator.h"
#include "VirtualImage.h"

namespace {

// Aborts with the broken condition and up to two values that help to read it.
void Check(const char* what, bool ok, long long a = 0, long long b = 0) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}
#define CHECK(...) Check(#__VA_ARGS__, __VA_ARGS__)
// Tagged for scripts/reliability: a byte outside the header changed, or an outcome hid a fault.
#define CHECK_OUTSIDE(...) Check("[outside-header] " #__VA_ARGS__, __VA_ARGS__)
#define CHECK_SILENT(...) Check("[silent] " #__VA_ARGS__, __VA_ARGS__)

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string Text(std::size_t n) {
        n = std::min(n, m_size - m_pos);
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }
    std::vector<unsigned char> Rest() {
        std::vector<unsigned char> v(m_data + m_pos, m_data + m_size);
        m_pos = m_size;
        return v;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

constexpr std::int64_t kSizes[4][4] = {
    {0, 256, 32'768, 65'536},
    {4'999'968, 5'000'000, 5'000'001, 5'013'504},
    {5'013'505, 5'100'000, 7'000'000, 10'000'000},
    {10'000'000, 10'013'504, 10'026'976, 12'000'000},
};

// Places near the edges of reads (32 KiB and 1 MiB from a pass's start) and of passes.
std::int64_t Anchor(std::uint8_t pick, std::int64_t size) {
    const std::int64_t tail = size - 5'000'000, middle = 4'999'968;
    // clang-format off
    const std::int64_t anchors[16] = {0,           32'768,         1 << 20,
                                      2 << 20,     middle,         5'000'000,
                                      5'013'504,   tail,           tail + 32'768,
                                      tail + (1 << 20), middle + (1 << 20), middle + (2 << 20),
                                      size / 2,    size - 256,     size - 32,
                                      size};
    // clang-format on
    const std::int64_t delta = std::int64_t(std::int8_t(pick & 0xF0)) / 4;  // -32 .. +28
    return anchors[pick & 15] + delta;
}

std::string ModelGet(const std::array<unsigned char, 256>& h, const HeaderFieldInfo& f) {
    std::string s;
    for (std::size_t i = 0; i < f.length && h[f.offset + i] != 0; ++i)
        s.push_back(char(h[f.offset + i]));
    return s;
}

void ModelSet(std::array<unsigned char, 256>& h, const HeaderFieldInfo& f, const std::string& t) {
    if (!f.writable) return;
    std::string text = t.substr(0, std::min<std::size_t>(f.length, t.find('\0')));
    if (text == ModelGet(h, f)) return;  // the text it shows: every byte stays
    text.resize(f.length, ' ');
    std::copy(text.begin(), text.end(), h.begin() + f.offset);
}

std::uint8_t ModelDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return std::uint8_t(c - '0');
    if (c >= 'A' && c <= 'F') return std::uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return std::uint8_t(c - 'a' + 10);
    return 0;
}

// True for header bytes that some setter writes.
bool Settable(std::size_t i) {
    for (const auto& f : kHeaderFields)
        if (f.writable && i >= f.offset && i < std::size_t(f.offset) + f.length) return true;
    return false;
}

void CheckCodecs(CBootHeader& header, const std::string& text) {
    const auto before = header.HeaderBytes();
    // The decoders read up to four characters, stopping at the text's end.
    const std::string padded = text.substr(0, 4);
    header.DecodeControlDigits(padded.c_str());
    std::array<std::uint8_t, 16> flags{};
    header.GetControlFlags(flags);
    bool ended = false;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k >= padded.size() || padded[k] == '\0') ended = true;
        const std::uint8_t v = ended ? 0 : ModelDigitValue(static_cast<unsigned char>(padded[k]));
        for (std::size_t j = 0; j < 4; ++j)
            CHECK(flags[4 * k + j] == ((v >> (3 - j)) & 1), long(k), long(j));
    }
    // Encoding what was decoded gives canonical capital digits that decode the same way.
    const std::string digits = CBootHeader::EncodeControlDigits(flags);
    CHECK(digits.size() == 4);
    for (std::size_t k = 0; k < 4; ++k) {
        const unsigned char c = static_cast<unsigned char>(digits[k]);
        CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), c);
    }
    header.DecodeControlDigits(digits.c_str());
    std::array<std::uint8_t, 16> again{};
    header.GetControlFlags(again);
    CHECK(again == flags);

    header.DecodeExtPeriphDigit(padded.c_str());
    std::array<std::uint8_t, 4> ext{};
    header.GetExtPeriphFlags(ext);
    const std::uint8_t v =
        padded.empty() ? 0 : ModelDigitValue(static_cast<unsigned char>(padded[0]));
    for (std::size_t j = 0; j < 4; ++j) CHECK(ext[j] == ((v >> (3 - j)) & 1));
    const std::string one = CBootHeader::EncodeExtPeriphDigit(ext);
    CHECK(one.size() == 1 && CBootHeader::HexDigitValue(one[0]) == v);
    // Flags are storage of their own: no codec call touches a header byte.
    CHECK(header.HeaderBytes() == before);
}

void CheckDigitTables() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int c = 0; c < 256; ++c) {
        CHECK(CBootHeader::HexDigitValue(char(c)) == ModelDigitValue(std::uint8_t(c)), c);
        const char d = CBootHeader::HexDigitChar(std::uint8_t(c));
        CHECK(d == (c < 10 ? '0' + c : c < 16 ? 'A' + c - 10 : '0'), c);
    }
}

using fuzzscratch::TempPath;

std::vector<unsigned char> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDigitTables();
    Input in(data, size);
    const std::uint8_t mode = in.Byte();
    const std::uint8_t a = in.Byte(), b = in.Byte(), c = in.Byte(), d = in.Byte(), e = in.Byte();
    struct Edit {
        HeaderField field;
        std::string text;
    };
    std::vector<Edit> edits;
    for (std::uint8_t n = in.Byte() & 15; n > 0; --n) {
        const auto field = HeaderField(in.Byte() % kFieldCount);
        const std::size_t len = in.Byte();
        edits.push_back({field, in.Text(len)});
    }
    const std::vector<unsigned char> payload = in.Rest();

    const int layout = mode & 3;
    const bool readOnly = mode & 4;
    const bool onDisk = layout == 3;
    vtest::Faults faults;
    if ((mode & 8) && !onDisk) faults.failReadCall = a;
    if ((mode & 16) && !onDisk) {
        faults.failWrites = true;
        faults.partialWrite = b & 127;
    }
    faults.readOnly = readOnly;

    std::shared_ptr<vtest::VirtualImage> image;
    if (layout == 1 || layout == 2) {
        const std::int64_t sz = std::max<std::int64_t>(
            0, kSizes[(b & 128) ? mode >> 6 : 0][c & 3] + std::int64_t(std::int8_t(c & 0xFC)) / 4);
        image = std::make_shared<vtest::VirtualImage>(sz);
        if (layout == 1) {
            image->Put(Anchor(d, sz), payload);
        } else {
            const std::size_t half = payload.size() / 2;
            image->Put(Anchor(d, sz), {payload.begin(), payload.begin() + half});
            image->Put(Anchor(std::uint8_t(d * 37 + 11), sz),
                       {payload.begin() + half, payload.end()});
        }
    } else {
        image = vtest::VirtualImage::FromBytes(payload);
    }
    const vtest::VirtualImage original = *image;
    const std::int64_t expected = vtest::ReferenceLocate(original);

    CBootHeader header;
    std::string path;
    bool reported = false;
    header.SetReporter([&](const std::string&) { reported = true; });
    if (onDisk) {
        path = TempPath();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    } else {
        header.SetOpener([&](const std::string&, bool ro) {
            vtest::Faults f = faults;
            f.readOnly = f.readOnly || ro;
            return std::make_unique<vtest::VirtualImageFile>(image, f);
        });
    }

    const LocateOutcome outcome = header.OpenAndLocate(path, LocateOptions{readOnly, nullptr});
    const bool readFaultHit = faults.failReadCall >= 0 && image->ReadCalls() > faults.failReadCall;
    CHECK(!reported, int(outcome));
    if (readFaultHit) {
        // A failed read is never taken for "no header".
        CHECK_SILENT(outcome == LocateOutcome::ReadError, int(outcome));
        CHECK(!header.IsLocated());
    } else if (expected < 0) {
        CHECK_SILENT(outcome == LocateOutcome::NotLocated, int(outcome));
    } else {
        CHECK_SILENT(outcome == LocateOutcome::Located, int(outcome), expected);
        CHECK_SILENT(header.HeaderOffset() == expected, header.HeaderOffset(), expected);
    }

    std::array<unsigned char, 256> model{};
    std::size_t inFile = 0;
    if (header.IsLocated()) {
        inFile = std::size_t(std::min<std::int64_t>(256, original.Size() - expected));
        CHECK(header.HeaderBytesInFile() == inFile, long(header.HeaderBytesInFile()), long(inFile));
        const auto bytes = original.Bytes(expected, inFile);
        std::copy(bytes.begin(), bytes.end(), model.begin());  // missing bytes read as zero
        CHECK(header.GetHardwareId() == "SEGA SEGAKATANA ");
        CHECK(header.GetVendorId() == "SEGA ENTERPRISES");
    }
    CHECK(header.HeaderBytes() == model);
    for (const auto& f : kHeaderFields) CHECK(header.GetField(f.field) == ModelGet(model, f));

    for (const Edit& e : edits) {
        header.SetField(e.field, e.text);
        ModelSet(model, FieldInfo(e.field), e.text);
        CHECK(header.HeaderBytes() == model, int(e.field));
        CheckCodecs(header, e.text);
    }
    for (const auto& f : kHeaderFields) CHECK(header.GetField(f.field) == ModelGet(model, f));
    CheckCodecs(header, header.GetControlDigits());
    CheckCodecs(header, header.GetExtPeriphDigit());

    // Between load and save the image may be cut short (the real file by resize_file()).
    std::int64_t sizeAtSave = original.Size();
    if ((e & 4) && header.IsLocated()) {
        sizeAtSave = std::min(original.Size(), expected + 8 * std::int64_t(e >> 3));
        image->Truncate(sizeAtSave);
        std::error_code ec;
        if (onDisk) std::filesystem::resize_file(path, std::uintmax_t(sizeAtSave), ec);
        if (ec) sizeAtSave = original.Size();
    }
    const bool cut = sizeAtSave < expected + std::int64_t(inFile);
    const AreaTextWrite areaMode = (e & 3) == 1   ? AreaTextWrite::FollowRegionChanges
                                   : (e & 3) == 2 ? AreaTextWrite::Require
                                                  : AreaTextWrite::Leave;
    const vtest::VirtualImage beforeSave = *image;
    const auto allowed =
        header.IsLocated()
            ? vtest::AllowedBesidesHeader(beforeSave, expected, areaMode != AreaTextWrite::Leave)
            : vtest::WriteAllowance{};

    const bool writesFail = readOnly || faults.failWrites;
    const WriteOutcome wrote = header.WriteBack(WriteOptions{areaMode});
    if (!header.IsLocated()) {
        CHECK_SILENT(wrote == WriteOutcome::NothingToWrite, int(wrote));
    } else if (cut) {
        // A file cut short since the load no longer has the header's place.
        CHECK_SILENT(wrote == WriteOutcome::Failed, int(wrote));
    } else if (areaMode == AreaTextWrite::Require && allowed.areaBlocks.empty()) {
        // Texts required but no block to keep in step: refused, nothing written.
        CHECK_SILENT(wrote == WriteOutcome::AreaTextAbsent, int(wrote));
    } else if (wrote == WriteOutcome::AreaTextAbsent) {
        CHECK(areaMode == AreaTextWrite::Require);
    } else {
        CHECK_SILENT(wrote == (writesFail ? WriteOutcome::Failed : WriteOutcome::Written),
                     int(wrote));
    }
    if (mode & 32) {
        const WriteOutcome second = header.WriteBack(WriteOptions{areaMode});
        CHECK(second == wrote, int(second), int(wrote));
    }

    vtest::VirtualImage after = *image;
    if (onDisk) {
        const auto bytes = ReadWhole(path);
        after = vtest::VirtualImage(std::int64_t(bytes.size()));
        after.Put(0, bytes);
    }
    // Same size, and every byte that changed is a header byte some setter writes, the EDC/ECC
    // of a raw sector whose EDC held, or an area block that was asked for and recognised.
    CHECK_OUTSIDE(after.Size() == sizeAtSave, after.Size(), sizeAtSave);
    CHECK_OUTSIDE(onDisk || !image->Grew());
    bool areaChanged = false;
    auto checkByte = [&](std::int64_t i) {
        if (after.At(i) == beforeSave.At(i)) return;
        CHECK(header.IsLocated() && wrote != WriteOutcome::AreaTextAbsent && !readOnly, i);
        if (i >= expected && i < expected + std::int64_t(inFile)) {
            const std::size_t k = std::size_t(i - expected);
            CHECK(Settable(k) && after.At(i) == model[k], i, long(k));
            return;
        }
        for (const auto& r : allowed.parity)
            if (r.Holds(i)) return;
        for (const auto& r : allowed.areaBlocks)
            if (r.Holds(i)) {
                areaChanged = true;
                return;
            }
        CHECK_OUTSIDE(false, i, expected);
    };
    if (onDisk) {
        for (std::int64_t i = 0; i < after.Size(); ++i) checkByte(i);
    } else {
        for (const vtest::WriteRecord& w : image->Writes()) {
            CHECK(header.IsLocated(), w.offset);
            for (std::int64_t i = w.offset; i < w.offset + std::int64_t(w.size); ++i) checkByte(i);
        }
    }
    if (wrote == WriteOutcome::Written)
        for (std::size_t k = 0; k < inFile; ++k)
            CHECK_SILENT(after.At(expected + std::int64_t(k)) == model[k], long(k));
    if (writesFail && !onDisk)
        for (const auto& w : image->Writes()) CHECK(w.size <= faults.partialWrite, long(w.size));
    // A raw sector whose EDC held before the save still holds it after.
    if (wrote == WriteOutcome::Written)
        for (std::size_t r = 0; r < allowed.paritySectors.size(); ++r)
            CHECK_SILENT(vtest::EdcHolds(after, vtest::kRawGeometries[allowed.parityLayouts[r]],
                                         allowed.paritySectors[r].begin),
                         allowed.paritySectors[r].begin);
    // A rewritten area block is the block for the header's region symbols.
    if (areaChanged && wrote == WriteOutcome::Written) {
        const bool regions[3] = {model[0x30] == 'J', model[0x31] == 'U', model[0x32] == 'E'};
        const auto want = vtest::AreaBlock(regions);
        bool matches = false;
        for (const auto& r : allowed.areaBlocks)
            matches = matches || after.Bytes(r.begin, 96) == want;
        CHECK(matches, expected);
    }
    if (onDisk) *image = after;

    // Locating again finds the same header with the edited texts.
    if (wrote == WriteOutcome::Written) {
        const std::int64_t now = vtest::ReferenceLocate(*image);
        if (sizeAtSave == original.Size()) CHECK(now == expected, now, expected);
        CBootHeader again;
        auto fresh = std::make_shared<vtest::VirtualImage>(*image);
        again.SetOpener([&](const std::string&, bool) {
            return std::make_unique<vtest::VirtualImageFile>(fresh);
        });
        CHECK(again.OpenAndLocate("", LocateOptions{true, nullptr}) == LocateOutcome::Located);
        CHECK(again.HeaderOffset() == now, again.HeaderOffset(), now);
        if (now == expected) {
            std::array<unsigned char, 256> inImage{};
            std::copy(model.begin(), model.begin() + std::ptrdiff_t(inFile), inImage.begin());
            CHECK(again.HeaderBytes() == inImage);
        }
    }
    return 0;
}
