#include "BootHeader.h"

#include <algorithm>
#include <cstring>

#include "Locator.h"
#include "MediaId.h"

namespace {

bool ReadExact(CImageFile& file, std::int64_t offset, unsigned char* buffer, std::size_t size) {
    std::size_t got = 0;
    return offset >= 0 && file.ReadAt(offset, buffer, size, got) == ReadStatus::Ok && got == size;
}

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
    // The new image is searched and probed on its own; the store takes it only when every
    // step went through, so a load that fails half-way leaves the previous image in place.
    std::unique_ptr<CImageFile> file = m_opener ? m_opener(path, options.readOnly) : nullptr;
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
    for (const std::int64_t at : {start + std::int64_t(g.sectorSize), start - std::int64_t(g.sectorSize)}) {
        if (!ProbeRead(file, at, sector.data(), g.sectorSize, ioError)) continue;
        const unsigned char* edc = sector.data() + g.edcOffset;
        const bool zero = (edc[0] | edc[1] | edc[2] | edc[3]) == 0;
        if (!zero && RecogniseLayout(sector.data(), g.dataOffset) == layout &&
            EdcMatches(layout, sector.data()))
            return true;
    }
    return false;
}

// Writes bytes at offset in one call: in a raw sector, the whole sector read from the file
// now with the bytes in it. A sector whose EDC holds (or that a failed write of ours broke)
// gets EDC and ECC recomputed; a broken one keeps them unless reseal. Plain bytes that did
// not change are not written. On a failure the OS error is left in m_lastWrite.
bool CBootHeader::WriteSector(const SectorWrite& target, std::int64_t offset,
                              const unsigned char* bytes, std::size_t size, bool changed,
                              bool reseal) {
    if (!IsRaw(target.layout)) {
        if (!changed) return true;
        if (m_pFile->WriteAt(offset, bytes, size)) return true;
        m_lastWrite.osError = m_pFile->LastOsError();
        return false;
    }
    const SectorGeometry g = GeometryOf(target.layout);
    std::array<unsigned char, 2352> now{};
    if (!ReadExact(*m_pFile, target.sectorStart, now.data(), g.sectorSize)) {
        m_lastWrite.osError = m_pFile->LastOsError();
        return false;
    }
    const bool sealed = target.pending || EdcMatches(target.layout, now.data());
    std::array<unsigned char, 2352> sector = now;
    std::memcpy(sector.data() + (offset - target.sectorStart), bytes, size);
    if (sealed || reseal) EncodeSector(target.layout, sector.data());
    target.seal = (sealed || reseal) ? SectorSeal::Valid : SectorSeal::Broken;
    if (sealed) target.pending = true;
    if (!m_pFile->WriteAt(target.sectorStart, sector.data(), g.sectorSize)) {
        m_lastWrite.osError = m_pFile->LastOsError();
        if (!sealed) target.seal = SectorSeal::Broken;
        return false;
    }
    target.pending = false;
    return true;
}

// Whether the path still names the image we hold open: a file deleted, or replaced under its
// name, since the load would take our write where nobody can reach it.
bool CBootHeader::PathStillHoldsImage() {
    return m_path.empty() || m_pFile->StillAt(m_path);
}

AreaTextState CBootHeader::GetAreaTextState() const {
    if (m_sectors.areaOffset < 0) return AreaTextState::Absent;
    return CompareAreaBlock(m_sectors.areaBlock.data(), m_sectors.areaBlock.size(),
                            RegionsFromHeader(m_header.data(), m_header.size()));
}

std::string CBootHeader::ExpectedMediaId() const {
    return ::ExpectedMediaId(m_header.data(), m_header.size());
}

WriteOutcome CBootHeader::WriteBack() {
    return WriteBack(WriteOptions{});
}

WriteOutcome CBootHeader::Finish(WriteOutcome outcome, const std::string& message, int osError) {
    m_lastWrite.outcome = outcome;
    m_lastWrite.message = message;
    if (osError != 0) m_lastWrite.osError = osError;
    return outcome;
}

WriteOutcome CBootHeader::WriteBack(const WriteOptions& options) {
    m_lastWrite = {};
    if (!m_pFile || !m_bLocated)
        return Finish(WriteOutcome::NothingToWrite, "no boot header is loaded");
    // One read-modify-write at a time per image, across programs: without the lock two
    // writers each put back a header read before the other's write.
    switch (m_pFile->LockForWrite(options.lockWaitMs)) {
        case LockStatus::Busy:
            return Finish(WriteOutcome::Busy, "the image is being written by another program");
        case LockStatus::Failed:
            return Finish(WriteOutcome::Failed, "the image could not be locked for writing",
                          m_pFile->LastOsError());
        case LockStatus::Locked:
        case LockStatus::Unsupported:  // a file system without locks: written unlocked
            break;
    }
    const WriteOutcome outcome = WriteLocked(options);
    m_pFile->Unlock();
    return outcome;
}

namespace {

// Which field holds header byte i, or kFieldCount for bytes between fields.
std::size_t FieldAt(std::size_t i) {
    for (std::size_t f = 0; f < kFieldCount; ++f)
        if (i >= kHeaderFields[f].offset && i < std::size_t(kHeaderFields[f].offset) + kHeaderFields[f].length)
            return f;
    return kFieldCount;
}

}  // namespace

WriteOutcome CBootHeader::WriteLocked(const WriteOptions& options) {
    // The image may have been deleted, replaced or cut short since it was searched: never
    // write where nobody will find it, and never make it longer.
    if (!PathStillHoldsImage())
        return Finish(WriteOutcome::Failed,
                      "the image was deleted or replaced since it was read",
                      m_pFile->LastOsError());
    const std::size_t inFile = m_headerBytesInFile;
    const std::int64_t size = m_pFile->Size();
    if (size < 0)
        return Finish(WriteOutcome::Failed, "the image's size cannot be read",
                      m_pFile->LastOsError());
    if (size < m_lHeaderOffset + std::int64_t(inFile))
        return Finish(WriteOutcome::Failed, "the image was cut short since it was read");

    // The header as it is now, under the lock.
    std::array<unsigned char, kHeaderSize> disk{};
    if (!ReadExact(*m_pFile, m_lHeaderOffset, disk.data(), inFile))
        return Finish(WriteOutcome::Failed, "the header could not be read back",
                      m_pFile->LastOsError());
    m_diskHeader = disk;
    m_diskHeaderRead = true;

    // This copy's changes go on top of the file's header, a field at a time; a field the file
    // changed too (not by a failed write of ours) is a conflict. Bytes outside every field go
    // one by one.
    std::array<unsigned char, kHeaderSize> merged = disk;
    std::array<bool, kFieldCount> mine{}, theirs{};
    std::array<bool, kHeaderSize> mineByte{};
    for (std::size_t i = 0; i < inFile; ++i) {
        const std::size_t f = FieldAt(i);
        const bool changedHere = m_header[i] != m_fileHeader[i];
        const bool changedThere = disk[i] != m_fileHeader[i] &&
                                  !(m_attemptPending && disk[i] == m_attempted[i]);
        mineByte[i] = changedHere;
        if (f == kFieldCount) continue;
        mine[f] = mine[f] || changedHere;
        theirs[f] = theirs[f] || changedThere;
    }
    for (std::size_t i = 0; i < inFile; ++i) {
        const std::size_t f = FieldAt(i);
        if (f == kFieldCount ? mineByte[i] : mine[f]) merged[i] = m_header[i];
    }
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const HeaderFieldInfo& info = kHeaderFields[f];
        if (!mine[f] || !theirs[f]) continue;
        if (std::equal(m_header.begin() + info.offset, m_header.begin() + info.offset + info.length,
                       disk.begin() + info.offset))
            continue;  // both made the same change
        m_lastWrite.conflicts.push_back(info.field);
    }
    if (!m_lastWrite.conflicts.empty() && options.onConflict == ConflictPolicy::Refuse) {
        std::string names;
        for (const HeaderField f : m_lastWrite.conflicts)
            names += (names.empty() ? "" : ", ") + std::string(FieldInfo(f).key);
        return Finish(WriteOutcome::Conflict,
                      "changed by another program since the image was read: " + names);
    }

    // Decide on the area texts first, from the file as it is now, so a refusal writes nothing.
    bool writeArea = false;
    std::array<unsigned char, areatext::kBlockSize> block{};
    const bool symbolsChanged = RegionsFromHeader(m_header.data(), m_header.size()) !=
                                RegionsFromHeader(m_fileHeader.data(), m_fileHeader.size());
    if (options.areaText == AreaTextWrite::Require ||
        (options.areaText == AreaTextWrite::FollowRegionChanges && symbolsChanged)) {
        std::array<unsigned char, areatext::kBlockSize> current{};
        AreaRegions stored{};
        const bool recognised =
            m_sectors.areaOffset >= 0 &&
            ReadExact(*m_pFile, m_sectors.areaOffset, current.data(), current.size()) &&
            RecogniseAreaBlock(current.data(), current.size(), stored);
        if (!recognised) {
            if (options.areaText == AreaTextWrite::Require)
                return Finish(WriteOutcome::AreaTextAbsent,
                              "no recognised area-protection block: nothing written");
        } else {
            block = current;
            RewriteAreaBlock(block.data(), block.size(),
                             RegionsFromHeader(merged.data(), merged.size()));
            writeArea = block != current;
        }
    }

    // The block's sector, then the header's: each is written whole in one call, so each holds
    // its old bytes or its new ones with an EDC that fits them. The block goes first: stopped
    // in between, the header still has its old symbols, so the next save that changes them
    // brings both in step (the other way round, the texts would stay behind unnoticed).
    m_attempted = merged;
    m_attemptPending = true;
    const bool areaSector = writeArea || (options.reseal && IsRaw(m_sectors.areaLayout));
    if (areaSector) {
        if (!writeArea && !ReadExact(*m_pFile, m_sectors.areaOffset, block.data(), block.size()))
            return Finish(WriteOutcome::Failed, "the area-protection block could not be read",
                          m_pFile->LastOsError());
        if (!WriteSector({m_sectors.areaLayout, m_sectors.areaSectorStart, m_sectors.areaSeal,
                          m_areaWritePending},
                         m_sectors.areaOffset, block.data(), block.size(), writeArea,
                         options.reseal))
            return Finish(WriteOutcome::Failed, "the area-protection texts could not be written");
        m_sectors.areaBlock = block;
    }
    // The header is written even when unchanged: a save into an image that cannot take it
    // says so.
    if (!WriteSector({m_sectors.layout, m_sectors.sectorStart, m_sectors.seal, m_sectorWritePending},
                     m_lHeaderOffset, merged.data(), inFile, true, options.reseal))
        return Finish(WriteOutcome::Failed, "the header could not be written");
    if (!m_pFile->Commit())
        return Finish(WriteOutcome::Failed, "the image could not be flushed to disk",
                      m_pFile->LastOsError());
    if (!PathStillHoldsImage())
        return Finish(WriteOutcome::Failed,
                      "the image was deleted or replaced while it was written",
                      m_pFile->LastOsError());

    // Only now, so that a failed write is tried again in full by the next save. Bytes past the
    // end of a cut-short image stay in the copy; the file holds none there.
    m_attemptPending = false;
    m_header = merged;
    std::copy(merged.begin(), merged.begin() + std::ptrdiff_t(inFile), m_fileHeader.begin());
    return Finish(WriteOutcome::Written, "");
}

bool CBootHeader::TakeDiskHeader(bool keepMyChanges) {
    if (!m_diskHeaderRead) return false;
    std::array<unsigned char, kHeaderSize> copy = m_diskHeader;
    if (keepMyChanges) {
        std::array<bool, kFieldCount> mine{};
        for (std::size_t i = 0; i < kHeaderSize; ++i) {
            const std::size_t f = FieldAt(i);
            if (f < kFieldCount && m_header[i] != m_fileHeader[i]) mine[f] = true;
        }
        for (std::size_t i = 0; i < kHeaderSize; ++i) {
            const std::size_t f = FieldAt(i);
            if (f == kFieldCount ? m_header[i] != m_fileHeader[i] : mine[f]) copy[i] = m_header[i];
        }
    }
    m_fileHeader = m_diskHeader;
    m_header = copy;
    m_attemptPending = false;
    return true;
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
