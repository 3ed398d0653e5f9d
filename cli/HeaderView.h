// What both output formats read off a located header beyond its fields.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "BootHeader.h"
#include "Peripherals.h"

inline bool IsRegion(HeaderField f) {
    return f == HeaderField::RegionJ || f == HeaderField::RegionU || f == HeaderField::RegionE;
}

// Every peripheral as on or off, in kPeripherals order.
struct PeripheralFlags {
    std::array<bool, kPeripheralCount> on{};
};
PeripheralFlags DecodePeripherals(CBootHeader& header);

// The product ID and version must be in the file for their CRC to mean anything.
bool MediaIdCoveredInFile(const CBootHeader& header);

// The keys of the fields in which two copies of a header differ, in layout order.
std::vector<std::string> DifferingFieldKeys(const std::array<unsigned char, 256>& a,
                                            const std::array<unsigned char, 256>& b);
