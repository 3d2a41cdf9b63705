// What a disassembly run needs of the window that shows it. The run reaches
// its settings and controls only through these operations; each is a
// synchronous call: when it returns, its effect has happened (a line handed
// to AddString is in the listing). The desktop window, the command-line
// front end and the tests each provide their own implementations.
#pragma once

#include "CString.h"
#include "LineStore.h"

#include <cstdint>
#include <memory>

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

    // A listing that keeps what makes each line rather than its text
    // (ListingRows.h) says so here. The run then hands it, once it is
    // cleared, the renderer that writes the lines, and adds each instruction
    // line as its code (with the line's offset as the code's key) instead of
    // its text; separator lines still come through AddString.
    virtual bool KeepsCodes() { return false; }
    virtual void SetRenderer(std::shared_ptr<const LineRenderer>) {}
    virtual void AddCode(const LineCode&) {}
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
// window, in their fixed order, and the message line in which a refused run
// says why (when the view has one). `listing` and `listingState` are the
// same list in the window.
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
    RunTextControl* messageLine = nullptr;

    // The bindings of a view: `listingState` is `listing` unless given.
    static RunBindings Of(RunListBox& listing, RunProgressBar& progress,
                          RunComboBox& offsetModeCombo, RunComboBox& rangeModeCombo,
                          RunIntSetting& accIs8Bit, RunIntSetting& indexIs8Bit,
                          RunTextSetting& endText, RunTextSetting& startText,
                          RunTextControl& timeEdit, RunTextControl& startButton,
                          RunTextControl* messageLine = nullptr,
                          RunListBox* listingState = nullptr) {
        RunBindings b;
        b.listing = &listing;
        b.progress = &progress;
        b.offsetModeCombo = &offsetModeCombo;
        b.rangeModeCombo = &rangeModeCombo;
        b.listingState = listingState ? listingState : &listing;
        b.accIs8Bit = &accIs8Bit;
        b.indexIs8Bit = &indexIs8Bit;
        b.endText = &endText;
        b.startText = &startText;
        b.timeEdit = &timeEdit;
        b.startButton = &startButton;
        b.messageLine = messageLine;
        return b;
    }
};
