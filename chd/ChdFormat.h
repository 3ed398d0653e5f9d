// The CHD container format (MAME's Compressed Hunks of Data, version 5) for CD and GD-ROM
// images: the boot track as a flat image, edits written back as new hunks beside the old.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Container.h"

const CContainerFormat& ChdFormat();

// How far a Commit has come in hashing the disc's content, for progress displays; another
// thread may read it at any time.
struct ChdCommitProgress {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
};

// What a track image of a CHD offers beyond CImageFile (OpenTrack's result is one).
class CChdTrackImage : public CImageFile {
public:
    virtual void SetCommitProgress(ChdCommitProgress* progress) = 0;
    // One line on why the last call failed.
    virtual std::string LastMessage() const = 0;
    // Bytes the last Commit added to the .chd (negative when it shrank).
    virtual std::int64_t LastGrowth() const = 0;
    // Test seam: the file takes this many more writes, then fails every write (the last one
    // half done), as if the process had been killed there. -1 lifts the limit.
    virtual void SetWriteBudget(long writes) = 0;
};
