// The traced listing as the window's code reaches it, free of the toolkit:
// its menus as a table of commands, the view placed over the listing's
// place in the main window, and the prompts its commands ask with.
#pragma once

#include "RowSource.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialog;

// One menu command. Commands of one `menu` form one menu of the bar (an
// existing one of that title is added to, before its item `before` when
// given); an empty `text` is a separator.
struct ViewCommand {
    std::string menu;   // "&View"
    std::string text;   // "&Traced Listing"
    std::string keys;   // "Ctrl+2"; several as "G|Ctrl+G"; shown in the menu
    bool inView = true; // the keys act while the traced view has the focus (else the whole window)
    int radioGroup = 0; // commands of one group > 0 are checked one at a time
    std::string before; // the text of the existing item to stand before
    std::function<void()> run;
    std::function<bool()> enabled; // null: always
    std::function<bool()> checked; // null: not a checkable command
};

// What the traced view tells the window's code.
struct TracedViewEvents {
    std::function<void(int row)> activate; // Enter or a double click on a row
    std::function<void()> back;            // the mouse's back button
    std::function<void()> forward;         // the mouse's forward button
};

class TracedViewPort {
public:
    virtual ~TracedViewPort() = default;
    // The traced view in the listing's place (true) or the linear listing (false).
    virtual void ShowTraced(bool traced) = 0;
    virtual bool TracedShown() const = 0;
    // New rows; the selection and the top row keep their numbers, clamped.
    virtual void SetRows(std::shared_ptr<const RowSource> rows) = 0;
    virtual const RowSource* Rows() const = 0;
    virtual int CurrentRow() const = 0; // -1 for none
    // The selected rows, first to last (both -1 for none).
    virtual void Selection(int* first, int* last) const = 0;
    // Selects `row` alone and brings it into sight: where it is out of
    // sight, a few rows below the top.
    virtual void GoToRow(int row) = 0;
    virtual int TopRow() const = 0;
    virtual void SetTopRow(int row) = 0;
    virtual void Focus() = 0;
    // The menus' enabled and checked states again.
    virtual void UpdateCommands() = 0;
};

// Places the traced view over the place of the listing control `listingId`
// of `dialog` (created and shown), hidden until ShowTraced, and adds the
// commands to the dialog's menu bar.
std::unique_ptr<TracedViewPort> InstallTracedView(CDialog& dialog, int listingId,
                                                  std::vector<ViewCommand> commands,
                                                  TracedViewEvents events);

// Prompts, modal over the active window; each gives false when cancelled.
// One line, its text given and taken in `text`; `completions` (may be null)
// are offered as the user types (labels' names).
bool PromptLine(const std::string& title, const std::string& label, std::string* text,
                const std::vector<std::string>* completions = nullptr);
// Several lines ('\n' between them).
bool PromptLines(const std::string& title, const std::string& label, std::string* text);
// One of `items`; gives its index, or -1 when cancelled or empty.
int PromptChoice(const std::string& title, const std::string& label,
                 const std::vector<std::string>& items);
// The M and X widths: 1 = 8 bits, 0 = 16 bits, taken and given.
bool PromptWidths(const std::string& title, int* m, int* x);
