// SHA-1 as the CHD format uses it (stand-in until the codec library is merged).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CSha1 {
public:
    CSha1();
    void Update(const void* data, std::size_t size);
    std::array<std::uint8_t, 20> Final();

private:
    void Block(const std::uint8_t* p);
    std::uint32_t m_h[5];
    std::uint8_t m_buf[64];
    std::size_t m_used = 0;
    std::uint64_t m_total = 0;
};
