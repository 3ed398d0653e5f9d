// cdzl, cdlz and cdzs: a hunk of CD frames split into sector data and subcode, each coded as
// a stream of its own. Sectors whose sync and P/Q parity can be rebuilt lose them first:
//   [one bit per frame, LSB first: sync and parity stripped]
//   [length of the sector stream, big-endian, 2 bytes (3 for hunks of 64 KiB or more)]
//   [sector stream][subcode stream]
#include "CdCodecs.h"

#include <cstring>

#include "CdEcc.h"
#include "CdFrame.h"

namespace {

using namespace cdframe;

// Splits a hunk of 2448-byte frames into a run of sector bytes and a run of subcode and hands each
// run to a stream coder of its own; decoding joins them again. Both directions use m_buffer as
// scratch, so one object cannot serve two calls at the same time. A sector gives up its sync and
// parity only after a check that both can be regenerated exactly, and the bitmap at the front of
// the output tells the decoder which frames to restore. The coders passed to MakeCdCodec alone
// decide how the two streams are compressed.
class CCdCodec final : public CHunkCodec {
public:
    CCdCodec(std::uint32_t hunkBytes, std::unique_ptr<CStreamCoder> sectors,
             std::unique_ptr<CStreamCoder> subcode)
        : m_hunkBytes(hunkBytes),
          m_frames(hunkBytes / kFrameBytes),
          m_sectors(std::move(sectors)),
          m_subcode(std::move(subcode)),
          m_buffer(hunkBytes) {}

    CodecStatus Compress(const std::uint8_t* src, std::size_t hunkBytes,
                         std::vector<std::uint8_t>& out) override {
        if (hunkBytes != m_hunkBytes) return CodecStatus::Unsupported;
        // Reserves zeroed room for the bitmap and length. The bits are set in the loop, the length
        // only once the sector stream's size is known, and the coders append behind it.
        out.assign(HeaderBytes(), 0);
        std::uint8_t* sectorData = m_buffer.data();
        std::uint8_t* subcodeData = m_buffer.data() + m_frames * kSectorBytes;
        for (std::size_t f = 0; f < m_frames; ++f) {
            std::uint8_t* sector = sectorData + f * kSectorBytes;
            std::memcpy(sector, src + f * kFrameBytes, kSectorBytes);
            std::memcpy(subcodeData + f * kSubcodeBytes, src + f * kFrameBytes + kSectorBytes,
                        kSubcodeBytes);
            // Verify compares the stored parity with what Generate would write, so a sector with
            // unusual or damaged parity, or audio without a sync, stays whole and survives the
            // round trip bit for bit.
            if (std::memcmp(sector, kSync, kSyncBytes) == 0 && cdecc::Verify(sector)) {
                out[f / 8] |= std::uint8_t(1u << (f % 8));
                std::memset(sector, 0, kSyncBytes);
                cdecc::Clear(sector);
            }
        }

        CodecStatus status = m_sectors->Encode(sectorData, m_frames * kSectorBytes, m_frames * kSectorBytes, out);
        if (status != CodecStatus::Ok) return status;
        const std::size_t sectorLen = out.size() - HeaderBytes();
        // Taken only after Encode, because appending to out may have moved its storage.
        std::uint8_t* length = out.data() + BitmapBytes();
        if (LengthBytes() == 3) *length++ = std::uint8_t(sectorLen >> 16);
        *length++ = std::uint8_t(sectorLen >> 8);
        *length = std::uint8_t(sectorLen);

        status = m_subcode->Encode(subcodeData, m_frames * kSubcodeBytes, m_frames * kSubcodeBytes, out);
        if (status != CodecStatus::Ok) return status;
        // The header and both streams together must be smaller than the hunk, even when each coder
        // kept to its own limit.
        return out.size() < m_hunkBytes ? CodecStatus::Ok : CodecStatus::Failed;
    }

    CodecStatus Decompress(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                           std::size_t hunkBytes) override {
        if (hunkBytes != m_hunkBytes) return CodecStatus::Unsupported;
        if (srcLen < HeaderBytes()) return CodecStatus::Corrupt;
        const std::uint8_t* length = src + BitmapBytes();
        std::size_t sectorLen = 0;
        for (std::size_t i = 0; i < LengthBytes(); ++i) sectorLen = (sectorLen << 8) | length[i];
        // The length comes from the file. The check above keeps this subtraction from wrapping,
        // and this one keeps the subcode length below from wrapping.
        if (sectorLen > srcLen - HeaderBytes()) return CodecStatus::Corrupt;

        std::uint8_t* sectorData = m_buffer.data();
        std::uint8_t* subcodeData = m_buffer.data() + m_frames * kSectorBytes;
        const std::uint8_t* stream = src + HeaderBytes();
        CodecStatus status = m_sectors->Decode(stream, sectorLen, sectorData, m_frames * kSectorBytes);
        if (status != CodecStatus::Ok) return status;
        status = m_subcode->Decode(stream + sectorLen, srcLen - HeaderBytes() - sectorLen,
                                   subcodeData, m_frames * kSubcodeBytes);
        if (status != CodecStatus::Ok) return status;

        for (std::size_t f = 0; f < m_frames; ++f) {
            std::uint8_t* sector = dest + f * kFrameBytes;
            std::memcpy(sector, sectorData + f * kSectorBytes, kSectorBytes);
            std::memcpy(sector + kSectorBytes, subcodeData + f * kSubcodeBytes, kSubcodeBytes);
            // Generate reads the header and data of the sector, so it has to follow the copy into
            // dest.
            if (src[f / 8] & (1u << (f % 8))) {
                std::memcpy(sector, kSync, kSyncBytes);
                cdecc::Generate(sector);
            }
        }
        return CodecStatus::Ok;
    }

private:
    // One bit per frame, rounded up: 8 frames take 1 byte, 9 take 2.
    std::size_t BitmapBytes() const { return (m_frames + 7) / 8; }
    // 26 frames are 63648 bytes and use 2 length bytes; 27 are 66096 and use 3.
    std::size_t LengthBytes() const { return m_hunkBytes < 65536 ? 2 : 3; }
    std::size_t HeaderBytes() const { return BitmapBytes() + LengthBytes(); }

    std::size_t m_hunkBytes;
    std::size_t m_frames;
    std::unique_ptr<CStreamCoder> m_sectors;
    std::unique_ptr<CStreamCoder> m_subcode;
    std::vector<std::uint8_t> m_buffer;  // sector data of every frame, then every subcode
};

}  // namespace

std::unique_ptr<CHunkCodec> MakeCdCodec(std::uint32_t hunkBytes,
                                        std::unique_ptr<CStreamCoder> sectors,
                                        std::unique_ptr<CStreamCoder> subcode) {
    return std::make_unique<CCdCodec>(hunkBytes, std::move(sectors), std::move(subcode));
}
