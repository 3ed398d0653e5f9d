// zlib, lzma, zstd: the whole hunk as one stream.
#include "PlainCodec.h"

namespace {

// Ties a stream coder to one fixed hunk size. Calls with another size are refused before the coder
// runs; otherwise the coder's status is passed on unchanged.
class CPlainCodec final : public CHunkCodec {
public:
    CPlainCodec(std::uint32_t hunkBytes, std::unique_ptr<CStreamCoder> coder)
        : m_hunkBytes(hunkBytes), m_coder(std::move(coder)) {}

    CodecStatus Compress(const std::uint8_t* src, std::size_t hunkBytes,
                         std::vector<std::uint8_t>& out) override {
        if (hunkBytes != m_hunkBytes) return CodecStatus::Unsupported;
        // Encode appends, so what an earlier hunk left in out has to go first.
        out.clear();
        // The hunk size is both source length and limit: a stream that is not shorter than the
        // hunk fails.
        return m_coder->Encode(src, hunkBytes, hunkBytes, out);
    }

    CodecStatus Decompress(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                           std::size_t hunkBytes) override {
        if (hunkBytes != m_hunkBytes) return CodecStatus::Unsupported;
        return m_coder->Decode(src, srcLen, dest, hunkBytes);
    }

private:
    std::size_t m_hunkBytes;
    std::unique_ptr<CStreamCoder> m_coder;
};

}  // namespace

std::unique_ptr<CHunkCodec> MakePlainCodec(std::uint32_t hunkBytes,
                                           std::unique_ptr<CStreamCoder> coder) {
    return std::make_unique<CPlainCodec>(hunkBytes, std::move(coder));
}
