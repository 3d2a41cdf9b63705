// What a disassembly run needs of the window that shows it. The run reaches
// its settings and controls only through these operations; each is a
// synchronous call: when it returns, its effect has happened (a line handed
// to AddString is in the listing). The desktop window, the command-line
// front end and the tests each provide their own implementations.
#pragma once

#include "CString.h"

#include <cstdint>

class RunListBox {
public:
    virtual ~RunListBox() = default;
    virtual int GetCurSel() = 0;   // selected line, or -1
    virtual int GetTopIndex() = 0; // first visible line
    virtual void ResetContent() = 0;
    // Appends one line (bytes as they stand, 0xA0 included) at the end.
    // `offset` is the file offset of the line's instruction (for a separator
    // line, that of the instruction before it). The text alone cannot always
    // give it back: six digits do not hold every offset in every notation,
    // and the notation may change after the line was written.
    virtual void AddString(const char* text, int length, uint32_t offset) = 0;
    virtual void SetTopIndex(int index) = 0;
    virtual void SetCurSel(int index) = 0;
};

class RunComboBox {
public:
    virtual ~RunComboBox() = default;
    virtual int GetCurSel() = 0; // selected item, or -1
};

class RunProgressBar {
public:
    virtual ~RunProgressBar() = default;
    virtual void SetPos(int position) = 0; // 0 to 100
};

class RunTextControl {
public:
    virtual ~RunTextControl() = default;
    virtual void SetWindowText(const char* text) = 0;
};

class RunIntSetting {
public:
    virtual ~RunIntSetting() = default;
    virtual int Get() = 0;
};

class RunTextSetting {
public:
    virtual ~RunTextSetting() = default;
    virtual CString Get() = 0;
};

// The eleven bindings through which a run reads its settings and reaches the
// window, in their fixed order. `listing` and `listingState` are the same
// list in the window.
struct RunBindings {
    RunListBox* listing = nullptr;
    RunProgressBar* progress = nullptr;
    RunComboBox* offsetModeCombo = nullptr;
    RunComboBox* rangeModeCombo = nullptr;
    RunListBox* listingState = nullptr;
    RunIntSetting* accIs8Bit = nullptr;
    RunIntSetting* indexIs8Bit = nullptr;
    RunTextSetting* endText = nullptr;
    RunTextSetting* startText = nullptr;
    RunTextControl* timeEdit = nullptr;
    RunTextControl* startButton = nullptr;
};
