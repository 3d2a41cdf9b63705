// The program's resources as tables: the three dialogs, the menu of the main
// window and the two icons. Rectangles are in dialog units; controls stand
// in tab order.
#include "Afx.h"
#include "AppInfo.h"
#include "resource.h"

namespace {

// The combo box rows in kMainControls give the lengths of these lists as plain numbers, 4 and 3,
// so a change in length must be made there too.
const char* const kOffsetModes[] = {"Decimal", "Hexadecimal", "HiROM", "LoROM"};
const char* const kRangeModes[] = {"End Offset:", "#Of Bytes:", "#Of Opcodes:"};

// The base style of the main window's typed fields; the message line takes it with the tab stop
// bit cleared.
constexpr uint32_t kEdit = CS_TABSTOP | CS_BORDER | ES_AUTOHSCROLL;

const ControlTemplate kMainControls[] = {
    // The message line and the time are read, not typed into: no tab stops.
    // The message line takes what the window gains in width, the controls
    // to its right move along; what it cannot show is in its tooltip.
    {CtrlKind::Edit, IDC_MESSAGE, "", 4, 3, 112, 12,
     (kEdit & ~CS_TABSTOP) | ES_READONLY | ES_MESSAGE | CS_SIZE_WITH_WIDTH, nullptr, 0},
    {CtrlKind::Label, -1, "Offset Mode:", 4, 21, 48, 10, 0, nullptr, 0},
    {CtrlKind::ComboBox, IDC_OFFSET_MODE, "", 54, 19, 62, 54, CS_TABSTOP | CBS_DROPDOWNLIST,
     kOffsetModes, 4},
    {CtrlKind::Label, -1, "Start Offset:", 4, 37, 65, 10, 0, nullptr, 0},
    {CtrlKind::Edit, IDC_START_OFFSET, "", 70, 35, 46, 12, kEdit, nullptr, 0},
    {CtrlKind::ComboBox, IDC_RANGE_MODE, "", 4, 51, 64, 64, CS_TABSTOP | CBS_DROPDOWNLIST,
     kRangeModes, 3},
    {CtrlKind::Edit, IDC_END_OFFSET, "", 70, 51, 46, 12, kEdit, nullptr, 0},
    {CtrlKind::GroupBox, -1, "Default Status Registers", 120, 0, 108, 30, CS_MOVE_WITH_WIDTH,
     nullptr, 0},
    {CtrlKind::CheckBox, IDC_INDEX_8BIT, "X/Y 8-bit       0x10:", 128, 10, 92, 8,
     CS_TABSTOP | BS_LEFTTEXT | CS_MOVE_WITH_WIDTH, nullptr, 0},
    {CtrlKind::CheckBox, IDC_ACC_8BIT, "Acc 8-bit       0x20:", 128, 19, 92, 8,
     CS_TABSTOP | BS_LEFTTEXT | CS_MOVE_WITH_WIDTH, nullptr, 0},
    {CtrlKind::Progress, IDC_PROGRESS, "", 120, 35, 108, 12,
     CS_BORDER | PBS_SMOOTH | CS_MOVE_WITH_WIDTH, nullptr, 0},
    {CtrlKind::Label, -1, "Time taken in ms:", 120, 53, 74, 10, SS_CENTERIMAGE | CS_MOVE_WITH_WIDTH,
     nullptr, 0},
    {CtrlKind::Edit, IDC_TIME, "", 198, 51, 30, 12,
     CS_BORDER | ES_AUTOHSCROLL | ES_READONLY | ES_RIGHT | ES_NUMBER | CS_MOVE_WITH_WIDTH, nullptr,
     0},
    // "&" marks the mnemonic letter: Alt+S presses Start (and Stop), Alt+R Get Raw Text.
    {CtrlKind::PushButton, IDC_START, "&Start", 230, 3, 26, 30, CS_TABSTOP | CS_MOVE_WITH_WIDTH,
     nullptr, 0},
    {CtrlKind::PushButton, IDC_GET_RAW_TEXT, "Get\n&Raw\nText", 230, 35, 26, 30,
     CS_TABSTOP | BS_MULTILINE | CS_MOVE_WITH_WIDTH, nullptr, 0},
    {CtrlKind::ListBox, IDC_LISTING, "", 4, 67, 252, 382,
     CS_TABSTOP | CS_BORDER | CS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
         LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL | CS_SIZE_WITH_WIDTH | CS_SIZE_WITH_HEIGHT,
     nullptr, 0},
};

// The least width equals the template width of 260, so the window can grow wider but not narrower.
// At the least height of 240 the listing loses 454 - 240 = 214 units and keeps 168. With 8 units
// to a text height of 13 pixels that is 273 pixels, or 19 whole rows of 14.
const DialogTemplate kMainDialog = {
    IDD_ZOVA_DIALOG,
    "ZOVA",
    "Courier",
    10,
    260,
    454,
    DS_SYSMENU | DS_MINIMIZEBOX | DS_APPWINDOW | DS_RESIZABLE,
    IDR_MAIN_MENU,
    kMainControls,
    int(sizeof kMainControls / sizeof kMainControls[0]),
    // The controls above the listing keep their places; the listing keeps
    // 19 rows or more, so that the window fits a screen of 1280 x 720.
    260,
    240,
};

const MenuItemTemplate kMainMenuItems[] = {
    {0, "&File", 0, true},
    {1, "&Load", ID_FILE_LOAD, false},
    {1, "&Save", ID_FILE_SAVE, false},
    {1, "Save &As...", ID_FILE_SAVE_AS, false},
    {1, "Save &Patch...", ID_FILE_SAVE_PATCH, false},
    {1, "Appl&y Patch...", ID_FILE_APPLY_PATCH, false},
    {1, "Fix Header &Checksum", ID_FILE_FIX_CHECKSUM, false},
    {1, "ROM &Information...", ID_FILE_ROM_INFO, false},
    {1, "Save &Text", 0, true},
    {2, "&Append", ID_SAVETEXT_APPEND, false},
    {2, "&New", ID_SAVETEXT_NEW, false},
    {1, nullptr, 0, false},
    {1, "E&xit", ID_FILE_EXIT, false},
    {0, "&Help", 0, true},
    {1, "&About ZOVA...", ID_APP_ABOUT, false},
};

// The count comes from the array, so a menu item can be added without touching this line.
const MenuTemplate kMainMenu = {IDR_MAIN_MENU, kMainMenuItems,
                                int(sizeof kMainMenuItems / sizeof kMainMenuItems[0])};

const AcceleratorTemplate kMainAcceleratorItems[] = {
    {ID_FILE_LOAD, "Ctrl+O"},     {ID_FILE_SAVE, "Ctrl+S"}, {ID_FILE_SAVE_AS, "Ctrl+Shift+S"},
    {ID_FILE_ROM_INFO, "Ctrl+I"}, {ID_FILE_EXIT, "Ctrl+Q"},
};

// Carries the menu's own id, because AfxFindAcceleratorKeys looks tables up by menu. The two don't
// collide, as menus and accelerators are kept in separate maps.
const AcceleratorTableTemplate kMainAccelerators = {
    IDR_MAIN_MENU, kMainAcceleratorItems,
    int(sizeof kMainAcceleratorItems / sizeof kMainAcceleratorItems[0])};

// Like kEdit, with letters turned to capitals: typing "a9" shows "A9".
constexpr uint32_t kByteEdit = CS_TABSTOP | CS_BORDER | ES_AUTOHSCROLL | ES_UPPERCASE;

// Everything but the note stands in one row: the byte fields are 14 wide and start every 16 units
// from 72, so the next step, 136, is where OK begins. The opcode list has no items in the template
// and starts empty. OK is the default button, the one that Enter presses.
const ControlTemplate kPatchControls[] = {
    {CtrlKind::ComboBox, IDC_OPCODE_LIST, "", 2, 2, 68, 128,
     CS_TABSTOP | CS_VSCROLL | CBS_DROPDOWNLIST | CBS_NOINTEGRALHEIGHT, nullptr, 0},
    {CtrlKind::Edit, IDC_BYTE0, "", 72, 2, 14, 12, kByteEdit, nullptr, 0},
    {CtrlKind::Edit, IDC_BYTE1, "", 88, 2, 14, 12, kByteEdit, nullptr, 0},
    {CtrlKind::Edit, IDC_BYTE2, "", 104, 2, 14, 12, kByteEdit, nullptr, 0},
    {CtrlKind::Edit, IDC_BYTE3, "", 120, 2, 14, 12, kByteEdit, nullptr, 0},
    {CtrlKind::PushButton, IDOK, "OK", 136, 2, 30, 12, CS_TABSTOP | BS_DEFPUSHBUTTON, nullptr, 0},
    {CtrlKind::PushButton, IDCANCEL, "Cancel", 168, 2, 30, 12, CS_TABSTOP, nullptr, 0},
    // Says why OK is refused while a byte field holds no byte.
    {CtrlKind::Label, IDC_PATCH_NOTE, "", 2, 16, 196, 10, 0, nullptr, 0},
};

// Without DS_RESIZABLE the two least sizes at the end have no meaning and stay 0. The 0 after the
// style means no menu.
const DialogTemplate kPatchDialog = {
    IDD_PATCH_DIALOG,
    "Make changes",
    "Courier",
    10,
    200,
    28,
    DS_MODALFRAME | DS_SYSMENU,
    0,
    kPatchControls,
    int(sizeof kPatchControls / sizeof kPatchControls[0]),
    0,
    0,
};

// The view leaves a margin of 2 units on each side of the 256 x 386 client area, so the sizes here
// and in kRawTextDialog have to change together.
const ControlTemplate kRawTextControls[] = {
    {CtrlKind::LineView, IDC_RAW_TEXT, "", 2, 2, 252, 382,
     CS_TABSTOP | CS_BORDER | CS_VSCROLL | ES_WANTRETURN | ES_NOHIDESEL, nullptr, 0},
};

const DialogTemplate kRawTextDialog = {
    IDD_RAWTEXT_DIALOG,
    "Raw Text",
    "Courier",
    10,
    256,
    386,
    DS_MODALFRAME | DS_SYSMENU,
    0,
    kRawTextControls,
    int(sizeof kRawTextControls / sizeof kRawTextControls[0]),
    0,
    0,
};

// The ROM's facts as lines to read and copy, built as "Raw Text" is.
const ControlTemplate kRomInfoControls[] = {
    {CtrlKind::LineView, IDC_RAW_TEXT, "", 2, 2, 252, 256,
     CS_TABSTOP | CS_BORDER | CS_VSCROLL | ES_WANTRETURN | ES_NOHIDESEL, nullptr, 0},
};

const DialogTemplate kRomInfoDialog = {
    IDD_ROMINFO_DIALOG,
    "ROM Information",
    "Courier",
    10,
    256,
    260,
    DS_MODALFRAME | DS_SYSMENU,
    0,
    kRomInfoControls,
    int(sizeof kRomInfoControls / sizeof kRomInfoControls[0]),
    0,
    0,
};

// The name, version and licence are joined to the text around them at compile time, so those
// macros must be string literals. The icon's id is written inside a string, where the compiler
// can't check it: if the icon's number changes, this text must follow. The label with a line break
// is 20 units high, room for two lines of 10.
const ControlTemplate kAboutControls[] = {
    // 24 pixels: from the 32 and 48 pixel pictures at scales 1, 1.5 and 2.
    {CtrlKind::Icon, -1, "#128", 10, 6, 12, 15, 0, nullptr, 0},
    {CtrlKind::Label, -1, ZOVA_NAME " " ZOVA_VERSION, 38, 6, 186, 10, 0, nullptr, 0},
    {CtrlKind::Label, -1, "Disassembles and patches 65816 machine\ncode in SNES ROM images.", 38,
     20, 186, 20, 0, nullptr, 0},
    {CtrlKind::Label, -1, "License: " ZOVA_LICENSE " (see LICENSE)", 38, 44, 186, 10, 0, nullptr,
     0},
    {CtrlKind::PushButton, IDOK, "OK", 174, 60, 50, 14, CS_TABSTOP | BS_DEFPUSHBUTTON, nullptr, 0},
};

// The OK button ends at 174 + 50 = 224 and 60 + 14 = 74, which leaves 6 units to the right and
// lower edges.
const DialogTemplate kAboutDialog = {
    IDD_ABOUTBOX,
    "About ZOVA",
    "Courier",
    10,
    230,
    80,
    DS_MODALFRAME | DS_SYSMENU,
    0,
    kAboutControls,
    int(sizeof kAboutControls / sizeof kAboutControls[0]),
    0,
    0,
};

struct Registration {
    Registration() {
        AfxRegisterDialog(&kMainDialog);
        AfxRegisterDialog(&kPatchDialog);
        AfxRegisterDialog(&kRawTextDialog);
        AfxRegisterDialog(&kRomInfoDialog);
        AfxRegisterDialog(&kAboutDialog);
        AfxRegisterMenu(&kMainMenu);
        AfxRegisterAccelerators(&kMainAccelerators);
        // The window's icon in the sizes that screens at scale 1, 1.5, 2
        // and 3 ask for, so that it is never drawn from a smaller picture.
        AfxRegisterIcon(IDI_WINDOW_ICON, ":/zova/zova16.png");
        AfxRegisterIcon(IDI_WINDOW_ICON, ":/zova/zova32.png");
        AfxRegisterIcon(IDI_WINDOW_ICON, ":/zova/zova48.png");
        AfxRegisterIcon(IDR_MAINFRAME, ":/zova/zova48.png");
        AfxRegisterIcon(IDR_MAINFRAME, ":/zova/zova32.png");
    }
};
// Nothing refers to this object by name; it exists for its constructor. The object file must
// therefore be linked in directly, because a linker may leave it out of a static library and no
// resource would then be registered.
const Registration kRegistration;

} // namespace
