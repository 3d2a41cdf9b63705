// Basic types, constants and structures of the dialog framework, with the
// numeric values the program's code and resources are written against.
#pragma once

#include <cstdint>

// Forward declarations are enough here, since the handle types below are plain pointers; code that
// follows such a pointer has to include the Qt header itself.
class QWidget;
class QPainter;
class QIcon;
class QEvent;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define afx_msg

using BOOL = int;
using UINT = unsigned;
using DWORD = uint32_t;
using BYTE = uint8_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using COLORREF = uint32_t; // 0x00BBGGRR
using LPCTSTR = const char*;
using HWND = QWidget*;
using HDC = QPainter*;
using HICON = const QIcon*;

// Each component is cut to its low eight bits, so 256 counts as 0. RGB(255, 128, 0) gives
// 0x000080FF, with red in the lowest byte.
constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(uint8_t(r)) | (COLORREF(uint8_t(g)) << 8) | (COLORREF(uint8_t(b)) << 16);
}
constexpr int GetRValue(COLORREF c) {
    return int(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return int((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return int((c >> 16) & 0xFF);
}

// right and bottom lie one past the last pixel, which makes a width a plain subtraction: left 10
// and right 30 span 20 pixels.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Lets a CRect go straight into a call that takes an LPRECT. The pointer is to the object
    // itself, so what the callee writes lands here, and it must not outlive the object.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// A keyboard message as the dialog's pre-translation sees it. `event` is the
// underlying toolkit event.
struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Borrowed from Qt, and valid only while the message is being handled.
    QEvent* event = nullptr;
};

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT ID_FILE_SAVE = 0xE103; // 57603

// Message numbers.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
// This is WM_COMMAND plus 0x2000, which keeps the two apart in a table searched by message number.
constexpr UINT WM_REFLECT_COMMAND = 0x2111; // a control's own notification, reflected to it

// Virtual key codes.
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;

// Notification codes.
constexpr UINT BN_CLICKED = 0;
// The list and combo codes share the value 1, and BN_CLICKED is 0 like the code a menu command
// carries, so a code has a meaning only together with the id of its sender.
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_CHANGE = 0x0300;

constexpr int LB_ERR = -1;
constexpr int CB_ERR = -1;

// Owner drawing.
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODA_SELECT = 0x2;
constexpr UINT ODA_FOCUS = 0x4;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0; // UINT(-1) for an empty list that is being given the focus
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    uintptr_t itemData = 0;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// Text drawing.
constexpr UINT DT_LEFT = 0x0000;
// DT_LEFT and DT_TOP are 0: they hold when no other flag is given and cannot be tested for with &.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOPREFIX = 0x0800;

// File dialog flags.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
constexpr DWORD OFN_HIDEREADONLY = 0x0004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
