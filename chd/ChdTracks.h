// The metadata chain of a CHD and the CD / GD-ROM track records in it: which tracks the disc
// has and where each one's frames lie among the hunks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Container.h"

struct ChdTrackLayout {
    ContainerTrack info;
    std::uint64_t firstFrame = 0;  // the track's first frame among the CHD's frames
    std::uint64_t frames = 0;      // frames in the image (pregap data in the file included)
    bool audio = false;            // stored big-endian: the image swaps each byte pair
};

struct ChdMetaEntry {
    std::uint32_t tag = 0;
    std::uint8_t flags = 0;
    std::uint64_t offset = 0;  // of the entry's 16-byte header
    std::uint32_t length = 0;
};

struct ChdDisc {
    static constexpr std::uint32_t kFrameBytes = 2448;  // 2352 sector bytes + 96 subcode
    static constexpr std::uint32_t kSectorBytes = 2352;
    static constexpr std::uint64_t kTrackPadding = 4;   // tracks fill whole groups of 4 frames
    static constexpr std::int64_t kHighDensityStart = 45000;
    static constexpr std::size_t kMetaHeaderSize = 16;
    static constexpr std::uint8_t kMetaChecksummed = 0x01;

    std::vector<ChdMetaEntry> entries;  // in chain order
    std::vector<ChdTrackLayout> tracks;
    bool gdrom = false;
    std::size_t bootTrack = 0;
    // What the overall SHA-1 adds after the raw one: tag and SHA-1 of each checksummed entry,
    // sorted.
    std::vector<std::uint8_t> metaHashes;
};

struct ChdDiscResult {
    ContainerStatus status = ContainerStatus::Ok;
    std::string message;
};

using ChdReadFn = std::function<bool(std::uint64_t offset, void* buffer, std::size_t size)>;

// Walks the chain from metaOffset, reads the track records and lays the tracks out over
// totalFrames frames.
ChdDiscResult ReadChdDisc(const ChdReadFn& read, std::uint64_t fileSize, std::uint64_t metaOffset,
                          std::uint64_t totalFrames, ChdDisc& out);

// The track fields of one record ("TRACK:1 TYPE:MODE1_RAW ..."); false when it is malformed.
struct ChdTrackRecord {
    int track = 0;
    std::string type, subtype, pgtype;
    std::int64_t frames = 0, pad = 0, pregap = 0, postgap = 0;
};
bool ParseTrackRecord(const std::string& text, ChdTrackRecord& out);
