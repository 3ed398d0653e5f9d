#include "TextFormat.h"

#include <cstdio>
#include <ostream>

#include "AreaText.h"
#include "CheckDisc.h"
#include "Diagnostics.h"
#include "HeaderView.h"
#include "ImageOpen.h"
#include "Labels.h"
#include "SetOptions.h"
#include "TextCodec.h"

std::string Printable(const std::string& latin1) {
    std::string shown;
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F)) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            shown += esc;
        } else {
            shown += Latin1ToUtf8(std::string(1, c));
        }
    }
    return shown;
}

namespace {

// "Label:" and its value in a column of their own.
void Line(std::ostream& out, const std::string& label, const std::string& value) {
    constexpr std::size_t kWidth = 26;
    out << label;
    if (!value.empty())
        out << std::string(label.size() < kWidth ? kWidth - label.size() : 1, ' ') << value;
    out << '\n';
}

std::string Joined(const std::vector<std::string>& words) {
    std::string all;
    for (const std::string& w : words) all += (all.empty() ? "" : ", ") + w;
    return all;
}

}  // namespace

void ShowText(CBootHeader& header, const std::string& argument, const OpenedImage& opened,
              std::ostream& out) {
    const PeripheralFlags flags = DecodePeripherals(header);
    auto line = [&out](const std::string& label, const std::string& value) {
        Line(out, label, value);
    };
    auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };

    if (opened.track) {
        line("Index:", OneLineText(argument));
        line("Track file:", OneLineText(opened.file));
        line("Track number:", std::to_string(opened.track->number) + " (" +
                                  std::to_string(opened.track->sectorSize) + "-byte sectors)");
    }
    line("Offset:", std::to_string(header.HeaderOffset()));
    if (header.HeaderBytesInFile() < CBootHeader::kHeaderSize)
        line("Bytes in file:", std::to_string(header.HeaderBytesInFile()) +
                                   " (the image ends inside the header; the rest reads as zero)");
    std::string sector = LayoutText(header.HeaderSectorStructure());
    switch (header.HeaderSectorSeal()) {
        case SectorSeal::Valid:
            sector += ", EDC/ECC kept in step on write";
            break;
        case SectorSeal::Broken:
            sector += ", EDC fails its check: EDC/ECC left as stored on write (set " +
                      kResealOption.name + " recomputes them)";
            break;
        case SectorSeal::None:
            break;
    }
    line("Sector:", sector);
    for (const HeaderFieldInfo& info : kHeaderFields) {
        const HeaderField f = info.field;
        if (f == HeaderField::RegionJ) {
            line("Country Code:",
                 Printable(header.GetRegionJ() + header.GetRegionU() + header.GetRegionE()));
            line("  (J)apan:", onOff(RegionFlagOn(header.GetRegionJ(), kRegionSymbols[0])));
            line("  (U)SA:", onOff(RegionFlagOn(header.GetRegionU(), kRegionSymbols[1])));
            line("  (E)urope:", onOff(RegionFlagOn(header.GetRegionE(), kRegionSymbols[2])));
            switch (header.GetAreaTextState()) {
                case AreaTextState::Agrees:
                    line("Area texts:", "agree with the region symbols");
                    break;
                case AreaTextState::Differs:
                    line("Area texts:", "differ from the region symbols (set " +
                                            kAreaTextOption.name + " brings them in step)");
                    break;
                case AreaTextState::Absent:
                    line("Area texts:", "absent (no recognised area-protection block)");
                    break;
            }
            continue;
        }
        if (IsRegion(f)) continue;
        if (f == HeaderField::ControlDigits) line("Peripherals:", "");
        const bool digit = f == HeaderField::ControlDigits || f == HeaderField::ExtPeriphDigit ||
                           f == HeaderField::VideoDigit || f == HeaderField::OsDigit;
        line(std::string(digit ? "  " : "") + FieldLabel(f), Printable(header.GetField(f)));
        if (f == HeaderField::MediaId) {
            const std::string expected = header.ExpectedMediaId();
            if (!MediaIdCoveredInFile(header))
                line("Expected Media ID:", "unknown (the image ends before the version)");
            else if (expected == header.GetMediaId())
                line("Expected Media ID:", expected + " (matches)");
            else
                line("Expected Media ID:", expected + " (differs from the stored one; set " +
                                               kFixMediaIdOption.name + " writes it)");
        }
        if (f == HeaderField::OsDigit)
            for (std::size_t i = 0; i < kPeripheralCount; ++i)
                line(std::string("  ") + kPeripheralLabels[i].second + ":", onOff(flags.on[i]));
    }
}

void ShowDiscText(const DiscCheck& disc, std::ostream& out) {
    const BootFileLookup& f = disc.bootFile;
    if (f.status == IsoStatus::Ok)
        Line(out, "Boot file:",
             OneLineText(f.name) + " at sector " + std::to_string(f.lba) + ", " +
                 std::to_string(f.size) + " bytes" +
                 (disc.bootFileTrack > 0 ? " (track " + std::to_string(disc.bootFileTrack) + ")"
                                         : ""));
    else if (f.status == IsoStatus::NotFound)
        Line(out, "Boot file:", "not in the root directory");
    else
        Line(out, "Boot file:", "unknown (" + OneLineText(f.message) + ")");

    const CopiesResult& copies = disc.copies;
    const HeaderCopy* boot = nullptr;
    for (const HeaderCopy& c : copies.copies)
        if (c.boot) boot = &c;
    std::string count = std::to_string(copies.copies.size());
    if (copies.truncated) count += " (the first ones; there are more)";
    if (!copies.Ok()) count += " (search stopped: " + OneLineText(copies.message) + ")";
    Line(out, "Copies at track starts:", count);
    for (const HeaderCopy& c : copies.copies) {
        std::string state = c.boot ? "boot copy" : c.agrees ? "agrees" : "differs";
        if (!c.boot && !c.agrees && boot)
            state += " in " + Joined(DifferingFieldKeys(c.bytes, boot->bytes));
        if (!c.badSectors.empty()) state += "; EDC/ECC fail in some of its 16 sectors";
        Line(out, "  Track " + std::to_string(c.trackNumber) + " offset " +
                      std::to_string(c.offset) + ":",
             state);
    }
}
