// SHA-1 and CRC-16 against published check values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Crc.h"
#include "Sha1.h"

namespace {

// Feeds known messages to CSha1 and Crc16 and compares the results with fixed values. SHA-1 input
// goes in as a series of chunks, so the buffering between Update calls is tested along with the
// digest, which Hex turns into lowercase text for the comparison. The CRC takes its data in one
// call.
std::string Hex(const std::array<std::uint8_t, 20>& digest) {
    std::string s;
    // Two hex digits and the terminating zero.
    char b[3];
    for (std::uint8_t x : digest) {
        std::snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

struct Sha1Case {
    const char* name;
    std::string message;
    std::size_t repeat;
    std::size_t chunk;  // bytes per Update call
    const char* digest;
};

class Sha1Vectors : public ::testing::TestWithParam<Sha1Case> {};

TEST_P(Sha1Vectors, MatchesPublishedDigest) {
    const Sha1Case& c = GetParam();
    std::string all;
    for (std::size_t i = 0; i < c.repeat; ++i) all += c.message;
    CSha1 sha;
    // The last chunk is cut to what is left: a million bytes in steps of 4096 end with one of 576.
    // An empty message makes no Update call at all, so Final runs on a fresh object. A chunk of 0
    // would loop forever on a message that is not empty.
    for (std::size_t at = 0; at < all.size(); at += c.chunk)
        sha.Update(all.data() + at, std::min(c.chunk, all.size() - at));
    EXPECT_EQ(Hex(sha.Final()), c.digest);
}

const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
    "nopqrsmnopqrstnopqrstu";

// 56 bytes leave no room for the padding and length in the same 64-byte block, so Bits448 needs a
// second one. Steps of 7 never land on byte 64, so one Update has to straddle the block boundary.
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha1Vectors,
    ::testing::Values(
        Sha1Case{"Empty", "", 1, 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        Sha1Case{"Abc", "abc", 1, 3, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        Sha1Case{"Bits448", k448, 1, 56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        Sha1Case{"Bits448ByteByByte", k448, 1, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        Sha1Case{"Bits896", k896, 1, 7, "a49b2446a02c645bf419f995b67091253a04a259"},
        Sha1Case{"MillionA", "a", 1000000, 4096, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sha1, StartsOverAfterFinal) {
    CSha1 sha;
    // Leaves a partly filled block and a byte count behind, both of which must be gone before the
    // next message.
    sha.Update("junk", 4);
    sha.Final();
    sha.Update("abc", 3);
    EXPECT_EQ(Hex(sha.Final()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

struct CrcCase {
    const char* name;
    // A std::string with its own size, so zero bytes count as data.
    std::string data;
    std::uint16_t crc;
};

class Crc16Vectors : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc16Vectors, MatchesCheckValue) {
    EXPECT_EQ(Crc16(GetParam().data.data(), GetParam().data.size()), GetParam().crc);
}

// "123456789" is the catalogue check value of CRC-16/CCITT-FALSE (IBM-3740); the others
// come from Python's binascii.crc_hqx with 0xFFFF as the start.
INSTANTIATE_TEST_SUITE_P(
    CcittFalse, Crc16Vectors,
    ::testing::Values(CrcCase{"Check", "123456789", 0x29B1}, CrcCase{"Empty", "", 0xFFFF},
                      CrcCase{"LetterA", "A", 0xB915},
                      CrcCase{"ZeroBytes", std::string(4, '\0'), 0x84C0},
                      CrcCase{"Sentence", "The quick brown fox jumps over the lazy dog", 0x8FDD}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
