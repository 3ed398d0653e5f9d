/*
 * Works out facts about a header that has already been located: which peripherals it declares,
 * whether the file reaches far enough for the media ID check, and where two copies disagree.
 * Tables drive the work, so results come in the order of kPeripherals and kHeaderFields.
 */
#include "HeaderView.h"

#include <algorithm>
#include <cstdint>

#include "MediaId.h"

PeripheralFlags DecodePeripherals(CBootHeader& header) {
    PeripheralFlags flags;
    const std::string control = header.GetControlDigits();
    // The digits are decoded into header first and the flags read back from it, which is why
    // header cannot be const here.
    header.DecodeControlDigits(control.c_str());
    std::array<std::uint8_t, CBootHeader::kControlFlagCount> c{};
    header.GetControlFlags(c);
    const std::string ext = header.GetExtPeriphDigit();
    header.DecodeExtPeriphDigit(ext.c_str());
    std::array<std::uint8_t, CBootHeader::kExtPeriphFlagCount> e{};
    header.GetExtPeriphFlags(e);
    for (std::size_t i = 0; i < kPeripheralCount; ++i) {
        const PeripheralInfo& p = kPeripherals[i];
        // An index counts within its own group, so Control and ExtPeriph entries read separate
        // arrays. Video and Os entries each hang on one digit and use no index.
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
    // Compares the end of the covered range with the bytes present, so a header cut off inside
    // that range gives false.
    return header.HeaderBytesInFile() >= mediaid::kCoveredOffset + mediaid::kCoveredSize;
}

std::vector<std::string> DifferingFieldKeys(const std::array<unsigned char, 256>& a,
                                            const std::array<unsigned char, 256>& b) {
    std::vector<std::string> keys;
    for (const HeaderFieldInfo& info : kHeaderFields)
        if (!std::equal(a.begin() + info.offset, a.begin() + info.offset + info.length,
                        b.begin() + info.offset))
            keys.emplace_back(info.key);
    return keys;
}
