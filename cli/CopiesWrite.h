// set --all-copies: the copies of the header beside the boot one, found before anything is
// written, and the boot copy's changed fields written into each of them.
#pragma once

#include <array>
#include <iosfwd>
#include <vector>

#include "BootHeader.h"
#include "DiscView.h"
#include "HeaderCopies.h"
#include "SetRequest.h"

struct OpenedImage;

struct CopiesPlan {
    DiscView view;
    std::vector<HeaderCopy> others;  // every copy but the boot one
    FieldChanges changes;            // the boot copy's changed fields, with their new values
    std::vector<std::array<unsigned char, CBootHeader::kHeaderSize>> edited;  // per other copy

    bool AnyChange() const;
};

// Finds the copies of the opened image and what the request makes of each: every field it
// names, and any other the change from before to after touched, takes the boot copy's new
// value. False (with the message said) when the search fails.
bool PlanCopies(const OpenedImage& opened, const CBootHeader& header, const SetRequest& request,
                const std::array<unsigned char, CBootHeader::kHeaderSize>& before,
                const std::array<unsigned char, CBootHeader::kHeaderSize>& after,
                CopiesPlan& plan, std::ostream& err);

// A dry run's lines: each field each other copy would change, as "copy in track 1 at offset
// 16: title: "OLD" -> "NEW"".
void PrintCopiesPlan(const CopiesPlan& plan, std::ostream& out);

// Writes the plan; changed is raised when a copy was written. False (each failure said) when a
// copy could not be written or had changed since it was read.
bool WriteCopies(const CopiesPlan& plan, bool& changed, std::ostream& err);
