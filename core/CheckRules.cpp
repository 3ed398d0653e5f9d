#include <cstring>

#include "BootHeader.h"
#include "Check.h"
#include "MediaId.h"

namespace {

using Header = std::array<unsigned char, 256>;

constexpr char kHardwareId[] = "SEGA SEGAKATANA ";
constexpr char kMakerId[] = "SEGA ENTERPRISES";
static_assert(sizeof(kHardwareId) - 1 == 16 && sizeof(kMakerId) - 1 == 16);

// Media Config: "GD-ROM" or "CD-ROM", then disc n of m as "n/m".
constexpr std::size_t kMediaKindSize = 6;
constexpr std::size_t kDiscNumberAt = 0x25 + kMediaKindSize;
// The area symbols run on for five bytes after the three region positions, all unassigned.
constexpr std::size_t kUnassignedSymbolsAt = 0x33;
constexpr std::size_t kUnassignedSymbolsSize = 5;

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsPrintable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}
bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F');
}

class CRules {
public:
    explicit CRules(const Header& h) : m_h(h) {}
    Findings Take() { return std::move(m_findings); }

    const unsigned char* At(std::size_t offset) const { return m_h.data() + offset; }
    const unsigned char* Field(HeaderField f) const { return At(FieldInfo(f).offset); }
    std::size_t Length(HeaderField f) const { return FieldInfo(f).length; }

    void Add(const char* name, Severity severity, const std::string& field,
             const unsigned char* bytes, std::size_t size, std::string expected) {
        m_findings.push_back(
            {name, severity, field, EscapedBytes(bytes, size), std::move(expected)});
    }
    void AddField(const char* name, Severity severity, HeaderField f, std::string expected) {
        Add(name, severity, FieldInfo(f).key, Field(f), Length(f), std::move(expected));
    }

    // The field's bytes, then only spaces up to its end; true when the padding is clean.
    // used: how many bytes come before the padding.
    bool SpacePadded(HeaderField f, std::size_t& used) const {
        const unsigned char* p = Field(f);
        std::size_t n = Length(f);
        while (n > 0 && p[n - 1] == ' ') --n;
        used = n;
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == ' ') return false;
        return true;
    }

private:
    const Header& m_h;
    Findings m_findings;
};

// The boot ROM compares the first 32 bytes with the hardware and maker IDs before it reads
// anything else of the header, and refuses a disc whose bytes differ.
void CheckIds(CRules& r) {
    if (std::memcmp(r.At(0x00), kHardwareId, 16) != 0)
        r.Add(rule::kHardwareId, Severity::Error, "hardware_id", r.At(0x00), 16,
              "\"SEGA SEGAKATANA \"");
    if (std::memcmp(r.At(0x10), kMakerId, 16) != 0)
        r.Add(rule::kMakerId, Severity::Error, "vendor_id", r.At(0x10), 16, "\"SEGA ENTERPRISES\"");
}

// Mastering writes the medium ("GD-ROM", or "CD-ROM" on a CD) and which disc of a set this is,
// as one digit, a slash and the set's size in one digit; games of several discs ask for the
// next disc by these numbers.
void CheckMediaConfig(CRules& r) {
    const unsigned char* p = r.Field(HeaderField::MediaConfig);
    if (std::memcmp(p, "GD-ROM", kMediaKindSize) != 0 &&
        std::memcmp(p, "CD-ROM", kMediaKindSize) != 0)
        r.Add(rule::kMediaConfig, Severity::Warning, "media_config", p, kMediaKindSize,
              "\"GD-ROM\" or \"CD-ROM\"");
    const unsigned char* d = r.At(kDiscNumberAt);
    const bool form = IsDigit(d[0]) && d[1] == '/' && IsDigit(d[2]);
    if (!form || d[0] == '0' || d[0] > d[2])
        r.Add(rule::kDiscNumber, Severity::Warning, "media_config", d, 3,
              "disc n of m as \"n/m\", 1 <= n <= m <= 9");
}

// The Media ID is a CRC-16 over the product ID and version, as mastering computes it.
void CheckMediaId(CRules& r, const Header& h) {
    const std::string expected = ExpectedMediaId(h.data(), h.size());
    if (std::memcmp(r.Field(HeaderField::MediaId), expected.data(), expected.size()) != 0)
        r.AddField(rule::kMediaId, Severity::Warning, HeaderField::MediaId,
                   "\"" + expected + "\" (CRC of product ID and version)");
}

// Product numbers are capitals, digits and hyphens ("T-12345N", "HDR-0001", "MK-51000"),
// padded with spaces.
void CheckProductId(CRules& r) {
    std::size_t used = 0;
    bool ok = r.SpacePadded(HeaderField::ProductId, used) && used > 0;
    const unsigned char* p = r.Field(HeaderField::ProductId);
    for (std::size_t i = 0; ok && i < used; ++i) ok = IsUpper(p[i]) || IsDigit(p[i]) || p[i] == '-';
    if (!ok)
        r.AddField(rule::kProductId, Severity::Warning, HeaderField::ProductId,
                   "capitals, digits and hyphens, padded with spaces");
}

// The version is written "V1.000": a V, one digit, a point and three digits.
void CheckVersion(CRules& r) {
    const unsigned char* v = r.Field(HeaderField::Version);
    const bool ok = v[0] == 'V' && IsDigit(v[1]) && v[2] == '.' && IsDigit(v[3]) && IsDigit(v[4]) &&
                    IsDigit(v[5]);
    if (!ok) r.AddField(rule::kVersion, Severity::Warning, HeaderField::Version, "\"V#.###\"");
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The release date is YYYYMMDD, a day that exists.
void CheckReleaseDate(CRules& r) {
    const unsigned char* d = r.Field(HeaderField::ReleaseDate);
    bool ok = true;
    for (std::size_t i = 0; i < 8; ++i) ok = ok && IsDigit(d[i]);
    if (ok) {
        auto num = [d](std::size_t at, std::size_t n) {
            int v = 0;
            for (std::size_t i = 0; i < n; ++i) v = v * 10 + (d[at + i] - '0');
            return v;
        };
        const int year = num(0, 4), month = num(4, 2), day = num(6, 2);
        static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        ok = year > 0 && month >= 1 && month <= 12 && day >= 1;
        if (ok) ok = day <= kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    }
    if (!ok)
        r.AddField(rule::kReleaseDate, Severity::Warning, HeaderField::ReleaseDate,
                   "a real date as YYYYMMDD");
}

// The boot ROM loads the file of this name from the root directory: without a name nothing
// boots. ISO 9660 names are capitals, digits, underscores and one point.
void CheckBootFileName(CRules& r) {
    std::size_t used = 0;
    const bool padded = r.SpacePadded(HeaderField::FirstReadFilename, used);
    if (used == 0) {
        r.AddField(rule::kBootFileName, Severity::Error, HeaderField::FirstReadFilename,
                   "the name of the file to boot, such as \"1ST_READ.BIN\"");
        return;
    }
    const unsigned char* p = r.Field(HeaderField::FirstReadFilename);
    bool ok = padded;
    int points = 0;
    for (std::size_t i = 0; ok && i < used; ++i) {
        if (p[i] == '.') ++points;
        ok = IsUpper(p[i]) || IsDigit(p[i]) || p[i] == '_' || p[i] == '.';
    }
    if (!ok || points > 1)
        r.AddField(rule::kBootFileName, Severity::Warning, HeaderField::FirstReadFilename,
                   "capitals, digits, underscores and one point, padded with spaces");
}

// Text meant for people: printable ASCII.
void CheckPrintable(CRules& r, HeaderField f) {
    const unsigned char* p = r.Field(f);
    for (std::size_t i = 0; i < r.Length(f); ++i)
        if (!IsPrintable(p[i])) {
            r.AddField(rule::kPrintable, Severity::Warning, f, "printable ASCII text");
            return;
        }
}

// Seven hexadecimal digits in capitals. The four control digits and the expansion digit give
// every bit a device; the video and OS digits use only their lowest bit (VGA, Windows CE).
void CheckPeripherals(CRules& r) {
    const HeaderField digits[] = {HeaderField::ControlDigits, HeaderField::ExtPeriphDigit,
                                  HeaderField::VideoDigit, HeaderField::OsDigit};
    for (const HeaderField f : digits) {
        const unsigned char* p = r.Field(f);
        bool hex = true;
        for (std::size_t i = 0; i < r.Length(f); ++i) hex = hex && IsHexDigit(p[i]);
        if (!hex) {
            r.AddField(rule::kPeripheralDigit, Severity::Warning, f, "hexadecimal digits 0-9, A-F");
            continue;
        }
        const bool singleBit = f == HeaderField::VideoDigit || f == HeaderField::OsDigit;
        if (singleBit && p[0] != '0' && p[0] != '1')
            r.AddField(rule::kPeripheralReserved, Severity::Warning, f,
                       "\"0\" or \"1\" (the other bits are reserved)");
    }
}

// Each console looks for its own letter at its own position (J, U, E); the five positions
// after them are unassigned and hold spaces.
void CheckRegions(CRules& r, const Header& h, AreaTextState area) {
    const HeaderField fields[3] = {HeaderField::RegionJ, HeaderField::RegionU,
                                   HeaderField::RegionE};
    bool any = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const unsigned char c = *r.Field(fields[i]);
        const char symbol = areatext::kSymbols[i];
        any = any || c == static_cast<unsigned char>(symbol);
        if (c != static_cast<unsigned char>(symbol) && c != ' ')
            r.AddField(rule::kRegionSymbol, Severity::Warning, fields[i],
                       std::string("\"") + symbol + "\" or a space");
    }
    for (std::size_t i = 0; i < kUnassignedSymbolsSize; ++i)
        if (*r.At(kUnassignedSymbolsAt + i) != ' ') {
            r.Add(rule::kRegionSymbol, Severity::Warning, "area_symbols",
                  r.At(kUnassignedSymbolsAt), kUnassignedSymbolsSize, "five spaces");
            break;
        }
    if (!any)
        r.Add(rule::kNoRegion, Severity::Warning, "regions", r.At(areatext::kSymbolOffset), 3,
              "at least one of J, U, E");
    // The boot ROM checks the area texts of the boot sector file beside the symbols; a disc
    // whose texts disagree with them is refused where they differ.
    if (area == AreaTextState::Differs) {
        const AreaRegions regions = RegionsFromHeader(h.data(), h.size());
        std::string expected = "area texts for";
        for (std::size_t i = 0; i < 3; ++i)
            if (regions[i]) expected += std::string(" ") + areatext::kSymbols[i];
        if (expected.size() == 14) expected += " no region";
        r.Add(rule::kAreaText, Severity::Error, "area_text", r.At(areatext::kSymbolOffset), 3,
              expected);
    } else if (area == AreaTextState::Absent) {
        r.Add(rule::kAreaTextAbsent, Severity::Warning, "area_text", nullptr, 0,
              "an area-protection block 0x3700 into the boot sector file");
    }
}

}  // namespace

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

bool HasError(const Findings& findings) {
    for (const Finding& f : findings)
        if (f.severity == Severity::Error) return true;
    return false;
}

std::string EscapedBytes(const unsigned char* bytes, std::size_t size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (IsPrintable(c) && c != '\\') {
            out += char(c);
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Findings CheckHeaderRules(const Header& header, AreaTextState area) {
    CRules r(header);
    CheckIds(r);
    CheckMediaId(r, header);
    CheckMediaConfig(r);
    CheckRegions(r, header, area);
    CheckPeripherals(r);
    CheckProductId(r);
    CheckVersion(r);
    CheckReleaseDate(r);
    CheckBootFileName(r);
    CheckPrintable(r, HeaderField::Manufacturer);
    CheckPrintable(r, HeaderField::Title);
    return r.Take();
}
