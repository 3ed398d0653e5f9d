#include "ChdBits.h"

#include <algorithm>
#include <functional>
#include <queue>

std::uint32_t CBitReader::Peek(int bits) const {
    // Eight whole bytes from the current one hold any field (at most 32 bits, 7 skipped): one
    // load instead of a step per bit, the map of a large disc being some 55,000 hunks long.
    const std::uint64_t first = m_pos / 8;
    if (bits > 0 && first + 8 <= m_size) {
        std::uint64_t window = 0;
        for (int i = 0; i < 8; ++i) window = (window << 8) | m_data[first + std::uint64_t(i)];
        return std::uint32_t((window << (m_pos % 8)) >> (64 - bits));
    }
    std::uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
        const std::uint64_t at = m_pos + std::uint64_t(i);
        const std::uint32_t bit =
            at / 8 < m_size ? (m_data[at / 8] >> (7 - at % 8)) & 1u : 0u;
        v = (v << 1) | bit;
    }
    return v;
}

void CBitWriter::Write(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (m_used == 8) m_bytes.push_back(0), m_used = 0;
        m_bytes.back() |= std::uint8_t(((value >> i) & 1u) << (7 - m_used));
        ++m_used;
    }
}

std::vector<std::uint8_t> CBitWriter::Finish() { return std::move(m_bytes); }

// Canonical codes as the format assigns them: the longest codes take the lowest values, and
// every length level must pair up (a complete code).
bool CMapHuffman::AssignCodes() {
    std::array<std::uint32_t, kMaxBits + 1> start{};
    for (std::uint8_t len : m_lengths) {
        if (len > kMaxBits) return false;
        ++start[len];
    }
    std::uint32_t cur = 0;
    for (int len = kMaxBits; len > 0; --len) {
        const std::uint32_t sum = cur + start[std::size_t(len)];
        if (len != 1 && sum % 2 != 0) return false;
        start[std::size_t(len)] = cur;
        cur = sum >> 1;
    }
    m_lookup.fill(-1);
    for (int s = 0; s < kSymbols; ++s) {
        const int len = m_lengths[std::size_t(s)];
        if (len == 0) continue;
        const std::uint32_t code = start[std::size_t(len)]++;
        if (code >= (1u << len)) return false;
        m_codes[std::size_t(s)] = code;
        const std::uint32_t first = code << (kMaxBits - len), last = (code + 1) << (kMaxBits - len);
        for (std::uint32_t k = first; k < last; ++k) {
            if (m_lookup[k] != -1) return false;
            m_lookup[k] = std::int16_t(s << 4 | len);
        }
    }
    return true;
}

bool CMapHuffman::Import(CBitReader& in) {
    constexpr int kFieldBits = 4;  // enough for lengths up to 8
    int node = 0;
    while (node < kSymbols) {
        int len = int(in.Read(kFieldBits));
        int repeat = 1;
        if (len == 1) {
            len = int(in.Read(kFieldBits));
            if (len != 1) repeat = int(in.Read(kFieldBits)) + 3;
        }
        if (node + repeat > kSymbols) return false;
        while (repeat-- > 0) m_lengths[std::size_t(node++)] = std::uint8_t(len);
    }
    return !in.Overrun() && AssignCodes();
}

int CMapHuffman::Decode(CBitReader& in) const {
    const std::int16_t entry = m_lookup[in.Peek(kMaxBits)];
    if (entry < 0) return -1;
    in.Skip(entry & 15);
    return entry >> 4;
}

void CMapHuffman::Build(const std::array<std::uint32_t, kSymbols>& counts) {
    std::array<std::uint64_t, kSymbols> weight{};
    for (int s = 0; s < kSymbols; ++s) weight[std::size_t(s)] = counts[std::size_t(s)];
    for (;;) {
        m_lengths.fill(0);
        // Plain Huffman over the used symbols; each node remembers its leaves.
        using Node = std::pair<std::uint64_t, std::vector<int>>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        for (int s = 0; s < kSymbols; ++s)
            if (weight[std::size_t(s)]) queue.push({weight[std::size_t(s)], {s}});
        if (queue.size() == 1) {
            m_lengths[std::size_t(queue.top().second[0])] = 1;
            break;
        }
        while (queue.size() > 1) {
            Node a = queue.top();
            queue.pop();
            Node b = queue.top();
            queue.pop();
            for (int s : a.second) ++m_lengths[std::size_t(s)];
            for (int s : b.second) ++m_lengths[std::size_t(s)];
            a.second.insert(a.second.end(), b.second.begin(), b.second.end());
            queue.push({a.first + b.first, std::move(a.second)});
        }
        if (*std::max_element(m_lengths.begin(), m_lengths.end()) <= kMaxBits) break;
        // Too deep: flatten the counts and build again.
        for (auto& w : weight)
            if (w) w = w / 2 + 1;
    }
    AssignCodes();
}

void CMapHuffman::Export(CBitWriter& out) const {
    for (std::uint8_t len : m_lengths) {
        out.Write(len, 4);
        if (len == 1) out.Write(1, 4);  // a 1 is the escape; twice means a real 1
    }
}
