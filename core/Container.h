// Disc images packed in a container file (a compressed .chd): core knows only this interface.
// Each format lives in a library of its own that implements it on its codec libraries; the
// programs hand the formats they link to the opening entry point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ImageFile.h"

struct ContainerTrack {
    int number = 0;                // as the disc numbers it, from 1
    bool data = false;             // false for audio
    std::int64_t startLba = 0;     // first sector on the disc
    std::int64_t sectors = 0;      // sectors the track holds (pregap excluded)
    std::uint32_t sectorSize = 0;  // bytes per sector as the track image presents them
    bool highDensity = false;      // GD-ROM: starts at sector 45000 or later
};

enum class ContainerStatus : std::uint8_t {
    Ok,
    Unopenable,   // missing, not a regular file, or not openable in the mode asked (osError)
    Damaged,      // cut short, a CRC that fails, sizes that disagree: the message says which
    Unsupported,  // a version, codec or layout this build does not handle: the message says how
                  // to convert
    NoDataTrack,  // nothing that can hold a boot header
};

// One open container file.
class CContainer {
public:
    virtual ~CContainer() = default;
    virtual const std::vector<ContainerTrack>& Tracks() const = 0;
    // Index into Tracks() of the track that holds the boot header: on a GD-ROM the first data
    // track that starts at sector 45000 or later, otherwise the first data track.
    virtual std::size_t BootTrack() const = 0;
    // The track's bytes as a flat image: reads decode only what they reach; writes are kept
    // until Commit, which leaves the container valid at every moment. Null when the index is
    // out of range.
    virtual std::unique_ptr<CImageFile> OpenTrack(std::size_t index) = 0;
};

struct ContainerOpenResult {
    ContainerStatus status = ContainerStatus::Unopenable;
    std::string message;  // one line for the user when status is not Ok
    int osError = 0;      // the OS error behind Unopenable
    std::unique_ptr<CContainer> container;
};

class CContainerFormat {
public:
    virtual ~CContainerFormat() = default;
    virtual const char* Name() const = 0;  // "CHD"
    // Whether the name is one of this format's (by extension, in any case).
    virtual bool Claims(const std::string& path) const = 0;
    virtual ContainerOpenResult Open(const std::string& path, bool readOnly) const = 0;
};
