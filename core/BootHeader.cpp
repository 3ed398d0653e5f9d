#include "BootHeader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Locator.h"

CBootHeader::CBootHeader() : m_opener(OpenImageFile) {}

CBootHeader::~CBootHeader() = default;

void CBootHeader::Report(const std::string& message) const {
    if (m_reporter) m_reporter(message);
}

LocateOutcome CBootHeader::OpenAndLocate(const std::string& path, const LocateOptions& options) {
    m_pFile.reset();
    m_bLocated = false;
    m_path = path;

    m_pFile = m_opener ? m_opener(path, options.readOnly) : nullptr;
    if (!m_pFile) {
        Report(kCantOpenMessage);
        return LocateOutcome::OpenFailed;
    }

    const std::int64_t size = m_pFile->Size();
    if (size < 0) return LocateOutcome::ReadError;
    const SearchResult found = LocateSignature(*m_pFile, size, options.cancel);
    switch (found.status) {
        case SearchStatus::NotFound: return LocateOutcome::NotLocated;
        case SearchStatus::ReadError: return LocateOutcome::ReadError;
        case SearchStatus::Cancelled: return LocateOutcome::Cancelled;
        case SearchStatus::Found: break;
    }

    // A header cut short by the end of the file reads its missing bytes as zero, so the
    // copy never keeps bytes of the previous image.
    std::array<unsigned char, kHeaderSize> bytes{};
    std::size_t got = 0;
    if (m_pFile->ReadAt(found.offset, bytes.data(), kHeaderSize, got) != ReadStatus::Ok ||
        got < SearchPlan::kSignatureSize)
        return LocateOutcome::ReadError;
    m_header = bytes;
    m_lHeaderOffset = found.offset;
    m_headerBytesInFile = got;
    m_bLocated = true;
    return LocateOutcome::Located;
}

WriteOutcome CBootHeader::WriteBack() {
    if (!m_pFile || !m_bLocated) return WriteOutcome::NothingToWrite;
    // The image may have been deleted or cut short since it was searched: never write
    // into a file that no longer has the header's place, and never make it longer.
    std::error_code ec;
    if (!m_path.empty() && !std::filesystem::exists(std::filesystem::path(m_path), ec))
        return WriteOutcome::Failed;
    const std::int64_t size = m_pFile->Size();
    if (size < m_lHeaderOffset + std::int64_t(m_headerBytesInFile)) return WriteOutcome::Failed;
    if (!m_pFile->WriteAt(m_lHeaderOffset, m_header.data(), m_headerBytesInFile))
        return WriteOutcome::Failed;
    return WriteOutcome::Written;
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
    unsigned char* dest = m_header.data() + info.offset;
    // strncpy: copying stops at a NUL in the text, and the rest of the field is zero-filled.
    std::size_t n = 0;
    for (; n < info.length && n < text.size() && text[n] != '\0'; ++n)
        dest[n] = static_cast<unsigned char>(text[n]);
    std::fill(dest + n, dest + info.length, 0);
}

std::uint8_t CBootHeader::HexDigitValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return std::uint8_t(u - '0');
    if (u >= 'A' && u <= 'F') return std::uint8_t(u - 'A' + 10);
    return 0;
}

char CBootHeader::HexDigitChar(std::uint8_t value) {
    if (value <= 9) return char('0' + value);
    if (value <= 15) return char('A' + value - 10);
    return '0';
}

char CBootHeader::EncodeNibble(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2,
                               std::uint8_t f3) {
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
    return EncodeControlDigits({f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14,
                                f15});
}

std::string CBootHeader::EncodeControlDigits(
    const std::array<std::uint8_t, kControlFlagCount>& f) {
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
