// Raw deflate streams as CHD writes them: best compression, 32 KiB window, no zlib header.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "StreamCoder.h"

namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib header or Adler-32 trailer
constexpr int kMemLevel = 8;

// Keeps one zlib state per direction, set up on first use and reset for each later stream, so a
// coder used one way never allocates the other state.
class CDeflateCoder final : public CStreamCoder {
public:
    ~CDeflateCoder() override {
        // Only a state whose init succeeded is ended; the two flags record that.
        if (m_deflateReady) deflateEnd(&m_deflater);
        if (m_inflateReady) inflateEnd(&m_inflater);
    }

    CodecStatus Encode(const std::uint8_t* src, std::size_t srcLen, std::size_t limit,
                       std::vector<std::uint8_t>& out) override {
        // zlib counts input in a uInt, so a longer source cannot be passed in one call. A limit of
        // 0 would wrap around in limit - 1 below.
        if (srcLen > UINT_MAX || limit == 0) return CodecStatus::Failed;
        if (!m_deflateReady) {
            m_deflater = z_stream{};
            if (deflateInit2(&m_deflater, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits,
                             kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
                return CodecStatus::Failed;
            // Set only after a successful init, since the next call's reset and the destructor
            // both rely on it.
            m_deflateReady = true;
        } else if (deflateReset(&m_deflater) != Z_OK) {
            return CodecStatus::Failed;
        }
        // Room for one byte less than the limit: a stream that fills it is no gain.
        const std::size_t room = std::min<std::size_t>(limit - 1, UINT_MAX);
        // The new stream goes behind whatever out already holds.
        const std::size_t start = out.size();
        out.resize(start + room);
        m_deflater.next_in = const_cast<Bytef*>(src);
        m_deflater.avail_in = uInt(srcLen);
        m_deflater.next_out = out.data() + start;
        m_deflater.avail_out = uInt(room);
        // All input and all room are given at once, so one call must end the stream. With a limit
        // of 4096 the room is 4095 bytes, and a stream of 4096 bytes cannot finish: the result is
        // not Z_STREAM_END and becomes Failed.
        const int result = deflate(&m_deflater, Z_FINISH);
        const std::size_t written = room - m_deflater.avail_out;
        // Cuts the unused room off again. After a failure the partial stream stays in out.
        out.resize(start + written);
        return result == Z_STREAM_END ? CodecStatus::Ok : CodecStatus::Failed;
    }

    CodecStatus Decode(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                       std::size_t destLen) override {
        if (srcLen > UINT_MAX || destLen > UINT_MAX) return CodecStatus::Corrupt;
        if (!m_inflateReady) {
            m_inflater = z_stream{};
            if (inflateInit2(&m_inflater, kRawWindowBits) != Z_OK) return CodecStatus::Failed;
            m_inflateReady = true;
        } else if (inflateReset(&m_inflater) != Z_OK) {
            return CodecStatus::Failed;
        }
        m_inflater.next_in = const_cast<Bytef*>(src);
        m_inflater.avail_in = uInt(srcLen);
        m_inflater.next_out = dest;
        m_inflater.avail_out = uInt(destLen);
        // The stream must end exactly when dest is full: one that ends early leaves avail_out
        // above 0, one that holds more never reaches its end.
        const int result = inflate(&m_inflater, Z_FINISH);
        // Running out of memory says nothing about the data, so it is not reported as Corrupt.
        if (result == Z_MEM_ERROR) return CodecStatus::Failed;
        // Bytes after the end of the stream are allowed, as MAME's reader allows them.
        if (result != Z_STREAM_END || m_inflater.avail_out != 0) return CodecStatus::Corrupt;
        return CodecStatus::Ok;
    }

private:
    z_stream m_deflater{};
    z_stream m_inflater{};
    bool m_deflateReady = false;
    bool m_inflateReady = false;
};

}  // namespace

std::unique_ptr<CStreamCoder> MakeDeflateCoder() { return std::make_unique<CDeflateCoder>(); }
