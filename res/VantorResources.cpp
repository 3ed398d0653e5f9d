/*
 * Holds the program's dialogs, toolbar, strings and pictures as constant tables and hands them out
 * as one. Each dialog has an array of control rows, and its template points to that array with a
 * count taken by sizeof. Lists of templates, strings and pictures are then gathered in a single
 * table, which is what the platform reads. The parts refer to each other by numeric id alone, so
 * an id has to agree wherever it is used. Everything has static storage, so the pointers stay
 * valid for the whole run.
 */
#include "VantorResources.h"

#include "Win.h"
#include "resource.h"

namespace {
#include "images/bitmap144.xpm"
#include "images/bitmap144_128.xpm"
#include "images/bitmap144_80.xpm"
#include "images/bitmap144_96.xpm"
#include "images/icon128.xpm"
#include "images/toolbar139.xpm"
#include "images/toolbar139_20.xpm"
#include "images/toolbar139_24.xpm"
#include "images/toolbar139_32.xpm"

// Without WS_VISIBLE a control would be created hidden, so every shorthand below builds on this
// one.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// WS_GROUP makes each label start a new group, which ends the run of controls the arrow keys move
// through.
constexpr std::uint32_t kLText = kChild | WS_GROUP | SS_LEFT;
// ES_AUTOHSCROLL lets a text grow beyond the width of its box. Without it typing would stop at the
// right edge.
constexpr std::uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// The auto style makes the box toggle itself on a click, so a handler finds the new state already
// set.
constexpr std::uint32_t kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// A frame has no WS_TABSTOP because it takes no input.
constexpr std::uint32_t kGroup = kChild | BS_GROUPBOX;
constexpr std::uint32_t kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// The default button is the one Enter presses when no other button has the focus, so a dialog
// should have just one.
constexpr std::uint32_t kDefPush = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;

// Template 100: the About box.
const ControlTemplate kAboutControls[] = {
    {"STATIC", IDC_STATIC, "Vantor Version 1.1", 50, 15, 95, 8, 0x50020080u, 0, 0},
    {"STATIC", IDC_STATIC, "Copyright (C) 2026 the Vantor authors", 50, 40, 155, 8, 0x50020000u, 0, 0},
    {"BUTTON", IDOK, "OK", 155, 10, 50, 14, 0x50030001u, 0, 0},
    {"STATIC", IDC_STATIC, "Written by the Vantor authors", 50, 30, 155, 8, 0x50020000u, 0, 0},
    {"STATIC", IDC_STATIC, "", 0, 10, 20, 20, 0x5000000Eu, 0, IDB_ABOUT},
};
// Positions and sizes are in dialog units, which follow the font named here: another font or size
// changes the whole box in pixels. The count comes from the array, so a new row needs no further
// change.
const DialogTemplate kAboutBox = {
    IDD_ABOUTBOX, 0x80C800C0u, 0, 0, 0, 212, 61, "About Vantor", "MS Sans Serif", 8,
    kAboutControls, sizeof kAboutControls / sizeof kAboutControls[0]};

// Template 102: the main dialog, in creation (and tab) order. Check boxes 1019 and 1020 carry
// "Keyboard" and "Gun": bit value 4 of the first control digit is the keyboard, 2 the gun.
const ControlTemplate kMainControls[] = {
    {"STATIC", IDC_STATIC, "Hardware ID:", 5, 20, 73, 10, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Media ID:", 5, 81, 38, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Media Config:", 45, 81, 58, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Version:", 5, 106, 38, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Release Date:", 45, 106, 58, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "First-read filename", 5, 135, 95, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Manufacturer's name/ID:", 5, 166, 95, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Product ID:", 5, 196, 60, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Title:", 185, 106, 40, 8, kLText, 0, 0},
    {"STATIC", IDC_STATIC, "Peripherals:", 105, 20, 70, 8, kLText, 0, 0},
    {"EDIT", IDC_CONTROL_DIGITS, "", 110, 40, 25, 12, kEdit, 0, 0},
    {"EDIT", IDC_EXTPERIPH_DIGIT, "", 190, 40, 10, 12, kEdit, 0, 0},
    {"EDIT", IDC_VIDEO_DIGIT, "", 250, 40, 10, 12, kEdit, 0, 0},
    {"EDIT", IDC_OS_DIGIT, "", 305, 40, 10, 12, kEdit, 0, 0},
    {"BUTTON", IDC_VGA_BOX, "VGA box", 250, 55, 45, 10, kCheck, 0, 0},
    {"BUTTON", IDC_SEGA_OS, "SEGA OS", 305, 55, 50, 10, kCheck, 0, 0},
    {"BUTTON", IDC_MEM_CARD, "Mem Card", 190, 55, 49, 10, kCheck, 0, 0},
    {"BUTTON", IDC_MIC, "Mic.", 190, 65, 45, 10, kCheck, 0, 0},
    {"BUTTON", IDC_PURU_PURU, "Puru Puru", 190, 75, 49, 10, kCheck, 0, 0},
    {"BUTTON", IDC_OTHER, "Other", 190, 85, 45, 10, kCheck, 0, 0},
    {"BUTTON", IDC_STATIC, "Ext Periph.", 185, 31, 55, 70, kGroup, 0, 0},
    {"BUTTON", IDC_ANALOG_Y2, "Analog Y2", 110, 85, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_ANALOG_X2, "Analog X2", 110, 95, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_ANALOG_Y1, "Analog Y1", 110, 105, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_ANALOG_X1, "Analog X1", 110, 115, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_STATIC, "Controls", 105, 31, 75, 190, kGroup, 0, 0},
    {"BUTTON", IDC_ANALOG_L, "Analog L", 110, 125, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_ANALOG_R, "Analog R", 110, 135, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_EXP_DPAD, "Exp D-Pad", 110, 145, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_Z, "Z", 110, 155, 30, 10, kCheck, 0, 0},
    {"BUTTON", IDC_MOUSE, "Mouse", 110, 55, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_KEYBOARD, "Keyboard", 110, 65, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_GUN, "Gun", 110, 75, 65, 10, kCheck, 0, 0},
    {"BUTTON", IDC_Y, "Y", 110, 165, 30, 10, kCheck, 0, 0},
    {"BUTTON", IDC_X, "X", 110, 175, 30, 10, kCheck, 0, 0},
    {"BUTTON", IDC_D, "D", 110, 185, 30, 10, kCheck, 0, 0},
    {"BUTTON", IDC_C, "C", 110, 195, 30, 10, kCheck, 0, 0},
    {"BUTTON", IDC_START_A_B_DPAD, "Start,A,B,D-Pad", 110, 205, 68, 10, kCheck, 0, 0},
    {"BUTTON", IDC_STATIC, "Video", 245, 31, 50, 40, kGroup, 0, 0},
    {"BUTTON", IDC_STATIC, "OS", 301, 31, 55, 40, kGroup, 0, 0},
    {"BUTTON", IDC_JAPAN, "(J)apan", 310, 120, 48, 10, kCheck, 0, 0},
    {"BUTTON", IDC_USA, "(U)SA", 310, 135, 48, 10, kCheck, 0, 0},
    {"BUTTON", IDC_EUROPE, "(E)urope", 310, 150, 48, 10, kCheck, 0, 0},
    {"BUTTON", IDC_STATIC, "Country Code", 305, 111, 60, 55, kGroup, 0, 0},
    {"EDIT", IDC_HARDWARE_ID, "", 5, 30, 90, 15, kEdit, WS_EX_TRANSPARENT, 0},
    {"EDIT", IDC_MEDIA_ID, "", 5, 90, 30, 15, kEdit, 0, 0},
    {"EDIT", IDC_VERSION, "", 5, 116, 30, 15, kEdit, 0, 0},
    {"EDIT", IDC_RELEASE_DATE, "", 45, 116, 50, 15, kEdit, 0, 0},
    {"EDIT", IDC_MANUFACTURER, "", 5, 175, 90, 15, kEdit, 0, 0},
    {"EDIT", IDC_PRODUCT_ID, "", 5, 205, 90, 15, kEdit, 0, 0},
    {"EDIT", IDC_TITLE, "", 185, 116, 110, 50, kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE, 0,
     0},
    {"STATIC", IDC_STATIC, "Vendor ID:", 5, 50, 73, 10, kLText, 0, 0},
    {"EDIT", IDC_VENDOR_ID, "", 5, 60, 90, 15, kEdit, 0, 0},
    {"EDIT", IDC_MEDIA_CONFIG, "", 45, 90, 50, 15, kEdit, 0, 0},
    {"BUTTON", IDC_OPEN, "&Open", 185, 180, 55, 15, kDefPush, 0, 0},
    {"BUTTON", IDC_UNDO, "&Undo", 245, 180, 55, 15, kPush, 0, 0},
    {"BUTTON", IDC_SAVE, "&Save", 305, 180, 55, 15, kPush, 0, 0},
    {"BUTTON", IDC_SEARCH_PROD_ID, "Search &Prod ID", 245, 205, 58, 15, kPush, 0, 0},
    {"EDIT", IDC_FIRST_READ, "", 5, 145, 90, 15, kEdit, 0, 0},
    // The status line spans the free strip under the Title, wide enough for
    // "Searching... 100%" in the desktop's GUI font.
    {"STATIC", IDC_STATUS, "", 185, 168, 175, 10, kLText, 0, 0},
    {"BUTTON", IDCANCEL, "E&xit", 305, 205, 55, 14, kPush, 0, 0},
};
// The controls have to fit into 368 by 226 units: the Country Code frame ends at 305 + 60 = 365
// across and the Controls frame at 31 + 190 = 221 down. WS_SYSMENU gives the window its menu and
// close box. There is a minimise box but no maximise box, as the layout is fixed. WS_EX_APPWINDOW
// gives the window a taskbar button.
const DialogTemplate kMainDialog = {
    IDD_VANTOR_DIALOG,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
    WS_EX_APPWINDOW, 0, 0, 368, 226, "Vantor", "MS Sans Serif", 8,
    kMainControls, sizeof kMainControls / sizeof kMainControls[0]};

// The order matters: nothing else in the tables ties a command to its place in the toolbar
// picture. These ids differ from those of the dialog's push buttons, even where both name the same
// action.
const unsigned kToolBarCommands[] = {ID_FILE_OPEN_IMAGE, ID_FILE_SAVE_HEADER, ID_EDIT_UNDO_HEADER,
                                     ID_SEARCH_PROD_ID};
// One button is 16 by 16 at 100 %, and the scaled pictures follow from that: 16 × 1.25 = 20, 16 ×
// 1.5 = 24 and 16 × 2 = 32. The template and its pictures share the id IDR_TOOLBAR, so the two
// must change together.
const ToolBarTemplate kToolBar = {IDR_TOOLBAR, 16, 16, kToolBarCommands,
                                  sizeof kToolBarCommands / sizeof kToolBarCommands[0]};

// The last four rows use the command's own id as the string id, so a new toolbar command needs a
// row here with the same number. An ampersand marks the letter that is underlined and chooses the
// entry from the keyboard.
const StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About vantor..."},
    {IDS_CHECKHEADER, "&Check Header..."},
    {ID_FILE_OPEN_IMAGE, "Open image file"},
    {ID_FILE_SAVE_HEADER, "Save Changes"},
    {ID_EDIT_UNDO_HEADER, "Undo changes since last save"},
    {ID_SEARCH_PROD_ID, "Look up product ID on SEGA website"},
};

// A macro is used because sizeof needs the array itself; passed to a function as a pointer, it
// would lose its length. The count is that of the XPM's strings: its header line, its colours and
// its pixel rows together.
#define VANTOR_IMAGE(id, xpm) {id, xpm, sizeof xpm / sizeof xpm[0]}
// The first picture of an id is its size at 100 %; the others are the same drawing for scaled
// screens (125, 150 and 200 %), found by their height.
const ImageResource kImages[] = {
    VANTOR_IMAGE(IDR_MAINFRAME, icon128_xpm),     VANTOR_IMAGE(IDR_TOOLBAR, toolbar139_xpm),
    VANTOR_IMAGE(IDR_TOOLBAR, toolbar139_20_xpm), VANTOR_IMAGE(IDR_TOOLBAR, toolbar139_24_xpm),
    VANTOR_IMAGE(IDR_TOOLBAR, toolbar139_32_xpm), VANTOR_IMAGE(IDB_ABOUT, bitmap144_xpm),
    VANTOR_IMAGE(IDB_ABOUT, bitmap144_80_xpm),    VANTOR_IMAGE(IDB_ABOUT, bitmap144_96_xpm),
    VANTOR_IMAGE(IDB_ABOUT, bitmap144_128_xpm),
};
#undef VANTOR_IMAGE

// Template 105: long work on the main dialog's image, what it does and how far it has come.
// No close box: the work cannot stop half-way.
const ControlTemplate kWorkingControls[] = {
    {"STATIC", IDC_WORK_TEXT, "", 10, 10, 200, 20, kLText, 0, 0},
};
// Unlike the main dialog it has no WS_VISIBLE, so the template itself does not ask for the box to
// be shown. The text field of 200 by 20 leaves a margin of 10 units on each side of the 220 by 40
// box.
const DialogTemplate kWorking = {
    IDD_WORKING, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 220, 40, "Vantor",
    "MS Sans Serif", 8, kWorkingControls, sizeof kWorkingControls / sizeof kWorkingControls[0]};

// A template becomes reachable through the table only once it is listed here. Pointers are stored
// because each template is an object of its own.
const DialogTemplate* const kDialogs[] = {&kAboutBox, &kMainDialog, &kWorking};
const ToolBarTemplate* const kToolBars[] = {&kToolBar};

// The values are matched by position, a pointer followed by its count, in the order dialogs,
// toolbars, strings, pictures. Exchanging two pairs would break lookups, and a count written for
// the wrong array could read past its end.
const ResourceTable kTable = {
    kDialogs, sizeof kDialogs / sizeof kDialogs[0], kToolBars, sizeof kToolBars / sizeof kToolBars[0],
    kStrings, sizeof kStrings / sizeof kStrings[0], kImages, sizeof kImages / sizeof kImages[0]};
}  // namespace

// The reference is to a static object, so a caller may keep its address for as long as the program
// runs.
const ResourceTable& VantorResources() { return kTable; }
