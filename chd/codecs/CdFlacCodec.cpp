// cdfl: the sector bytes of every frame read as big-endian 16-bit stereo samples at 44.1 kHz
// and coded as FLAC frames with no stream header or metadata, then the subcode deflated:
//   [FLAC frames][raw deflate of the subcode]
// The reader rebuilds the stream header from the block size, which follows from the hunk
// size. Nothing is stripped from the sectors: this codec is for audio.
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "CdCodecs.h"
#include "CdFrame.h"

namespace {

using namespace cdframe;

// Codes the sector bytes of a hunk as FLAC audio through libFLAC and the subcode through a deflate
// coder. CCdFlacCodec splits the frames into m_buffer and runs CFlacEncoder, which drops the
// stream header libFLAC writes; on the way back CFlacDecoder feeds libFLAC a header from
// StreamHeader ahead of the hunk's bytes. No length separates the two streams, so the decoder has
// to report how many bytes the audio took before the subcode can be found. libFLAC calls back into
// both wrappers, which keep the state of the current call in their members, so one codec object
// handles one hunk at a time.
constexpr unsigned kChannels = 2;
constexpr unsigned kBitsPerSample = 16;
constexpr unsigned kSampleRate = 44100;
constexpr unsigned kCompressionLevel = 8;
constexpr std::size_t kBytesPerSample = kChannels * kBitsPerSample / 8;  // one stereo sample

// Samples per channel in a FLAC block: the hunk's samples halved until at most 2352.
unsigned BlockSize(std::size_t sectorBytes) {
    // Eight frames hold 18816 / 4 = 4704 stereo samples, halved once to 2352; a single frame holds
    // 588 and stays as it is. Compress and Decompress share the result through m_blockSize.
    std::size_t block = sectorBytes / kBytesPerSample;
    while (block > kSectorBytes) block /= 2;
    return unsigned(block);
}

// "fLaC" and one STREAMINFO block (last) with the fixed block size; sizes, sample count and
// MD5 left unknown.
constexpr std::size_t kStreamHeaderBytes = 4 + 4 + 34;
std::array<std::uint8_t, kStreamHeaderBytes> StreamHeader(unsigned blockSize) {
    std::array<std::uint8_t, kStreamHeaderBytes> h{};
    const std::uint8_t magic[4] = {'f', 'L', 'a', 'C'};
    std::memcpy(h.data(), magic, 4);
    // The top bit marks the last metadata block, so libFLAC expects audio frames right after these
    // 42 bytes.
    h[4] = 0x80;  // last metadata block, type 0
    h[7] = 34;    // block length
    // Minimum and maximum block size are equal: 2352 is 0x0930, giving 09 30 09 30.
    h[8] = h[10] = std::uint8_t(blockSize >> 8);
    h[9] = h[11] = std::uint8_t(blockSize);
    // 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1, 36 bits sample count.
    h[18] = std::uint8_t(kSampleRate >> 12);
    h[19] = std::uint8_t(kSampleRate >> 4);
    // 44100 is 0xAC44, so with two 16-bit channels bytes 18 to 21 come out as 0A C4 42 F0. The
    // zeros left after them mean an unknown sample count and no MD5.
    h[20] = std::uint8_t(((kSampleRate & 0x0F) << 4) | ((kChannels - 1) << 1) |
                         ((kBitsPerSample - 1) >> 4));
    h[21] = std::uint8_t(((kBitsPerSample - 1) & 0x0F) << 4);
    return h;
}

// Drops "fLaC" and the metadata blocks the encoder wrote; false if they do not parse.
bool StripStreamHeader(std::vector<std::uint8_t>& stream) {
    // Starts behind the four magic bytes and hops from block to block by their lengths, so it does
    // not matter how many blocks libFLAC wrote.
    std::size_t pos = 4;
    for (bool last = false; !last;) {
        // Four bytes must remain for a block header; testing the size first keeps the subtraction
        // from wrapping.
        if (stream.size() < 4 || pos > stream.size() - 4) return false;
        last = (stream[pos] & 0x80) != 0;
        const std::size_t length = (std::size_t(stream[pos + 1]) << 16) |
                                   (std::size_t(stream[pos + 2]) << 8) | stream[pos + 3];
        pos += 4;
        if (length > stream.size() - pos) return false;
        pos += length;
    }
    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(pos));
    return true;
}

// Owns one libFLAC encoder and reuses it for hunk after hunk; each Encode call runs a complete
// stream from init to finish.
class CFlacEncoder {
public:
    CFlacEncoder() : m_encoder(FLAC__stream_encoder_new()) {}
    ~CFlacEncoder() { FLAC__stream_encoder_delete(m_encoder); }

    // The FLAC frames (no header) of sectorBytes of big-endian stereo samples.
    bool Encode(const std::uint8_t* samples, std::size_t sectorBytes, unsigned blockSize,
                std::vector<std::uint8_t>& frames) {
        if (!m_encoder) return false;
        // Must be set before init, since libFLAC already sends its stream header to Write from
        // there.
        m_output = &frames;
        frames.clear();
        // Finish puts the encoder's settings back to their defaults, so they are all set again for
        // each hunk.
        FLAC__stream_encoder_set_verify(m_encoder, false);
        FLAC__stream_encoder_set_compression_level(m_encoder, kCompressionLevel);
        FLAC__stream_encoder_set_channels(m_encoder, kChannels);
        FLAC__stream_encoder_set_bits_per_sample(m_encoder, kBitsPerSample);
        FLAC__stream_encoder_set_sample_rate(m_encoder, kSampleRate);
        FLAC__stream_encoder_set_total_samples_estimate(m_encoder, 0);
        // 2352 is not a block size of the streamable subset.
        FLAC__stream_encoder_set_streamable_subset(m_encoder, false);
        FLAC__stream_encoder_set_blocksize(m_encoder, blockSize);
        // Without a seek callback libFLAC cannot go back to complete STREAMINFO, which is dropped
        // anyway, and Write only ever has to append.
        if (FLAC__stream_encoder_init_stream(m_encoder, &CFlacEncoder::Write, nullptr, nullptr,
                                             nullptr, this) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            return false;

        bool ok = true;
        FLAC__int32 batch[2048];
        // Counts stereo samples, not bytes. A batch holds 1024 of them, so 4704 samples go in as
        // four full batches and one of 608; libFLAC regroups them into blocks itself.
        const std::size_t total = sectorBytes / kBytesPerSample;
        for (std::size_t done = 0; ok && done < total;) {
            const std::size_t count = std::min(total - done, sizeof(batch) / sizeof(batch[0]) / kChannels);
            // The bytes are joined big-endian and cast to a signed 16-bit value before widening,
            // so FF FE becomes -2 and not 65534.
            const std::uint8_t* p = samples + done * kBytesPerSample;
            for (std::size_t i = 0; i < count * kChannels; ++i, p += 2)
                batch[i] = std::int16_t(std::uint16_t((p[0] << 8) | p[1]));
            ok = FLAC__stream_encoder_process_interleaved(m_encoder, batch, unsigned(count));
            done += count;
        }
        // Called first so that it runs even after a failed batch. It also flushes a short last
        // block: 17 frames hold 9996 samples, which is eight blocks of 1249 and 4 samples over.
        ok = FLAC__stream_encoder_finish(m_encoder) && ok;
        m_output = nullptr;
        return ok && StripStreamHeader(frames);
    }

private:
    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                size_t bytes, unsigned, unsigned, void* self) {
        auto& out = *static_cast<CFlacEncoder*>(self)->m_output;
        out.insert(out.end(), buffer, buffer + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    FLAC__StreamEncoder* m_encoder;
    std::vector<std::uint8_t>* m_output = nullptr;
};

// Owns one libFLAC decoder. Decode sets up the members, Run drives libFLAC, and the static
// callbacks reach the members through the client pointer.
class CFlacDecoder {
public:
    CFlacDecoder() : m_decoder(FLAC__stream_decoder_new()) {}
    ~CFlacDecoder() { FLAC__stream_decoder_delete(m_decoder); }

    // Decodes sectorBytes of big-endian samples from the FLAC frames at the start of src and
    // says in used how many bytes of src they took.
    CodecStatus Decode(const std::uint8_t* src, std::size_t srcLen, unsigned blockSize,
                       std::uint8_t* samples, std::size_t sectorBytes, std::size_t& used) {
        if (!m_decoder) return CodecStatus::Failed;
        m_header = StreamHeader(blockSize);
        // The callbacks work from these members, so everything left from the previous hunk is
        // reset before init. The source and sample buffers are only borrowed for this call.
        m_src = src;
        m_srcLen = srcLen;
        m_read = 0;
        m_samples = samples;
        m_wanted = sectorBytes / kBytesPerSample;
        m_decoded = 0;
        m_broken = false;
        // Tell is supplied although nothing seeks: libFLAC needs it to answer the decode position
        // query in Run.
        if (FLAC__stream_decoder_init_stream(m_decoder, &CFlacDecoder::Read, nullptr,
                                             &CFlacDecoder::Tell, nullptr, nullptr,
                                             &CFlacDecoder::Write, nullptr, &CFlacDecoder::Error,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return CodecStatus::Failed;
        const CodecStatus status = Run(used);
        // Runs whether or not the hunk decoded, because the decoder must be back in its
        // uninitialized state before the next init. Run has already asked for the position by
        // then.
        FLAC__stream_decoder_finish(m_decoder);
        return status;
    }

private:
    CodecStatus Run(std::size_t& used) {
        // This step consumes the made-up header and stops before the first audio frame.
        if (!FLAC__stream_decoder_process_until_end_of_metadata(m_decoder) || m_broken)
            return CodecStatus::Corrupt;
        // Each call decodes a frame or gives up on input, so the input bounds the calls.
        for (std::size_t calls = 0; m_decoded < m_wanted; ++calls) {
            // libFLAC can report damage through Error and still return true here, so m_broken is
            // tested as well.
            if (calls > m_srcLen || !FLAC__stream_decoder_process_single(m_decoder) || m_broken)
                return CodecStatus::Corrupt;
            // Reaching the end of the input also counts as success for process_single, so the
            // state has to be checked while samples are still owed.
            const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(m_decoder);
            if ((state == FLAC__STREAM_DECODER_END_OF_STREAM ||
                 state == FLAC__STREAM_DECODER_ABORTED) && m_decoded < m_wanted)
                return CodecStatus::Corrupt;
        }
        // libFLAC reads ahead into the subcode, so m_read is too large to mark the end of the
        // audio. The decode position leaves out bytes that are buffered but unused: with 9000
        // bytes of audio it is 9042, and used becomes 9000.
        FLAC__uint64 position = 0;
        if (!FLAC__stream_decoder_get_decode_position(m_decoder, &position) ||
            position < kStreamHeaderBytes || position - kStreamHeaderBytes > m_srcLen)
            return CodecStatus::Corrupt;
        used = std::size_t(position - kStreamHeaderBytes);
        return CodecStatus::Ok;
    }

    // The made-up header first, then the hunk's bytes.
    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* self) {
        auto& d = *static_cast<CFlacDecoder*>(self);
        const std::size_t total = kStreamHeaderBytes + d.m_srcLen;
        // m_read never passes total, so the difference cannot wrap; it reaches zero once
        // everything has been handed out.
        const std::size_t count = std::min(*bytes, total - d.m_read);
        for (std::size_t i = 0; i < count;) {
            const std::size_t at = d.m_read + i;
            if (at < kStreamHeaderBytes) {
                // A request may end inside the header or run across its end; the loop then copies
                // the rest of the header and goes on with the source.
                const std::size_t n = std::min(count - i, kStreamHeaderBytes - at);
                std::memcpy(buffer + i, d.m_header.data() + at, n);
                i += n;
            } else {
                std::memcpy(buffer + i, d.m_src + (at - kStreamHeaderBytes), count - i);
                i = count;
            }
        }
        d.m_read += count;
        *bytes = count;
        return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                          : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    // Reports the bytes handed out so far, made-up header included, which is why Run takes
    // kStreamHeaderBytes off again.
    static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                              void* self) {
        *offset = static_cast<CFlacDecoder*>(self)->m_read;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const channels[], void* self) {
        auto& d = *static_cast<CFlacDecoder*>(self);
        // Each FLAC frame states its own format, so this is checked before two channels are read;
        // the abort makes process_single fail.
        if (frame->header.channels != kChannels || frame->header.bits_per_sample != kBitsPerSample) {
            d.m_broken = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // A block may carry more samples than are still wanted. Stopping at m_wanted keeps the
        // writes inside the caller's buffer.
        for (unsigned s = 0; s < frame->header.blocksize && d.m_decoded < d.m_wanted; ++s, ++d.m_decoded) {
            std::uint8_t* p = d.m_samples + d.m_decoded * kBytesPerSample;
            for (unsigned c = 0; c < kChannels; ++c, p += 2) {
                const auto v = std::uint16_t(channels[c][s]);
                p[0] = std::uint8_t(v >> 8);
                p[1] = std::uint8_t(v);
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // Lost sync, a bad header or a frame whose CRC fails: the hunk is damaged.
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
        // libFLAC carries on after an error by itself; the flag is what makes Run reject the hunk.
        static_cast<CFlacDecoder*>(self)->m_broken = true;
    }

    FLAC__StreamDecoder* m_decoder;
    std::array<std::uint8_t, kStreamHeaderBytes> m_header{};
    const std::uint8_t* m_src = nullptr;
    std::size_t m_srcLen = 0;
    // Position in the header and source taken as one sequence.
    std::size_t m_read = 0;
    std::uint8_t* m_samples = nullptr;
    // Stereo samples, like m_decoded: sectorBytes / 4.
    std::size_t m_wanted = 0;
    std::size_t m_decoded = 0;
    bool m_broken = false;
};

// Holds the encoder, the decoder, the subcode coder and the scratch buffer, all sized once for a
// fixed hunk size, so a call with another size is refused.
class CCdFlacCodec final : public CHunkCodec {
public:
    explicit CCdFlacCodec(std::uint32_t hunkBytes)
        : m_hunkBytes(hunkBytes),
          m_frames(hunkBytes / kFrameBytes),
          m_blockSize(BlockSize(m_frames * kSectorBytes)),
          m_subcode(MakeDeflateCoder()),
          m_buffer(hunkBytes) {}

    CodecStatus Compress(const std::uint8_t* src, std::size_t hunkBytes,
                         std::vector<std::uint8_t>& out) override {
        if (hunkBytes != m_hunkBytes) return CodecStatus::Unsupported;
        Split(src);
        // Encode clears out first, so the audio starts at byte 0 and the subcode is appended to
        // it.
        if (!m_encoder.Encode(m_buffer.data(), SectorBytes(), m_blockSize, out))
            return CodecStatus::Failed;
        // Also keeps the room computed below from wrapping when the audio alone fills the hunk.
        if (out.size() >= m_hunkBytes) return CodecStatus::Failed;
        // The subcode may take what room the audio left, short of the whole hunk.
        return m_subcode->Encode(m_buffer.data() + SectorBytes(), m_frames * kSubcodeBytes,
                                 m_hunkBytes - out.size(), out);
    }

    CodecStatus Decompress(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                           std::size_t hunkBytes) override {
        if (hunkBytes != m_hunkBytes) return CodecStatus::Unsupported;
        std::size_t used = 0;
        CodecStatus status = m_decoder.Decode(src, srcLen, m_blockSize, m_buffer.data(),
                                              SectorBytes(), used);
        if (status != CodecStatus::Ok) return status;
        // Whatever follows the audio is the subcode. Run has made sure that used does not exceed
        // srcLen.
        status = m_subcode->Decode(src + used, srcLen - used, m_buffer.data() + SectorBytes(),
                                   m_frames * kSubcodeBytes);
        if (status != CodecStatus::Ok) return status;
        for (std::size_t f = 0; f < m_frames; ++f) {
            std::memcpy(dest + f * kFrameBytes, m_buffer.data() + f * kSectorBytes, kSectorBytes);
            std::memcpy(dest + f * kFrameBytes + kSectorBytes,
                        m_buffer.data() + SectorBytes() + f * kSubcodeBytes, kSubcodeBytes);
        }
        return CodecStatus::Ok;
    }

private:
    std::size_t SectorBytes() const { return m_frames * kSectorBytes; }

    // Gathers the sectors in front and the subcode behind them, the layout Decompress undoes frame
    // by frame.
    void Split(const std::uint8_t* src) {
        for (std::size_t f = 0; f < m_frames; ++f) {
            std::memcpy(m_buffer.data() + f * kSectorBytes, src + f * kFrameBytes, kSectorBytes);
            std::memcpy(m_buffer.data() + SectorBytes() + f * kSubcodeBytes,
                        src + f * kFrameBytes + kSectorBytes, kSubcodeBytes);
        }
    }

    std::size_t m_hunkBytes;
    // Must stay declared before m_blockSize, whose initializer reads it.
    std::size_t m_frames;
    unsigned m_blockSize;
    std::unique_ptr<CStreamCoder> m_subcode;
    CFlacEncoder m_encoder;
    CFlacDecoder m_decoder;
    std::vector<std::uint8_t> m_buffer;  // sector data of every frame, then every subcode
};

}  // namespace

std::unique_ptr<CHunkCodec> MakeCdFlacCodec(std::uint32_t hunkBytes) {
    return std::make_unique<CCdFlacCodec>(hunkBytes);
}
