// The main window's traced listing, free of the toolkit: the session of the
// loaded ROM (its project beside it, its trace and rows), the view of its
// rows in the listing's place, the View, Go and Edit menus, the moves
// around the rows (go to, follow, back and forward, find, references) and
// the notes a user keeps (names, comments, marks, widths) with undo.
#pragma once

#include "TracedNavigation.h"
#include "TracedViewPort.h"

#include <functional>
#include <memory>
#include <string>

class CDialog;
class DecoderTables;
class Session;

class TracedListing {
public:
    // `tell` shows a result in the window's message line, `fail` a failure;
    // `changed` is called when the project's unsaved state may have
    // changed (the title).
    TracedListing(CDialog& window, std::function<void(const std::string&)> tell,
                  std::function<void(const std::string&)> fail, std::function<void()> changed);
    ~TracedListing();

    // The view over the listing control `listingId` and the menus; once
    // the window is created.
    void Install(int listingId);
    // After every Load: a new session for the ROM in g_romImage and its
    // project file, read now; traced when the traced view is shown.
    void RomLoaded();
    // The image's bytes were patched: traced again, the place kept.
    void RomChanged();
    // The notation changed: the rows are drawn in the new one.
    void NotationChanged();

    bool TracedShown() const;
    void ShowTraced(bool traced);
    // The project holds changes not saved.
    bool Dirty() const;
    // Writes the project file beside the ROM; false, with the message line
    // saying why and the window's state kept, when it could not.
    bool SaveProject();
    // Save As wrote the ROM under a new name: the project, where it holds
    // anything (changes, or a file of its own), is written beside it and
    // is that file's from now on.
    void RomSavedAs();
    // The project file of the loaded ROM (empty when none is loaded).
    std::string ProjectPath() const;
    // Save Text in this view: the traced text, or ca65 source with its ld65
    // configuration beside it (same name, ".cfg"). False with `error`.
    bool WriteText(const std::string& path, bool ca65, bool append, std::string* error);

    // The commands, as the menus and keys run them.
    void GoTo();
    void Follow();
    void Back();
    void Forward();
    void Find();
    void FindAgain(bool forward);
    void FindBytes();
    void References();
    void Rename();
    void Comment();
    void Mark(int kind); // a ProjectMark::Kind
    void SetWidths();
    void Undo();
    void Redo();
    void ImportLabels();
    void ExportLabels();
    void ImportLog();
    void ExportLog();
    // A patch of the instruction at `row` through the patch dialog.
    void PatchRow(int row);

    // What the commands do with the user's answers (the tests and
    // benchmarks call them without the prompts).
    bool GoToText(const std::string& text, std::string* error);
    bool FollowSelected(std::string* error);
    bool RenameAt(uint32_t offset, const std::string& name, std::string* error);
    bool CommentAt(uint32_t offset, const std::string& text, std::string* error);
    bool MarkRows(int first, int last, int kind, int m, int x, std::string* error);
    // The places that call, jump to, branch to, read or write `offset`, or
    // name it from a table: image offsets, in file order.
    std::vector<uint32_t> ReferencesTo(uint32_t offset) const;
    // The offset of the current row (0 when none).
    uint32_t CurrentOffset() const;

    // Called once a patch from the traced view is in the image.
    std::function<void()> onPatched;

    Session* GetSession() const { return m_session.get(); }
    TracedViewPort* Port() const { return m_port.get(); }

private:
    std::vector<ViewCommand> Commands();
    // Traces where the session waits for it (the first showing).
    void EnsureTraced();
    // New rows from the session, the current row and the top row kept on
    // their offsets.
    void Refresh();
    // Leaves the current place for `offset` (history kept).
    void Visit(uint32_t offset);
    void Select(uint32_t offset);
    bool Edited(bool done, const std::string& error);
    bool Usable() const;

    CDialog& m_window;
    std::function<void(const std::string&)> m_tell;
    std::function<void(const std::string&)> m_fail;
    std::function<void()> m_changed;
    std::unique_ptr<DecoderTables> m_tables;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<TracedViewPort> m_port;
    std::string m_romPath;
    bool m_traced = false; // the session's trace is current
    PlaceHistory m_history;
    std::string m_findText;
    std::vector<uint8_t> m_findBytes;
    bool m_lastFindBytes = false;
};
