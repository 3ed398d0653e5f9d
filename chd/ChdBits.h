// Bit streams (most significant bit first) and the small canonical Huffman code the compressed
// hunk map codes its hunk types with: 16 symbols, codes of at most 8 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CBitReader {
public:
    CBitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Bits past the end read as zeros and mark the stream overrun.
    std::uint32_t Peek(int bits) const;
    void Skip(int bits) { m_pos += std::uint64_t(bits); }
    std::uint32_t Read(int bits) {
        const std::uint32_t v = Peek(bits);
        Skip(bits);
        return v;
    }
    bool Overrun() const { return m_pos > std::uint64_t(m_size) * 8; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::uint64_t m_pos = 0;
};

class CBitWriter {
public:
    void Write(std::uint32_t value, int bits);
    // Pads the last byte with zeros.
    std::vector<std::uint8_t> Finish();

private:
    std::vector<std::uint8_t> m_bytes;
    int m_used = 8;  // bits used in the last byte
};

class CMapHuffman {
public:
    static constexpr int kSymbols = 16;
    static constexpr int kMaxBits = 8;

    // Reads the code lengths as the map stores them; false when they make no valid code.
    bool Import(CBitReader& in);
    // -1 for bits that are no code.
    int Decode(CBitReader& in) const;

    // Lengths for the given symbol counts (at most kMaxBits long), then the codes.
    void Build(const std::array<std::uint32_t, kSymbols>& counts);
    void Export(CBitWriter& out) const;
    void Encode(CBitWriter& out, int symbol) const {
        out.Write(m_codes[std::size_t(symbol)], m_lengths[std::size_t(symbol)]);
    }

private:
    bool AssignCodes();
    std::array<std::uint8_t, kSymbols> m_lengths{};
    std::array<std::uint32_t, kSymbols> m_codes{};
    std::array<std::int16_t, 1 << kMaxBits> m_lookup{};  // symbol << 4 | length, or -1
};
