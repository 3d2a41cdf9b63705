// Resources as tables in code: dialog templates with their controls, menus
// and icons, registered by id and looked up when a dialog is created.
#pragma once

#include "AfxTypes.h"

#include <vector>

enum class CtrlKind : uint8_t {
    Label,      // static text
    Edit,       // edit control
    ComboBox,   // drop-down list
    GroupBox,   // group frame with a caption
    CheckBox,   // automatic check box
    PushButton, // push button
    Progress,   // progress bar
    ListBox,    // list box
    LineView,   // read-only view of many text lines, drawn as they come into sight
    Icon,       // an icon, its resource id written "#128" as the text
};

// Control styles (one set of bits; each kind reads its own).
enum CtrlStyle : uint32_t {
    CS_TABSTOP = 1u << 0,
    CS_BORDER = 1u << 1,
    CS_VSCROLL = 1u << 2,
    ES_READONLY = 1u << 4,
    ES_RIGHT = 1u << 5,
    ES_NUMBER = 1u << 6,
    ES_AUTOHSCROLL = 1u << 7,
    ES_UPPERCASE = 1u << 8,
    ES_MULTILINE = 1u << 9,
    ES_WANTRETURN = 1u << 10,
    ES_AUTOVSCROLL = 1u << 11,
    ES_NOHIDESEL = 1u << 12,
    BS_LEFTTEXT = 1u << 13,
    BS_MULTILINE = 1u << 14,
    BS_DEFPUSHBUTTON = 1u << 15,
    SS_CENTERIMAGE = 1u << 16, // label text centred vertically
    LBS_OWNERDRAWFIXED = 1u << 17,
    LBS_HASSTRINGS = 1u << 18,
    LBS_NOTIFY = 1u << 19,
    LBS_NOINTEGRALHEIGHT = 1u << 20,
    LBS_DISABLENOSCROLL = 1u << 21,
    PBS_SMOOTH = 1u << 22,
    CBS_DROPDOWNLIST = 1u << 23,
    CBS_NOINTEGRALHEIGHT = 1u << 24,
    // In a resizable dialog: the control takes what the window gains in
    // width, or in height, over the template's size.
    CS_SIZE_WITH_WIDTH = 1u << 25,
    CS_SIZE_WITH_HEIGHT = 1u << 26,
    // ... or moves right by what the window gains in width.
    CS_MOVE_WITH_WIDTH = 1u << 27,
    // A read-only edit that shows the program's messages: UTF-8 text, shown
    // from its start, the whole text also as its tooltip.
    ES_MESSAGE = 1u << 28,
};

struct ControlTemplate {
    CtrlKind kind;
    int id; // -1 for controls the program never addresses
    const char* text;
    short x, y, cx, cy; // dialog units
    uint32_t style;
    const char* const* items; // initial items of a combo box
    int itemCount;
};

enum DialogStyle : uint32_t {
    DS_MODALFRAME = 1u << 0,
    DS_SYSMENU = 1u << 1,
    DS_MINIMIZEBOX = 1u << 2,
    DS_APPWINDOW = 1u << 3, // a top-level window with its own task-bar entry
    DS_RESIZABLE = 1u << 4, // a sizing frame and a maximise box, down to minCx x minCy
};

struct DialogTemplate {
    UINT id;
    const char* caption;
    const char* fontName;
    int pointSize;
    short cx, cy; // client size in dialog units
    uint32_t style;
    UINT menuId; // 0 for none
    const ControlTemplate* controls;
    int controlCount;
    short minCx, minCy; // the smallest client size of a DS_RESIZABLE dialog
};

// A menu as a flat list: `depth` 0 items form the bar, an item with `popup`
// set opens the items of depth + 1 that follow it; a null text is a separator.
struct MenuItemTemplate {
    int depth;
    const char* text;
    UINT id;
    bool popup;
};

struct MenuTemplate {
    UINT id;
    const MenuItemTemplate* items;
    int itemCount;
};

// Keyboard shortcuts of a window's menu commands (an accelerator table),
// registered under the id of the menu whose commands they run. `keys` is
// written as in "Ctrl+O"; the menu shows it beside the command's text.
struct AcceleratorTemplate {
    UINT id; // the command
    const char* keys;
};

struct AcceleratorTableTemplate {
    UINT menuId;
    const AcceleratorTemplate* items;
    int itemCount;
};

void AfxRegisterDialog(const DialogTemplate* dialog);
void AfxRegisterMenu(const MenuTemplate* menu);
void AfxRegisterAccelerators(const AcceleratorTableTemplate* table);
// Adds one picture, of one size, to the icon `id`; `path` names an image
// file or a Qt resource (":/..."). An icon shown at several screen scales
// needs a picture of each size that they ask for.
void AfxRegisterIcon(UINT id, const char* path);

const DialogTemplate* AfxFindDialog(UINT id);
const MenuTemplate* AfxFindMenu(UINT id);
// The keys of the command `id` in the menu `menuId`'s table, or nullptr.
const char* AfxFindAcceleratorKeys(UINT menuId, UINT id);
// The pictures of the icon `id`, in the order registered.
std::vector<const char*> AfxFindIconPaths(UINT id);
