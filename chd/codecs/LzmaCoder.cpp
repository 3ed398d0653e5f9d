// Raw LZMA1 streams as CHD writes them: no properties header and no end marker. The reader
// knows lc/lp/pb (3/0/2) and the dictionary size only from the size of the coded data, the
// way MAME's LZMA SDK derives them from its level and "reduce size".
#include <lzma.h>

#include <algorithm>

#include "StreamCoder.h"

#if LZMA_VERSION < 50040000
#error "liblzma 5.4 or later is needed (raw LZMA1 without end marker)"
#endif

// The smallest 2 << i or 3 << i (i from 11) that holds the data, capped at the level's
// 64 MiB dictionary.
std::uint32_t LzmaDictionarySize(std::uint32_t streamBytes) {
    constexpr std::uint32_t kLevelDictionary = 1u << 26;
    if (streamBytes >= kLevelDictionary) return kLevelDictionary;
    for (unsigned i = 11; i <= 30; ++i) {
        if (streamBytes <= (2u << i)) return 2u << i;
        if (streamBytes <= (3u << i)) return 3u << i;
    }
    return kLevelDictionary;
}

namespace {

constexpr std::uint32_t kPreset = 8;  // the encoder's effort; readers do not depend on it

class CLzmaCoder final : public CStreamCoder {
public:
    explicit CLzmaCoder(std::uint32_t streamBytes) : m_dictionary(LzmaDictionarySize(streamBytes)) {}
    ~CLzmaCoder() override { lzma_end(&m_stream); }

    CodecStatus Encode(const std::uint8_t* src, std::size_t srcLen, std::size_t limit,
                       std::vector<std::uint8_t>& out) override {
        if (limit == 0) return CodecStatus::Failed;
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, kPreset)) return CodecStatus::Failed;
        SetShape(options);
        options.ext_flags = 0;  // no end marker
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                       {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_raw_encoder(&m_stream, filters) != LZMA_OK) return CodecStatus::Failed;

        const std::size_t room = limit - 1;
        const std::size_t start = out.size();
        out.resize(start + room);
        m_stream.next_in = src;
        m_stream.avail_in = srcLen;
        m_stream.next_out = out.data() + start;
        m_stream.avail_out = room;
        const lzma_ret result = lzma_code(&m_stream, LZMA_FINISH);
        out.resize(start + (room - m_stream.avail_out));
        return result == LZMA_STREAM_END ? CodecStatus::Ok : CodecStatus::Failed;
    }

    CodecStatus Decode(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                       std::size_t destLen) override {
        lzma_options_lzma options{};
        SetShape(options);
        // MAME's reader also takes a stream that ends with a marker right after the data.
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(options, destLen);
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                       {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret init = lzma_raw_decoder(&m_stream, filters);
        if (init == LZMA_MEM_ERROR) return CodecStatus::Failed;
        if (init != LZMA_OK) return CodecStatus::Corrupt;

        m_stream.next_in = src;
        m_stream.avail_in = srcLen;
        m_stream.next_out = dest;
        m_stream.avail_out = destLen;
        const lzma_ret result = lzma_code(&m_stream, LZMA_FINISH);
        if (result == LZMA_MEM_ERROR) return CodecStatus::Failed;
        // Every compressed byte must be used, as MAME's reader demands.
        if (result != LZMA_STREAM_END || m_stream.avail_out != 0 || m_stream.avail_in != 0)
            return CodecStatus::Corrupt;
        return CodecStatus::Ok;
    }

private:
    void SetShape(lzma_options_lzma& options) const {
        options.dict_size = std::max<std::uint32_t>(m_dictionary, LZMA_DICT_SIZE_MIN);
        options.lc = 3;
        options.lp = 0;
        options.pb = 2;
        options.preset_dict = nullptr;
        options.preset_dict_size = 0;
    }

    std::uint32_t m_dictionary;
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<CStreamCoder> MakeLzmaCoder(std::uint32_t streamBytes) {
    return std::make_unique<CLzmaCoder>(streamBytes);
}
