// Zstandard frames as CHD writes them: the highest level, one frame per stream.
#include <zstd.h>

#include "StreamCoder.h"

namespace {

// No hunk is larger than this window, so a frame asking for more is not one of ours.
constexpr int kMaxWindowLog = 24;
// Stops the build if kMaxHunkBytes is raised above 1 << 24, or 16777216 bytes, without a larger
// window.
static_assert((1u << kMaxWindowLog) >= kMaxHunkBytes, "a whole hunk fits the window");

// Holds one zstd context per direction, created on first use and kept for later streams; null
// means not created yet.
class CZstdCoder final : public CStreamCoder {
public:
    ~CZstdCoder() override {
        // The zstd free functions accept null, so a direction that was never used needs no check.
        ZSTD_freeCCtx(m_compressor);
        ZSTD_freeDCtx(m_decompressor);
    }

    CodecStatus Encode(const std::uint8_t* src, std::size_t srcLen, std::size_t limit,
                       std::vector<std::uint8_t>& out) override {
        // Keeps limit - 1 below from wrapping around.
        if (limit == 0) return CodecStatus::Failed;
        if (!m_compressor && !(m_compressor = ZSTD_createCCtx())) return CodecStatus::Failed;
        // Clears the parameters along with any unfinished session, which is why the level is set
        // again on every call.
        ZSTD_CCtx_reset(m_compressor, ZSTD_reset_session_and_parameters);
        if (ZSTD_isError(ZSTD_CCtx_setParameter(m_compressor, ZSTD_c_compressionLevel,
                                                ZSTD_maxCLevel())))
            return CodecStatus::Failed;
        // One byte under the limit: for 4096 the frame may take 4095 bytes, and a larger one makes
        // ZSTD_compress2 return an error.
        const std::size_t room = limit - 1;
        const std::size_t start = out.size();
        out.resize(start + room);
        const std::size_t written = ZSTD_compress2(m_compressor, out.data() + start, room, src, srcLen);
        if (ZSTD_isError(written)) {
            // Back to the length on entry, so a failed call leaves earlier bytes in out and adds
            // none.
            out.resize(start);
            return CodecStatus::Failed;
        }
        out.resize(start + written);
        return CodecStatus::Ok;
    }

    CodecStatus Decode(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                       std::size_t destLen) override {
        if (!m_decompressor) {
            if (!(m_decompressor = ZSTD_createDCtx())) return CodecStatus::Failed;
            // Makes zstd reject a frame that asks for a larger window, which then shows up as
            // Corrupt in the loop below.
            if (ZSTD_isError(ZSTD_DCtx_setParameter(m_decompressor, ZSTD_d_windowLogMax,
                                                    kMaxWindowLog)))
                return CodecStatus::Failed;
        }
        // Only the session is reset, because the window limit is set just once, when the context
        // is created.
        ZSTD_DCtx_reset(m_decompressor, ZSTD_reset_session_only);
        ZSTD_inBuffer input{src, srcLen, 0};
        ZSTD_outBuffer output{dest, destLen, 0};
        // Stop once the hunk is full: MAME's reader ignores what follows.
        while (input.pos < input.size && output.pos < output.size) {
            // Both positions only grow, so an unchanged sum means the call neither read nor wrote;
            // repeating it would loop forever.
            const std::size_t before = input.pos + output.pos;
            if (ZSTD_isError(ZSTD_decompressStream(m_decompressor, &output, &input)))
                return CodecStatus::Corrupt;
            if (input.pos + output.pos == before) return CodecStatus::Corrupt;
        }
        // The loop also ends when the input runs out, and then a partly filled dest is Corrupt.
        return output.pos == destLen ? CodecStatus::Ok : CodecStatus::Corrupt;
    }

private:
    ZSTD_CCtx* m_compressor = nullptr;
    ZSTD_DCtx* m_decompressor = nullptr;
};

}  // namespace

std::unique_ptr<CStreamCoder> MakeZstdCoder() { return std::make_unique<CZstdCoder>(); }
