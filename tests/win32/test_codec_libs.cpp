// The compression libraries the Windows programs link statically (zlib, liblzma, libFLAC,
// libzstd), each round-tripping data in the form a CHD hunk uses it: raw deflate, raw LZMA,
// 16-bit stereo FLAC and zstd frames.
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- zlib: raw deflate, no zlib or gzip wrapper ---

bool deflateRaw(const Bytes& in, Bytes& out) {
    z_stream s{};
    // Negative window bits ask for raw deflate, here with a 32 KiB window. The inflating side must
    // also pass a negative value, or it would look for a zlib header.
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The bound covers the worst case for this stream's settings, so one call with Z_FINISH can
    // complete; it must be asked for after deflateInit2.
    out.resize(deflateBound(&s, static_cast<uLong>(in.size())));
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return rc == Z_STREAM_END;
}

// Succeeds only if the stream ends and yields exactly size bytes. Longer data runs out of room
// before the end, shorter data fails the count, and a cut stream never reaches Z_STREAM_END.
bool inflateRaw(const Bytes& in, std::size_t size, Bytes& out) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return false;
    out.assign(size, 0);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && s.total_out == size;
    inflateEnd(&s);
    return whole;
}

// --- liblzma: raw LZMA1, the properties known to both sides ---

bool lzmaRun(lzma_stream& s, const Bytes& in, Bytes& out) {
    // Drives an encoder or a decoder that is already set up, and releases it on both ways out. The
    // whole input is handed over at once.
    s.next_in = in.data();
    s.avail_in = in.size();
    // Bytes of out that are filled so far. The output pointer is set again from this on each turn,
    // because resize may move the buffer.
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() + 4096);
        s.next_out = out.data() + used;
        s.avail_out = out.size() - used;
        // LZMA_FINISH is right from the first call, as no more input will follow; it must then
        // stay the same on every later call.
        const lzma_ret rc = lzma_code(&s, LZMA_FINISH);
        used = out.size() - s.avail_out;
        if (rc == LZMA_STREAM_END) break;
        // A cut stream ends here. The first call without progress may still return LZMA_OK, but
        // the next one returns LZMA_BUF_ERROR, so the loop cannot spin.
        if (rc != LZMA_OK) {
            lzma_end(&s);
            return false;
        }
    }
    out.resize(used);
    lzma_end(&s);
    return true;
}

// A raw stream has no header to carry its properties, so packing and unpacking both take them from
// here. The preset's dictionary is replaced by one of 65536 bytes, and this must follow the preset
// call, which fills in the whole structure.
lzma_options_lzma lzmaOptions() {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = 1u << 16;
    return opt;
}

bool lzmaPack(const Bytes& in, Bytes& out) {
    lzma_options_lzma opt = lzmaOptions();
    // The entry with LZMA_VLI_UNKNOWN ends the chain. The filter only points to opt, which must
    // therefore exist while the encoder is set up.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    out.clear();
    return lzma_raw_encoder(&s, filters) == LZMA_OK && lzmaRun(s, in, out);
}

bool lzmaUnpack(const Bytes& in, std::size_t size, Bytes& out) {
    lzma_options_lzma opt = lzmaOptions();
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    out.clear();
    // The decoder is not told the size: it stops at the end marker that the raw LZMA1 encoder
    // writes, and the length is compared afterwards.
    return lzma_raw_decoder(&s, filters) == LZMA_OK && lzmaRun(s, in, out) && out.size() == size;
}

// --- libFLAC: the bytes as little-endian 16-bit stereo samples, as CD audio ---

constexpr unsigned kChannels = 2;

// Called for each finished piece, the stream header included. Without a seek callback the encoder
// cannot go back to rewrite the header, so appending is enough.
FLAC__StreamEncoderWriteStatus flacCollect(const FLAC__StreamEncoder*, const FLAC__byte data[],
                                           std::size_t bytes, std::uint32_t, std::uint32_t,
                                           void* client) {
    auto* out = static_cast<Bytes*>(client);
    out->insert(out->end(), data, data + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

bool flacPack(const Bytes& in, Bytes& out) {
    std::vector<FLAC__int32> samples(in.size() / 2);
    // Puts each sample together low byte first. The cast to 16 bits restores the sign: the bytes
    // 00 C0 make 0xC000, which is -16384. An odd last byte would be left out.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(in[2 * i] | in[2 * i + 1] << 8);
    out.clear();
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    if (!e) return false;
    bool ok = FLAC__stream_encoder_set_channels(e, kChannels) &&
              FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
              FLAC__stream_encoder_set_sample_rate(e, 44100) &&
              FLAC__stream_encoder_set_compression_level(e, 8) &&
              FLAC__stream_encoder_init_stream(e, flacCollect, nullptr, nullptr, nullptr, &out) ==
                  FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    // The count is per channel: 4704 stereo frames are 9408 samples, passed as 4704.
    ok = ok && FLAC__stream_encoder_process_interleaved(
                   e, samples.data(), static_cast<std::uint32_t>(samples.size() / kChannels));
    // Finishing writes out the samples still held back, so its result counts too. It stands on the
    // left of && so that it runs even after an earlier failure.
    ok = FLAC__stream_encoder_finish(e) && ok;
    FLAC__stream_encoder_delete(e);
    return ok;
}

// The state the three decoder callbacks share through their client pointer. The input is only
// borrowed and must outlive the decoding; out collects the samples as bytes again.
struct FlacReader {
    const Bytes* in = nullptr;
    std::size_t pos = 0;
    Bytes out;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                       std::size_t* bytes, void* client) {
    auto* r = static_cast<FlacReader*>(client);
    // The decoder says how much room it has, and gets that or whatever is left. Zero bytes are
    // reported as the end of the stream.
    const std::size_t n = std::min(*bytes, r->in->size() - r->pos);
    std::memcpy(buffer, r->in->data() + r->pos, n);
    r->pos += n;
    *bytes = n;
    return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
             : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Receives one decoded frame with a separate array for each channel, and weaves them back into the
// order flacPack read: left low, left high, right low, right high.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channel[], void* client) {
    auto* r = static_cast<FlacReader*>(client);
    for (std::uint32_t i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < kChannels; ++c) {
            const auto v = static_cast<std::uint16_t>(channel[c][i]);
            r->out.push_back(static_cast<std::uint8_t>(v));
            r->out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// After an error the decoder looks for the next frame and goes on, so the final result can still
// be true. The flag keeps the error for flacUnpack.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<FlacReader*>(client)->failed = true;
}

bool flacUnpack(const Bytes& in, std::size_t size, Bytes& out) {
    FlacReader r;
    r.in = &in;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    if (!d) return false;
    bool ok = FLAC__stream_decoder_init_stream(d, flacRead, nullptr, nullptr, nullptr, nullptr,
                                               flacWrite, nullptr, flacError, &r) ==
                  FLAC__STREAM_DECODER_INIT_STATUS_OK &&
              FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_finish(d);
    FLAC__stream_decoder_delete(d);
    out = std::move(r.out);
    // The size is checked as well, because input that stops between two frames need not raise an
    // error.
    return ok && !r.failed && out.size() == size;
}

// --- libzstd: one frame ---

bool zstdPack(const Bytes& in, Bytes& out) {
    // Room for the worst case, so that even noise, which grows a little, fits in one call.
    out.resize(ZSTD_compressBound(in.size()));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 19);
    if (ZSTD_isError(n)) return false;
    out.resize(n);
    return true;
}

// The buffer has exactly the expected size: a frame holding more is an error, and one holding less
// fails the comparison.
bool zstdUnpack(const Bytes& in, std::size_t size, Bytes& out) {
    out.assign(size, 0);
    const std::size_t n = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
    return !ZSTD_isError(n) && n == size;
}

// One signature for all libraries, so the same tests run on each. An unpack function must return
// false unless it gets exactly size bytes.
struct Codec {
    const char* name;
    bool (*pack)(const Bytes& in, Bytes& out);
    bool (*unpack)(const Bytes& in, std::size_t size, Bytes& out);
};

const Codec kCodecs[] = {
    {"deflate", deflateRaw, inflateRaw},
    {"lzma", lzmaPack, lzmaUnpack},
    {"flac", flacPack, flacUnpack},
    {"zstd", zstdPack, zstdUnpack},
};

// A slow stereo ramp, which every codec shrinks, or noise, which none can.
Bytes sampleData(bool noise, std::size_t frames) {
    Bytes b;
    // A fixed start makes the noise the same in every run.
    std::uint32_t state = 0x1234567u;
    for (std::size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < kChannels; ++c) {
            std::uint16_t v;
            if (noise) {
                state = state * 1664525u + 1013904223u;
                // The upper half is taken because the low bits of such a generator repeat after
                // short periods.
                v = static_cast<std::uint16_t>(state >> 16);
            } else {
                // The left channel climbs by 64 a frame from 0 to 32704 and starts again after 512
                // frames. The right one runs 16384 lower, from -16384 to 16320, so both fit a
                // signed 16-bit sample and negative values are covered.
                v = static_cast<std::uint16_t>((i % 512) * 64 - (c ? 16384 : 0));
            }
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return b;
}

// Test names and failures show the codec's name, not the row's bytes.
void PrintTo(const Codec& codec, std::ostream* os) { *os << codec.name; }

class CodecLib : public ::testing::TestWithParam<Codec> {};

TEST_P(CodecLib, RoundTripsWhatItPacks) {
    const struct {
        bool noise;
        std::size_t frames;
        bool shrinks;
    } rows[] = {
        {false, 4704, true},  // two CD sectors' worth of a ramp
        {true, 4704, false},
        {false, 1, false},  // one stereo sample
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "noise " << row.noise << ", frames " << row.frames);
        const Bytes in = sampleData(row.noise, row.frames);
        Bytes packed, back;
        ASSERT_TRUE(GetParam().pack(in, packed));
        if (row.shrinks) {
            // The ramp's 4704 frames take 18816 bytes, so the packed form must stay below 4704
            // bytes.
            EXPECT_LT(packed.size(), in.size() / 4);
        }
        ASSERT_TRUE(GetParam().unpack(packed, in.size(), back));
        EXPECT_EQ(back, in);
    }
}

// Half of a valid stream starts correctly, so the loss shows only later: as a missing end, an
// error or too few bytes. Each unpack function must turn that into false.
TEST_P(CodecLib, RejectsATruncatedStream) {
    const Bytes in = sampleData(false, 4704);
    Bytes packed, back;
    ASSERT_TRUE(GetParam().pack(in, packed));
    packed.resize(packed.size() / 2);
    EXPECT_FALSE(GetParam().unpack(packed, in.size(), back));
}

INSTANTIATE_TEST_SUITE_P(Win32, CodecLib, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
