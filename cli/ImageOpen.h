// How a command opens and searches one image argument, and words what went wrong.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "ChdFormat.h"
#include "ImageTarget.h"

struct CImageJob;

// What an image argument opened: the file itself, or the boot track of a set or container.
struct OpenedImage {
    std::string file;                  // the file searched and written
    std::optional<TargetTrack> track;  // a set's or container's boot track, once chosen
    std::shared_ptr<CDisc> disc;       // its disc, when there is one
    bool container = false;            // the argument named a container (a .chd)
    // The boot track of a .chd, owned by the header store it was handed to; null otherwise.
    CChdTrackImage* chd = nullptr;

    // The searched bytes opened again for reading, or null.
    std::unique_ptr<CImageFile> Reopen() const;
};

struct ImageOpening {
    bool readOnly = true;
    const std::vector<const CContainerFormat*>* containers = nullptr;
    CImageJob* job = nullptr;  // hears when the search starts and follows it
};

// Opens and searches the image; on failure says why on err and gives the exit status.
std::optional<int> OpenImage(CBootHeader& header, const std::string& argument,
                             const ImageOpening& how, std::ostream& err, OpenedImage& opened);

// The file an argument stands for, the same for every name of it (symbolic links, ".."):
// two runs on one key take turns.
std::string FileKey(const std::string& argument);
