/*
 * Turns header fields and sector layouts into the words shown to people. Both lookups return
 * string literals, so callers may keep the pointers and must not free them.
 */
#include "Labels.h"

const char* FieldLabel(HeaderField f) {
    // No default, so that compilers can warn about a field without a label. A value outside the
    // enum falls through to the empty string, never to null.
    switch (f) {
        case HeaderField::HardwareId:
            return "Hardware ID:";
        case HeaderField::VendorId:
            return "Vendor ID:";
        case HeaderField::MediaId:
            return "Media ID:";
        case HeaderField::MediaConfig:
            return "Media Config:";
        case HeaderField::RegionJ:
            return "(J)apan:";
        case HeaderField::RegionU:
            return "(U)SA:";
        case HeaderField::RegionE:
            return "(E)urope:";
        case HeaderField::ControlDigits:
            return "Controls:";
        case HeaderField::ExtPeriphDigit:
            return "Ext Periph.:";
        case HeaderField::VideoDigit:
            return "Video:";
        case HeaderField::OsDigit:
            return "OS:";
        case HeaderField::ProductId:
            return "Product ID:";
        case HeaderField::Version:
            return "Version:";
        case HeaderField::ReleaseDate:
            return "Release Date:";
        case HeaderField::FirstReadFilename:
            return "First-read filename:";
        case HeaderField::Manufacturer:
            return "Manufacturer's name/ID:";
        case HeaderField::Title:
            return "Title:";
    }
    return "";
}

// The wording for people; LayoutKey in cli/JsonFormat.cpp holds the JSON names of the same
// layouts, so a new layout needs an entry in both.
const char* LayoutText(SectorLayout layout) {
    switch (layout) {
        case SectorLayout::Mode1_2352:
            return "2352-byte Mode 1";
        case SectorLayout::Mode2F1_2352:
            return "2352-byte Mode 2 Form 1";
        case SectorLayout::Mode2F1_2336:
            return "2336-byte Mode 2 Form 1";
        case SectorLayout::Plain:
            break;
    }
    return "plain 2048-byte data";
}
