// Hunks of CD frames for the codec tests: sectors with and without good parity, audio-like
// samples and subcode, all compressible and fixed by a seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "CdFrame.h"
#include "RawSector.h"
#include "SectorCheck.h"

namespace hunkdata {

enum class Frame : std::uint8_t {
    Mode1,         // mode 1 data, EDC and P/Q good
    Mode1BadEcc,   // mode 1 data, one Q byte wrong
    Mode2Form1,    // mode 2 form 1 data, EDC and P/Q good
    Audio,         // 16-bit stereo tones
    Silence,       // all zero
    SyncNoSector,  // a sync pattern in front of audio-like bytes
};

enum class Subcode : std::uint8_t { Zero, Pattern };

// Text-like user data: compressible, different per lba.
inline void FillUserData(std::uint8_t* p, std::size_t n, unsigned lba) {
    static const char kText[] = "VANTOR CHD TEST SECTOR DATA 0123456789 abcdefghijklmnop ";
    for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(kText[(i + lba) % (sizeof kText - 1)] ^ (i / 97));
}

inline void FillAudio(std::uint8_t* p, unsigned lba, std::mt19937& rng) {
    std::uniform_int_distribution<int> noise(-3, 3);
    for (std::size_t s = 0; s < cdframe::kSectorBytes / 4; ++s) {
        const double t = double(lba * 588 + s);
        const auto left = std::int16_t(9000 * std::sin(t / 17.0) + noise(rng));
        const auto right = std::int16_t(7000 * std::sin(t / 29.0) + noise(rng));
        p[4 * s + 0] = std::uint8_t(std::uint16_t(left) >> 8);
        p[4 * s + 1] = std::uint8_t(left);
        p[4 * s + 2] = std::uint8_t(std::uint16_t(right) >> 8);
        p[4 * s + 3] = std::uint8_t(right);
    }
}

// One frame of the kind asked, at frame index lba. Returns whether its sync and parity
// can be stripped.
inline bool MakeFrame(Frame kind, Subcode sub, unsigned lba, std::mt19937& rng, std::uint8_t* frame) {
    std::memset(frame, 0, cdframe::kFrameBytes);
    bool strippable = false;
    switch (kind) {
        case Frame::Mode1:
        case Frame::Mode1BadEcc:
            FillUserData(frame + 16, 2048, lba);
            sectorcheck::FrameSector(SectorLayout::Mode1_2352, lba, frame);
            EncodeSector(SectorLayout::Mode1_2352, frame);
            strippable = kind == Frame::Mode1;
            if (!strippable) frame[2300] ^= 0x40;
            break;
        case Frame::Mode2Form1:
            FillUserData(frame + 24, 2048, lba);
            sectorcheck::FrameSector(SectorLayout::Mode2F1_2352, lba, frame);
            EncodeSector(SectorLayout::Mode2F1_2352, frame);
            strippable = true;
            break;
        case Frame::Audio: FillAudio(frame, lba, rng); break;
        case Frame::Silence: break;
        case Frame::SyncNoSector:
            FillAudio(frame, lba, rng);
            std::memcpy(frame, cdframe::kSync, cdframe::kSyncBytes);
            break;
    }
    if (sub == Subcode::Pattern) {
        std::uint8_t* q = frame + cdframe::kSectorBytes;
        for (std::size_t i = 0; i < cdframe::kSubcodeBytes; ++i)
            q[i] = std::uint8_t((i < 12 ? 0xFF : 0x00) | ((lba + i) % 5 == 0 ? 0x40 : 0));
    }
    return strippable;
}

struct Hunk {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> strippable;  // per frame
};

// frames frames cycling through kinds.
inline Hunk MakeHunk(const std::vector<Frame>& kinds, Subcode sub, std::size_t frames,
                     unsigned seed = 1) {
    std::mt19937 rng(seed);
    Hunk h;
    h.bytes.resize(frames * cdframe::kFrameBytes);
    for (std::size_t f = 0; f < frames; ++f)
        h.strippable.push_back(MakeFrame(kinds[f % kinds.size()], sub, unsigned(f), rng,
                                         h.bytes.data() + f * cdframe::kFrameBytes));
    return h;
}

}  // namespace hunkdata
