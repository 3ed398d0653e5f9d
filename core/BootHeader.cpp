#include "BootHeader.h"

#include <algorithm>
#include <cstring>

#include "Locator.h"
#include "MediaId.h"

namespace {

// Like ReadExact, but a failing read (not merely the end of the file) also raises ioError.
bool ProbeRead(CImageFile& file, std::int64_t offset, unsigned char* buffer, std::size_t size,
               bool& ioError) {
    std::size_t got = 0;
    if (offset < 0) return false;
    if (file.ReadAt(offset, buffer, size, got) != ReadStatus::Ok) {
        ioError = true;
        return false;
    }
    return got == size;
}

}  // namespace

CBootHeader::CBootHeader() : m_opener(OpenImageFile) {}

CBootHeader::~CBootHeader() = default;

void CBootHeader::Report(const std::string& message) const {
    if (m_reporter) m_reporter(message);
}

LocateOutcome CBootHeader::OpenAndLocate(const std::string& path, const LocateOptions& options) {
    return Locate(m_opener ? m_opener(path, options.readOnly) : nullptr, path, options);
}

LocateOutcome CBootHeader::Locate(std::unique_ptr<CImageFile> file, const std::string& path,
                                  const LocateOptions& options) {
    // The new image is searched and probed on its own; the store takes it only when every
    // step went through, so a load that fails half-way leaves the previous image in place.
    if (!file) {
        m_pFile.reset();
        m_bLocated = false;
        m_path = path;
        ForgetSectors();
        Report(kCantOpenMessage);
        return LocateOutcome::OpenFailed;
    }

    const std::int64_t size = file->Size();
    if (size < 0) return LocateOutcome::ReadError;
    const SearchResult found = LocateSignature(*file, size, options.cancel, options.progress);
    switch (found.status) {
        case SearchStatus::NotFound:
            m_pFile = std::move(file);
            m_bLocated = false;
            m_path = path;
            ForgetSectors();
            return LocateOutcome::NotLocated;
        case SearchStatus::ReadError:
            return LocateOutcome::ReadError;
        case SearchStatus::Cancelled:
            return LocateOutcome::Cancelled;
        case SearchStatus::Found:
            break;
    }

    // A header cut short by the end of the file reads its missing bytes as zero, so the
    // copy never keeps bytes of the previous image.
    std::array<unsigned char, kHeaderSize> bytes{};
    std::size_t got = 0;
    if (file->ReadAt(found.offset, bytes.data(), kHeaderSize, got) != ReadStatus::Ok ||
        got < SearchPlan::kSignatureSize)
        return LocateOutcome::ReadError;
    // A sector that could not be read is not a plain one: saving as if it were would leave
    // a raw sector's EDC wrong.
    SectorProbe probe;
    if (!ProbeSectors(*file, found.offset, probe)) return LocateOutcome::ReadError;

    m_pFile = std::move(file);
    m_path = path;
    m_header = bytes;
    m_fileHeader = bytes;
    m_lHeaderOffset = found.offset;
    m_headerBytesInFile = got;
    m_bLocated = true;
    m_sectors = probe;
    m_sectorWritePending = false;
    m_areaWritePending = false;
    m_attemptPending = false;
    m_diskHeaderRead = false;
    m_diskHeader = {};
    m_lastWrite = {};
    return LocateOutcome::Located;
}

// Nothing of an earlier image's sectors or area block may speak for the next one.
void CBootHeader::ForgetSectors() {
    m_sectors = SectorProbe{};
    m_sectors.sectorStart = m_lHeaderOffset;
    m_sectorWritePending = false;
    m_areaWritePending = false;
    m_attemptPending = false;
    m_diskHeaderRead = false;
    m_diskHeader = {};
    m_lastWrite = {};
}

// Which sector layout holds the header, whether its EDC holds, and where the area block is.
// False when a read failed (not merely ended at the end of the file).
bool CBootHeader::ProbeSectors(CImageFile& file, std::int64_t headerOffset, SectorProbe& probe) {
    probe = SectorProbe{};
    probe.sectorStart = headerOffset;
    bool ioError = false;
    std::array<unsigned char, rawsector::kMaxLeadIn> lead{};
    const std::size_t leadSize =
        std::size_t(std::min<std::int64_t>(headerOffset, std::int64_t(lead.size())));
    SectorLayout shape = SectorLayout::Plain;
    if (leadSize > 0 &&
        ProbeRead(file, headerOffset - std::int64_t(leadSize), lead.data(), leadSize, ioError))
        shape = RecogniseLayout(lead.data(), leadSize);

    // The bytes before a plain image's header can look like a 2336-byte sector's (eight zero
    // bytes pass for a subheader): there a stored EDC that holds, here or in a neighbouring
    // sector, makes the sector raw. A sync before the header makes it raw by itself; its EDC
    // then says whether it is sealed or broken.
    std::array<unsigned char, 2352> sector{};
    if (IsRaw(shape)) {
        const SectorGeometry g = GeometryOf(shape);
        const std::int64_t start = headerOffset - std::int64_t(g.dataOffset);
        if (ProbeRead(file, start, sector.data(), g.sectorSize, ioError)) {
            SectorSeal seal = SectorSeal::None;
            if (EdcMatches(shape, sector.data()))
                seal = SectorSeal::Valid;
            else if (HasSync(shape) || NeighbourSealed(file, shape, start, ioError))
                seal = SectorSeal::Broken;
            if (seal != SectorSeal::None) {
                probe.layout = shape;
                probe.sectorStart = start;
                probe.seal = seal;
            }
        }
    }

    // Where the sector's shape says, then where a plain image has it: a raw image whose
    // header sector is damaged still has its block six raw sectors on.
    std::array<unsigned char, areatext::kBlockSize> block{};
    AreaRegions regions{};
    const SectorLayout places[] = {shape, SectorLayout::Plain};
    for (std::size_t p = IsRaw(shape) ? 0 : 1; p < 2; ++p) {
        const SectorLayout layout = places[p];
        const std::int64_t offset = AreaBlockOffset(layout, headerOffset);
        if (!ProbeRead(file, offset, block.data(), block.size(), ioError) ||
            !RecogniseAreaBlock(block.data(), block.size(), regions))
            continue;
        probe.areaOffset = offset;
        probe.areaBlock = block;
        if (IsRaw(layout)) {
            const SectorGeometry g = GeometryOf(layout);
            const std::int64_t start = headerOffset - std::int64_t(g.dataOffset) +
                                       std::int64_t(areatext::kSectorsAfterHeader * g.sectorSize);
            if (ProbeRead(file, start, sector.data(), g.sectorSize, ioError)) {
                // Broken only in an image already known raw, and with its own lead-in intact.
                SectorSeal seal = SectorSeal::None;
                if (EdcMatches(layout, sector.data()))
                    seal = SectorSeal::Valid;
                else if (IsRaw(probe.layout) &&
                         RecogniseLayout(sector.data(), g.dataOffset) == layout)
                    seal = SectorSeal::Broken;
                if (seal != SectorSeal::None) {
                    probe.areaLayout = layout;
                    probe.areaSectorStart = start;
                    probe.areaSeal = seal;
                }
            }
        }
        break;
    }
    return !ioError;
}

// Whether the sector before or after the one at start is a sealed sector of the layout: then
// the image is raw in that layout. An all-zero sector carries a zero EDC that holds, so a
// zero EDC is no evidence.
bool CBootHeader::NeighbourSealed(CImageFile& file, SectorLayout layout, std::int64_t start,
                                  bool& ioError) {
    const SectorGeometry g = GeometryOf(layout);
    std::array<unsigned char, 2352> sector{};
    const std::int64_t step = std::int64_t(g.sectorSize);
    for (const std::int64_t at : {start + step, start - step}) {
        if (!ProbeRead(file, at, sector.data(), g.sectorSize, ioError)) continue;
        const unsigned char* edc = sector.data() + g.edcOffset;
        const bool zero = (edc[0] | edc[1] | edc[2] | edc[3]) == 0;
        if (!zero && RecogniseLayout(sector.data(), g.dataOffset) == layout &&
            EdcMatches(layout, sector.data()))
            return true;
    }
    return false;
}

AreaTextState CBootHeader::GetAreaTextState() const {
    if (m_sectors.areaOffset < 0) return AreaTextState::Absent;
    return CompareAreaBlock(m_sectors.areaBlock.data(), m_sectors.areaBlock.size(),
                            RegionsFromHeader(m_header.data(), m_header.size()));
}

std::string CBootHeader::ExpectedMediaId() const {
    return ::ExpectedMediaId(m_header.data(), m_header.size());
}

std::string CBootHeader::GetField(HeaderField field) const {
    const HeaderFieldInfo& info = FieldInfo(field);
    const unsigned char* begin = m_header.data() + info.offset;
    const unsigned char* end = std::find(begin, begin + info.length, 0);
    return std::string(begin, end);
}

void CBootHeader::SetField(HeaderField field, const std::string& text) {
    const HeaderFieldInfo& info = FieldInfo(field);
    if (!info.writable) return;
    // Copying stops at a NUL in the text and after the field's length.
    std::size_t n = 0;
    while (n < info.length && n < text.size() && text[n] != '\0') ++n;
    // The text the field already shows: its bytes stay exactly as they are, including any
    // after its first zero byte, so a save that changed nothing in a field changes no byte.
    if (text.compare(0, n, GetField(field)) == 0) return;
    // Real headers pad their fields with spaces, and a boot file name padded with zero bytes
    // is a risk on hardware.
    unsigned char* dest = m_header.data() + info.offset;
    std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), dest);
    std::fill(dest + n, dest + info.length, ' ');
}

std::uint8_t CBootHeader::HexDigitValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return std::uint8_t(u - '0');
    if (u >= 'A' && u <= 'F') return std::uint8_t(u - 'A' + 10);
    if (u >= 'a' && u <= 'f') return std::uint8_t(u - 'a' + 10);
    return 0;
}

char CBootHeader::HexDigitChar(std::uint8_t value) {
    if (value <= 9) return char('0' + value);
    if (value <= 15) return char('A' + value - 10);
    return '0';
}

char CBootHeader::EncodeNibble(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, std::uint8_t f3) {
    const auto v = std::uint8_t(((((f0 << 1) | f1) << 1 | f2) << 1) | f3);
    return HexDigitChar(v);
}

void CBootHeader::DecodeNibble(char digit, std::uint8_t* flags) {
    const std::uint8_t v = HexDigitValue(digit);
    flags[0] = (v & 8) ? 1 : 0;
    flags[1] = (v & 4) ? 1 : 0;
    flags[2] = (v & 2) ? 1 : 0;
    flags[3] = (v & 1) ? 1 : 0;
}

void CBootHeader::DecodeControlDigits(const char* digits) {
    // Positions past the end of a short text decode as 0, like its terminating NUL.
    bool ended = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const char c = ended ? '\0' : digits[k];
        if (c == '\0') ended = true;
        DecodeNibble(c, &m_controlFlags[4 * k]);
    }
}

void CBootHeader::GetControlFlags(std::uint8_t& f0, std::uint8_t& f1, std::uint8_t& f2,
                                  std::uint8_t& f3, std::uint8_t& f4, std::uint8_t& f5,
                                  std::uint8_t& f6, std::uint8_t& f7, std::uint8_t& f8,
                                  std::uint8_t& f9, std::uint8_t& f10, std::uint8_t& f11,
                                  std::uint8_t& f12, std::uint8_t& f13, std::uint8_t& f14,
                                  std::uint8_t& f15) const {
    std::uint8_t* out[kControlFlagCount] = {&f0, &f1, &f2,  &f3,  &f4,  &f5,  &f6,  &f7,
                                            &f8, &f9, &f10, &f11, &f12, &f13, &f14, &f15};
    for (std::size_t i = 0; i < kControlFlagCount; ++i) *out[i] = m_controlFlags[i];
}

std::string CBootHeader::EncodeControlDigits(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2,
                                             std::uint8_t f3, std::uint8_t f4, std::uint8_t f5,
                                             std::uint8_t f6, std::uint8_t f7, std::uint8_t f8,
                                             std::uint8_t f9, std::uint8_t f10, std::uint8_t f11,
                                             std::uint8_t f12, std::uint8_t f13, std::uint8_t f14,
                                             std::uint8_t f15) const {
    return EncodeControlDigits(
        {f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15});
}

std::string CBootHeader::EncodeControlDigits(const std::array<std::uint8_t, kControlFlagCount>& f) {
    std::string digits(4, '0');
    for (std::size_t k = 0; k < 4; ++k)
        digits[k] = EncodeNibble(f[4 * k], f[4 * k + 1], f[4 * k + 2], f[4 * k + 3]);
    return digits;
}

void CBootHeader::DecodeExtPeriphDigit(const char* digit) {
    DecodeNibble(digit[0], m_extPeriphFlags.data());
}

void CBootHeader::GetExtPeriphFlags(std::uint8_t& f0, std::uint8_t& f1, std::uint8_t& f2,
                                    std::uint8_t& f3) const {
    f0 = m_extPeriphFlags[0];
    f1 = m_extPeriphFlags[1];
    f2 = m_extPeriphFlags[2];
    f3 = m_extPeriphFlags[3];
}

std::string CBootHeader::EncodeExtPeriphDigit(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2,
                                              std::uint8_t f3) const {
    return EncodeExtPeriphDigit({f0, f1, f2, f3});
}

std::string CBootHeader::EncodeExtPeriphDigit(
    const std::array<std::uint8_t, kExtPeriphFlagCount>& f) {
    return std::string(1, EncodeNibble(f[0], f[1], f[2], f[3]));
}
