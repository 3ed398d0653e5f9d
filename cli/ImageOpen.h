// How a command opens and searches one image argument, and words what went wrong.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "BootHeader.h"
#include "ChdFormat.h"
#include "ImageTarget.h"

// What an image argument opened: the file itself, or the boot track of a set or container.
struct OpenedImage {
    std::string file;                  // the file searched and written
    std::optional<TargetTrack> track;  // a set's or container's boot track, once chosen
    std::shared_ptr<CDisc> disc;       // its disc, when there is one
    // Held from the search to the end of the run, when the opening asked for turns.
    std::unique_ptr<CFileTurns::Turn> turn;
    bool container = false;            // the argument named a container (a .chd)
    // The boot track of a .chd, owned by the header store it was handed to; null otherwise.
    CChdTrackImage* chd = nullptr;

    // The searched bytes opened again for reading, or null.
    std::unique_ptr<CImageFile> Reopen() const;
};

struct ImageOpening {
    bool readOnly = true;
    const std::vector<const CContainerFormat*>* containers = nullptr;
    CImageJob* job = nullptr;             // hears when the search starts and follows it
    bool allowOutside = false;            // a set's track may lie outside the index's folder
    const ImageOpener* opener = nullptr;  // OpenImageFile when null or empty
    // When given, the file opened is searched (and then written) only in its turn: the turn
    // is keyed by the file the one resolution of the argument found.
    CFileTurns* turns = nullptr;
};

// Opens and searches the image; on failure says why on err and gives the exit status.
std::optional<int> OpenImage(CBootHeader& header, const std::string& argument,
                             const ImageOpening& how, std::ostream& err, OpenedImage& opened);

// The same key for every name of one file (symbolic links, ".."): two runs on one key take
// turns.
std::string FileKey(const std::string& file);
