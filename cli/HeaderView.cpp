#include "HeaderView.h"

#include <cstdint>

#include "MediaId.h"

PeripheralFlags DecodePeripherals(CBootHeader& header) {
    PeripheralFlags flags;
    const std::string control = header.GetControlDigits();
    header.DecodeControlDigits(control.c_str());
    std::array<std::uint8_t, CBootHeader::kControlFlagCount> c{};
    header.GetControlFlags(c);
    const std::string ext = header.GetExtPeriphDigit();
    header.DecodeExtPeriphDigit(ext.c_str());
    std::array<std::uint8_t, CBootHeader::kExtPeriphFlagCount> e{};
    header.GetExtPeriphFlags(e);
    for (std::size_t i = 0; i < kPeripheralCount; ++i) {
        const PeripheralInfo& p = kPeripherals[i];
        switch (p.group) {
            case PeripheralGroup::Control:
                flags.on[i] = c[p.index] != 0;
                break;
            case PeripheralGroup::ExtPeriph:
                flags.on[i] = e[p.index] != 0;
                break;
            case PeripheralGroup::Video:
                flags.on[i] = VideoFlagOn(header.GetVideoDigit());
                break;
            case PeripheralGroup::Os:
                flags.on[i] = OsFlagOn(header.GetOsDigit());
                break;
        }
    }
    return flags;
}

bool MediaIdCoveredInFile(const CBootHeader& header) {
    return header.HeaderBytesInFile() >= mediaid::kCoveredOffset + mediaid::kCoveredSize;
}
