// Everything `check` says about one disc: the header's rules, the boot file in the boot track's
// file system, the boot sector file's table of contents, and every copy of the header.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "BootToc.h"
#include "Check.h"
#include "DiscView.h"
#include "HeaderCopies.h"
#include "Iso9660.h"

struct DiscCheck {
    Findings findings;        // header rules, boot file, table of contents, copies, in order
    BootFileLookup bootFile;  // where the boot file lies (status Ok) or why it was not found
    int bootFileTrack = 0;    // the number of the track holding it, 0 when unknown
    TocCheck toc;
    CopiesResult copies;
};

// view: the disc; headerOffset: where the header was located in the boot track's bytes;
// header: its 256 bytes; area: what the area-protection block holds beside them
// (CBootHeader::GetAreaTextState). cancel stops the search for copies; maxBytesPerTrack bounds
// it as FindHeaderCopies does (0: every byte of every data track).
DiscCheck CheckDisc(const DiscView& view, std::int64_t headerOffset,
                    const std::array<unsigned char, 256>& header, AreaTextState area,
                    const std::atomic<bool>* cancel = nullptr,
                    std::int64_t maxBytesPerTrack = 0);
