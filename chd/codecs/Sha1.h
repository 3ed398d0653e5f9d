// SHA-1, which CHD files use for their raw, data and parent digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CSha1 {
public:
    CSha1();
    void Update(const void* data, std::size_t size);
    // The digest of everything given so far; the object starts over afterwards.
    std::array<std::uint8_t, 20> Final();

private:
    void Reset();
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 5> m_state{};
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_totalBytes = 0;
};
