// The peripheral digit fields and their check boxes, each following the other.
#include <array>
#include <cstdint>

#include "HeaderDlg.h"
#include "Peripherals.h"
#include "resource.h"

namespace {

// Control check boxes in control flag order: bit values 8, 4, 2, 1 of each digit in turn.
constexpr int kControlBoxes[CBootHeader::kControlFlagCount] = {
    IDC_MOUSE, IDC_KEYBOARD, IDC_GUN, IDC_ANALOG_Y2, IDC_ANALOG_X2, IDC_ANALOG_Y1,
    IDC_ANALOG_X1, IDC_ANALOG_L, IDC_ANALOG_R, IDC_EXP_DPAD, IDC_Z, IDC_Y,
    IDC_X, IDC_D, IDC_C, IDC_START_A_B_DPAD};
constexpr int kExtPeriphBoxes[CBootHeader::kExtPeriphFlagCount] = {IDC_MEM_CARD, IDC_MIC, IDC_PURU_PURU,
                                                                   IDC_OTHER};

}  // namespace

void CHeaderDlg::OnChangeControlDigits() {
    char digits[5];
    GetDlgItemText(IDC_CONTROL_DIGITS, digits, sizeof digits);
    g_header.DecodeControlDigits(digits);
    std::array<std::uint8_t, CBootHeader::kControlFlagCount> flags{};
    g_header.GetControlFlags(flags);
    for (std::size_t i = 0; i < flags.size(); ++i)
        SendDlgItemMessage(kControlBoxes[i], BM_SETCHECK, flags[i] ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CHeaderDlg::OnChangeExtPeriphDigit() {
    char digit[2];
    GetDlgItemText(IDC_EXTPERIPH_DIGIT, digit, sizeof digit);
    g_header.DecodeExtPeriphDigit(digit);
    std::array<std::uint8_t, CBootHeader::kExtPeriphFlagCount> flags{};
    g_header.GetExtPeriphFlags(flags);
    for (std::size_t i = 0; i < flags.size(); ++i)
        SendDlgItemMessage(kExtPeriphBoxes[i], BM_SETCHECK, flags[i] ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CHeaderDlg::OnChangeVideoDigit() {
    char digit[2];
    GetDlgItemText(IDC_VIDEO_DIGIT, digit, sizeof digit);
    SendDlgItemMessage(IDC_VGA_BOX, BM_SETCHECK, VideoFlagOn(digit) ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CHeaderDlg::OnChangeOsDigit() {
    char digit[2];
    GetDlgItemText(IDC_OS_DIGIT, digit, sizeof digit);
    SendDlgItemMessage(IDC_SEGA_OS, BM_SETCHECK, OsFlagOn(digit) ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CHeaderDlg::OnControlBox() {
    std::array<std::uint8_t, CBootHeader::kControlFlagCount> flags{};
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = std::uint8_t(IsDlgButtonChecked(kControlBoxes[i]) & 0xFF);
    SetDlgItemText(IDC_CONTROL_DIGITS, CBootHeader::EncodeControlDigits(flags));
}

void CHeaderDlg::OnExtPeriphBox() {
    std::array<std::uint8_t, CBootHeader::kExtPeriphFlagCount> flags{};
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = std::uint8_t(IsDlgButtonChecked(kExtPeriphBoxes[i]) & 0xFF);
    SetDlgItemText(IDC_EXTPERIPH_DIGIT, CBootHeader::EncodeExtPeriphDigit(flags));
}

void CHeaderDlg::OnVideoBox() {
    SetDlgItemText(IDC_VIDEO_DIGIT, VideoDigitFor(IsDlgButtonChecked(IDC_VGA_BOX) != 0));
}

void CHeaderDlg::OnOsBox() { SetDlgItemText(IDC_OS_DIGIT, OsDigitFor(IsDlgButtonChecked(IDC_SEGA_OS) != 0)); }
