// Generated images of many sizes and signature placements, edited through the setters and
// written back: the located offset must agree with the reference search, and the write may
// change nothing but the bytes of the fields that were set.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "VirtualImage.h"

namespace {

using vtest::VirtualImage;

const std::string& kSig = testsupport::kSignature;

enum class Placement { None, One, Several, SplitChunk, SplitPass, NearEnd };

struct Row {
    const char* name;
    std::int64_t center;  // sizes are drawn around this
    std::int64_t spread;  // +- this many bytes
    int cases;
    std::uint64_t seed;
    bool onDisk;  // through a real sparse file instead of memory
};

// Sizes dense around the edges of the search: empty, one header, one 32 KiB read, the
// 5,000,000-byte boundary, the end of the start pass, and large images.
const Row kRows[] = {
    {"AroundEmpty", 0, 400, 120, 0x5eed0001, false},
    {"AroundOneHeader", 256, 64, 80, 0x5eed0002, false},
    {"AroundOneRead", 32'768, 300, 80, 0x5eed0003, false},
    {"AroundBoundary", 5'000'000, 300, 24, 0x5eed0004, false},
    {"AroundStartPassEnd", 5'013'504, 300, 24, 0x5eed0005, false},
    {"AroundTenMillion", 10'000'000, 20'000, 24, 0x5eed0006, false},
    // Here the middle pass alone reaches 5,013,504 .. size - 5,000,000.
    {"AroundTwelveMillion", 12'000'000, 1'000'000, 24, 0x5eed0009, false},
    {"SmallOnDisk", 4'000, 3'990, 40, 0x5eed0007, true},
    {"LargeOnDisk", 7'000'000, 2'000'000, 6, 0x5eed0008, true},
};

class Gen {
public:
    explicit Gen(std::uint64_t seed) : m_rng(seed) {}
    std::int64_t Int(std::int64_t lo, std::int64_t hi) {  // inclusive
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(m_rng);
    }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    // Bytes that look like the signature often: its letters, its prefixes, zeros and noise.
    std::vector<unsigned char> Noise(std::size_t n) {
        std::vector<unsigned char> out;
        while (out.size() < n) {
            switch (Int(0, 3)) {
                case 0: out.push_back(static_cast<unsigned char>(Int(0, 255))); break;
                case 1: out.push_back(static_cast<unsigned char>("SEGA KTNRPI"[Int(0, 10)])); break;
                case 2: {
                    const auto len = std::size_t(Int(1, 31));
                    out.insert(out.end(), kSig.begin(), kSig.begin() + std::ptrdiff_t(len));
                    break;
                }
                default: out.push_back(0); break;
            }
        }
        out.resize(n);
        return out;
    }

    // A header: the signature and random field bytes, sometimes led by "S" or "SEGA ".
    std::vector<unsigned char> Header() {
        std::vector<unsigned char> h(kSig.begin(), kSig.end());
        const auto rest = Noise(224);
        h.insert(h.end(), rest.begin(), rest.end());
        return h;
    }

    std::string Text() {
        const auto n = std::size_t(Int(0, Chance(20) ? 140 : 12));
        std::string t;
        for (std::size_t i = 0; i < n; ++i)
            t.push_back(Chance(5) ? '\0' : char(Chance(70) ? Int(0x20, 0x7E) : Int(1, 255)));
        return t;
    }

    std::mt19937_64& Rng() { return m_rng; }

private:
    std::mt19937_64 m_rng;
};

// Places a header whose signature starts at offset (clipped to the image).
void Plant(VirtualImage& image, Gen& gen, std::int64_t offset) {
    if (gen.Chance(25)) {
        const std::string lead = gen.Chance(50) ? "S" : "SEGA ";
        image.Put(offset - std::int64_t(lead.size()), {lead.begin(), lead.end()});
    }
    image.Put(offset, gen.Header());
}

// variant rotates through the edges that matter, so every row meets each of them.
void PlantPlacement(VirtualImage& image, Gen& gen, Placement placement, int variant) {
    const std::int64_t size = image.Size();
    const std::int64_t last = size - 32;  // last offset where a whole signature fits
    if (last < 0) return;
    const auto passes = vtest::ReferencePasses(size);
    switch (placement) {
        case Placement::None: break;
        case Placement::One: Plant(image, gen, gen.Int(0, last)); break;
        case Placement::Several:
            for (int n = int(gen.Int(2, 4)); n > 0; --n) Plant(image, gen, gen.Int(0, last));
            break;
        case Placement::SplitChunk: {
            // Across a read of 32 KiB, 1 MiB or another power of two, counted from a pass's
            // start, with 31, 1 or any number of its bytes before the read's end.
            const auto& pass = passes[std::size_t(variant) % passes.size()];
            const std::int64_t chunks[3] = {1 << 15, 1 << 20, std::int64_t(1) << gen.Int(12, 22)};
            const std::int64_t chunk = chunks[variant % 3];
            const std::int64_t before[3] = {31, 1, gen.Int(1, 31)};
            const std::int64_t reads = (pass.end - pass.begin) / chunk;
            if (reads < 1) {
                Plant(image, gen, gen.Int(0, last));
                break;
            }
            const std::int64_t at = pass.begin + gen.Int(1, reads) * chunk - before[(variant / 3) % 3];
            Plant(image, gen, std::min(at, last));
            break;
        }
        case Placement::SplitPass: {
            const std::int64_t edges[] = {5'013'504, 5'000'000, 4'999'968, size - 5'000'000};
            const std::int64_t before[3] = {31, 1, gen.Int(0, 32)};
            Plant(image, gen, edges[variant % 4] - before[(variant / 4) % 3]);
            break;
        }
        case Placement::NearEnd: Plant(image, gen, last - gen.Int(0, 255)); break;
    }
}

VirtualImage Generate(Gen& gen, const Row& row, Placement placement, int variant) {
    // Around 0 the sizes fold upwards, so small sizes come twice as often as others.
    VirtualImage image(std::abs(row.center + gen.Int(-row.spread, row.spread)));
    // Noise runs that look like the signature without being it, anywhere in the image.
    for (int n = int(gen.Int(0, 3)); n > 0 && image.Size() > 0; --n)
        image.Put(gen.Int(0, image.Size() - 1), gen.Noise(std::size_t(gen.Int(1, 4096))));
    PlantPlacement(image, gen, placement, variant);
    return image;
}

// A real sparse file holding the image (sparse where the file system allows).
class TempImage {
public:
    explicit TempImage(const VirtualImage& image) {
        namespace fs = std::filesystem;
        std::random_device rd;
        std::error_code ec;
        for (int i = 0; i < 100 && m_path.empty(); ++i) {
            const fs::path p =
                fs::temp_directory_path(ec) / ("vantor-prop-" + std::to_string(rd()));
            if (fs::exists(p, ec)) continue;
            if (std::ofstream(p, std::ios::binary)) m_path = p.string();
        }
        if (m_path.empty()) return;
        fs::resize_file(m_path, std::uintmax_t(image.Size()), ec);
        m_ok = !ec;
        std::fstream f(m_path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& span : image.Spans()) {
            const auto bytes = image.Bytes(span.first, std::size_t(span.second - span.first));
            f.seekp(std::streamoff(span.first));
            f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        f.flush();
        m_ok = m_ok && bool(f);
    }
    ~TempImage() {
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    bool Ok() const { return m_ok; }

    // The file's bytes over the given spans of offsets, as an image of the file's size.
    VirtualImage Read(const std::vector<std::pair<std::int64_t, std::int64_t>>& spans) const {
        std::ifstream f(m_path, std::ios::binary);
        f.seekg(0, std::ios::end);
        VirtualImage image(std::int64_t(f.tellg()));
        for (const auto& s : spans) {
            std::vector<unsigned char> bytes(std::size_t(std::max<std::int64_t>(0, s.second - s.first)));
            f.clear();
            f.seekg(std::streamoff(s.first));
            f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
            bytes.resize(std::size_t(f.gcount()));
            image.Put(s.first, bytes);
        }
        return image;
    }

private:
    std::string m_path;
    bool m_ok = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SearchAndWrite : public ::testing::TestWithParam<Row> {};

void RunCase(const Row& row, Gen& gen, Placement placement, int variant) {
    const VirtualImage original = Generate(gen, row, placement, variant);
    const std::int64_t expected = vtest::ReferenceLocate(original);
    auto image = std::make_shared<VirtualImage>(original);
    std::unique_ptr<TempImage> file;

    CBootHeader header;
    std::string path;
    if (row.onDisk) {
        file = std::make_unique<TempImage>(original);
        ASSERT_TRUE(file->Ok());
        path = file->Path();
    } else {
        header.SetOpener([image](const std::string&, bool readOnly) {
            vtest::Faults f;
            f.readOnly = readOnly;
            return std::make_unique<vtest::VirtualImageFile>(image, f);
        });
    }
    const LocateOutcome outcome = header.OpenAndLocate(path);
    ASSERT_EQ(outcome, expected >= 0 ? LocateOutcome::Located : LocateOutcome::NotLocated)
        << "[silent] the search result differs from the reference";
    std::size_t inFile = 0;
    std::array<unsigned char, 256> model{};
    if (expected >= 0) {
        ASSERT_EQ(header.HeaderOffset(), expected);
        inFile = std::size_t(std::min<std::int64_t>(256, original.Size() - expected));
        const auto bytes = original.Bytes(expected, inFile);
        std::copy(bytes.begin(), bytes.end(), model.begin());
        ASSERT_EQ(header.HeaderBytes(), model);
    }

    // Random edits through the setters, mirrored in a model of the copy.
    std::set<std::size_t> setBytes;  // header bytes inside a field that was set
    for (int n = int(gen.Int(0, 6)); n > 0; --n) {
        const auto& info = kHeaderFields[std::size_t(gen.Int(2, std::int64_t(kFieldCount) - 1))];
        const std::string text = gen.Text();
        // The text the field already shows leaves its bytes alone; any other is written
        // padded with spaces.
        std::string shown;
        for (std::size_t i = 0; i < info.length && model[info.offset + i] != 0; ++i)
            shown.push_back(char(model[info.offset + i]));
        const std::string given =
            text.substr(0, std::min<std::size_t>(info.length, text.find('\0')));
        header.SetField(info.field, text);
        if (given == shown) continue;
        for (std::size_t i = 0; i < info.length; ++i) {
            model[info.offset + i] = i < given.size() ? static_cast<unsigned char>(given[i]) : ' ';
            setBytes.insert(info.offset + i);
        }
    }
    ASSERT_EQ(header.HeaderBytes(), model);
    const auto allowed = vtest::AllowedBesidesHeader(original, expected, false);

    const WriteOutcome wrote = header.WriteBack();
    ASSERT_EQ(wrote, expected >= 0 ? WriteOutcome::Written : WriteOutcome::NothingToWrite) << "[silent]";

    // The bytes to compare: every run of the original, the header's place and the parity.
    auto spans = original.Spans();
    if (expected >= 0) spans.emplace_back(expected, expected + 256);
    for (const auto& r : allowed.parity) spans.emplace_back(r.begin, r.end);
    const VirtualImage after = row.onDisk ? file->Read(spans) : *image;
    ASSERT_EQ(after.Size(), original.Size()) << "[outside-header] the size changed";
    if (!row.onDisk) {
        ASSERT_FALSE(image->Grew()) << "[outside-header] a write past the end";
        if (expected < 0) {
            ASSERT_TRUE(image->Writes().empty());
        }
    }
    for (const auto& span : spans)
        for (std::int64_t i = span.first; i < std::min(span.second, after.Size()); ++i) {
            if (after.At(i) == original.At(i)) continue;
            bool parity = false;
            for (const auto& r : allowed.parity) parity = parity || r.Holds(i);
            if (parity) continue;
            ASSERT_TRUE(expected >= 0 && i >= expected && i < expected + 256) << "[outside-header] byte " << i;
            // Only a byte of a field that was set, and then to the field's new value.
            ASSERT_TRUE(setBytes.count(std::size_t(i - expected))) << "header byte " << i - expected;
            ASSERT_EQ(after.At(i), model[std::size_t(i - expected)]);
        }
    // Writes of a virtual image land only where allowed (bytes outside every span are zero
    // in both, so the loop above cannot see a write of zeros there).
    if (!row.onDisk)
        for (const auto& w : image->Writes())
            for (std::int64_t i = w.offset; i < w.offset + std::int64_t(w.size); ++i) {
                bool ok = i >= expected && i < expected + std::int64_t(inFile);
                for (const auto& r : allowed.parity) ok = ok || r.Holds(i);
                ASSERT_TRUE(ok) << "[outside-header] write at " << i;
            }

    if (expected < 0) return;
    // Locating again finds the same offset and the edited texts.
    CBootHeader again;
    auto reread = std::make_shared<VirtualImage>(after);
    if (!row.onDisk)
        again.SetOpener([reread](const std::string&, bool) {
            return std::make_unique<vtest::VirtualImageFile>(reread);
        });
    ASSERT_EQ(again.OpenAndLocate(path, LocateOptions{true, nullptr}), LocateOutcome::Located);
    ASSERT_EQ(again.HeaderOffset(), expected) << "[silent] located elsewhere after the save";
    std::array<unsigned char, 256> inImage{};
    std::copy(model.begin(), model.begin() + std::ptrdiff_t(inFile), inImage.begin());
    ASSERT_EQ(again.HeaderBytes(), inImage) << "[silent] the saved header reads back otherwise";
    // The edited texts read back (a header cut short by the end keeps only what fits).
    if (inFile == 256) {
        for (const auto& info : kHeaderFields)
            ASSERT_EQ(again.GetField(info.field), header.GetField(info.field)) << info.key;
    }
}

TEST_P(SearchAndWrite, AgreesWithReferenceAndChangesOnlySetFields) {
    const Row& row = GetParam();
    Gen gen(row.seed);
    for (int c = 0; c < row.cases; ++c) {
        const auto placement = Placement(c % 6);
        SCOPED_TRACE("case " + std::to_string(c) + " placement " + std::to_string(c % 6));
        RunCase(row, gen, placement, c / 6);
        if (HasFatalFailure()) return;
    }
    // Read by scripts/reliability.
    std::cout << "vantor-cases: " << row.cases << "\n";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SearchAndWrite, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
