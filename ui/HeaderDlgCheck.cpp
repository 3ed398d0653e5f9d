// Check Header on the window menu: the checks run over the image shown, its header as loaded or
// last saved, and their findings in a message box.
#include <string>

#include "CheckDisc.h"
#include "DiscView.h"
#include "HeaderDlg.h"
#include "ImageTarget.h"

namespace {

// A finding's text on one line: a control character would break it.
std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    return out;
}

}  // namespace

std::string CheckHeaderText(const std::string& name, const DiscCheck& check) {
    if (check.findings.empty()) return "No findings: the boot header of " + name + " looks sound.";
    std::string text = "Findings for " + name + ":";
    for (const Finding& f : check.findings)
        text += "\n" + std::string(SeverityName(f.severity)) + " " + f.rule + " " + f.field +
                ": found " + (f.found.empty() ? std::string("nothing") : OneLine(f.found)) +
                "; expected " + OneLine(f.expected);
    return text;
}

void CHeaderDlg::OnCheckHeader() {
    if (Loading() || m_strShownName.empty() || !g_header.IsLocated()) {
        AfxMessageBox(kNothingToCheck, MB_ICONINFORMATION);
        return;
    }
    // The disc's other tracks and file system are read anew, for reading only; the header is
    // the store's copy, where the load found it.
    OpenTargetOptions how;
    how.readOnly = true;
    how.containers = g_containerFormats;
    how.opener = g_header.GetOpener();
    const OpenedTarget target = OpenTarget(g_strImagePath, how);
    const std::string file = target.Ok() ? target.file : g_strImagePath;
    const DiscView view =
        DiscViewOfTarget(target.Ok() ? target.disc : nullptr, file, g_header.HeaderOffset());
    const DiscCheck check = CheckDisc(view, g_header.HeaderOffset(), g_header.HeaderBytes(),
                                      g_header.GetAreaTextState());
    AfxMessageBox(CheckHeaderText(m_strShownName, check), MB_ICONINFORMATION);
}
