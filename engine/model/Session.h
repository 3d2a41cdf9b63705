// One ROM being worked on: its bytes, its map, the project of what the
// user found out about it, and the trace made from them, with the labels
// and comments every traced view shows. The layer between the front ends
// (zova-dis --trace, the window's traced listing) and the engine; no Qt.
//
// Use:
//   Session s(tables);                       // tables loaded (DecoderTables::Load)
//   s.OpenRom(std::move(fileBytes), &error); // copier header by size, map from the header
//   s.OpenProject(ProjectPathFor(romPath), false);   // or NewProject(); OTHER_ROM: ask, then true
//   s.Retrace();                             // the first trace; from then on every edit
//                                            // re-traces (or re-labels) itself
//   s.Result(), s.Labels(), s.Comments(), s.WriteInput(span, notation) for the writers
//   s.RenameLabel(offset, "Init", &error); s.Undo(); s.Redo(); s.Dirty()
//   s.SaveProject(path, false)               // refuses to write over what it cannot read
//
// Every place is an image offset (behind any copier header). Every
// reference a Session hands out (Result, Labels, Comments, GetProject,
// ReferencesTo, Rows, RowInput) stays valid until the next call that changes the session
// (an edit, Undo, Redo, Retrace, OpenRom, OpenProject, NewProject, or SetLog).
// Not thread-safe: one thread at a time.
#pragma once

#include "Decoder.h"
#include "Project.h"
#include "Trace.h"
#include "TraceOutput.h"
#include "TraceRows.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Session {
public:
    // `tables` (loaded) must outlive the session.
    explicit Session(const DecoderTables& tables);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- The ROM ----------------------------------------------------------

    // Takes the whole file's bytes (a copier header by the size, as the
    // linear listing has it), and a new project for it under the map its
    // header names (LoROM when it has none). False, with `error`, for a file
    // that holds no byte behind its copier header. Does not trace yet.
    bool OpenRom(std::vector<uint8_t> file, std::string* error);
    // The bytes changed in memory (a patch), same size: re-traces. The
    // project keeps its identity until it is saved.
    void ReplaceRomBytes(std::vector<uint8_t> file);
    const std::vector<uint8_t>& File() const { return m_file; }
    const RomBytes& Rom() const { return m_rom; }
    uint32_t ImageSize() const { return uint32_t(m_rom.End()); }
    // The map in use (the project's).
    RomMap Map() const { return m_project.map; }
    // Whether the ROM's internal header under Map() is valid (its vectors
    // are then traced).
    bool HeaderValid() const;
    // No valid header, but the vectors of Map() look like a program's (RESET
    // names code that starts as programs do): the trace starts from them.
    bool VectorsGuessed() const;
    // The map the header names (LoROM when there is none).
    RomMap HeaderMap() const { return m_headerMap; }

    // ---- The project ------------------------------------------------------

    // Reads the project file at `path` for this ROM. On success the
    // project is in use, clean, with nothing to undo, and not traced yet
    // (Retrace). On a
    // problem nothing changes and the problem is given: for OTHER_ROM the
    // caller may ask the user and call again with `acceptOtherRom` (facts
    // beyond this ROM's end are then dropped, each named in Notes()). A file
    // that does not read stays as it is: SaveProject refuses to write over
    // it unless forced.
    ProjectProblem OpenProject(const std::string& path, bool acceptOtherRom);
    // Takes `project` as read elsewhere (its ROM already checked).
    void UseProject(Project project, const std::string& path);
    // A project of nothing for this ROM, under `map`.
    void NewProject(RomMap map);
    const Project& GetProject() const { return m_project; }
    // The file the project was read from or last saved to; empty if none.
    const std::string& ProjectPath() const { return m_projectPath; }
    // Writes the project to `path` with the ROM's identity as it is now.
    // Refuses (the problem says why, nothing is written) where the file
    // there exists and cannot be read as a project (CheckProjectTarget),
    // unless `force`. On success the session is
    // clean and `path` becomes ProjectPath(). A write failure gives FILE.
    ProjectProblem SaveProject(const std::string& path, bool force);
    // The project as SaveProject writes it: with the ROM's identity as it is
    // now. For a front end that writes the file its own way; ProjectSaved
    // then tells the session.
    Project ProjectToSave() const;
    void ProjectSaved(const std::string& path);
    // Unsaved changes: an edit (or an undo of a saved one) since the last
    // save or open.
    bool Dirty() const { return m_undo.size() != m_savedDepth || m_savedLost; }

    // ---- Inputs of this run that are not kept in the project ----------------

    // Code/data log flags per image byte (ReadCdl), or empty.
    void SetLog(std::vector<uint8_t> flags);

    // ---- The trace --------------------------------------------------------

    // Traces the ROM from the project's facts and the inputs above, then
    // builds the labels. Once it has run, the edits, Undo, Redo and
    // ReplaceRomBytes re-trace (or only re-label) themselves; before it (just
    // after OpenRom, OpenProject, NewProject) they only change the project,
    // so a front end can set everything up and trace once.
    void Retrace();
    const TraceOptions& Options() const { return m_options; }
    const TraceResult& Result() const { return m_result; }
    // Counts the traces made (and dropped): rows built from trace N stay
    // those of the trace while TraceCount() is N, whatever the labels and
    // comments do.
    uint64_t TraceCount() const { return m_traceCount; }
    // User names first (the project's), then vectors and targets by address.
    const TraceLabels& Labels() const { return m_labels; }
    // The project's comments (sorted by offset), as the writers take them.
    const std::vector<ProjectComment>& Comments() const { return m_project.comments; }
    // What an accepted project for another ROM dropped (kept until the next
    // open), then what the last Retrace found: entries it could not take,
    // labels it had to rename ("label renamed, its name being taken: old ->
    // new").
    const std::vector<std::string>& Notes() const { return m_notes; }
    // The writers' input for `span` in `notation` (OffsetMode).
    TraceWriteInput WriteInput(TraceSpan span, unsigned notation) const;
    // The whole file, copier header included (what ca65 source covers).
    TraceSpan WholeFile() const { return {-m_rom.base, int64_t(ImageSize())}; }

    // ---- The rows of the traced listing ----------------------------------------

    // The rows of the whole file (WholeFile(): copier header included) in
    // file order: labels, comments, cross-references, instructions, data,
    // each a small struct rendered to text on demand. Built on the first
    // call after a change of what they show (a trace, a rename, a comment),
    // so a front end that only writes files never builds them.
    const TraceRows& Rows() const;
    // How rendered rows write addresses (OffsetMode; OFFSET_HEX at first).
    void SetRowNotation(unsigned notation);
    // The input the rows were built from and are rendered with.
    const TraceWriteInput& RowInput() const;
    // The content row that covers `offset` (< 0: the copier header), the
    // first of the rows that introduce it (where a view scrolls to), and
    // the image offset of a row.
    size_t RowOf(int64_t offset) const { return Rows().RowOf(offset); }
    size_t FirstRowOf(int64_t offset) const { return Rows().FirstRowOf(offset); }
    int64_t OffsetOfRow(size_t row) const { return Rows().OffsetOf(row); }
    // One row's text in the text style: its lines, each ending in '\n'.
    std::string RowText(size_t row) const;

    // ---- Lookups ------------------------------------------------------------

    // The name shown at `offset` (a user's or a made one), or null.
    const std::string* LabelAt(uint32_t offset) const { return m_labels.Find(offset); }
    // The user's own name at `offset` (from the project), or null.
    const std::string* UserLabelAt(uint32_t offset) const;
    // The offset a label names (any label shown, hashed); false if none.
    bool FindLabel(std::string_view name, uint32_t* offset) const;
    // Up to `limit` label names starting with `prefix`, sorted (completion).
    std::vector<std::string> LabelsStartingWith(std::string_view prefix, size_t limit) const;
    const std::string* CommentAt(uint32_t offset) const;
    // What calls, jumps or branches to `offset`, reads or writes it, or
    // names it from a table (TraceResult::refs with that `to`), in order of
    // `from`.
    std::span<const TraceRef> ReferencesTo(uint32_t offset) const;
    // The mark holding `offset`, or null.
    const ProjectMark* MarkAt(uint32_t offset) const;

    // ---- Edits of the project, each one step of undo --------------------------

    // Each gives false (with `error` where there is one) and changes nothing
    // when refused or when it would change nothing.
    // The user's name at `offset`; an empty name takes it away. Refused
    // outside the ROM, for a name ca65 does not accept, and for one that
    // another offset's user label already has.
    bool RenameLabel(uint32_t offset, const std::string& name, std::string* error);
    // A comment at `offset` (several lines allowed); empty text clears it.
    bool SetComment(uint32_t offset, const std::string& text, std::string* error);
    // Marks [mark.start, mark.end): the parts of older marks it covers go.
    bool AddMark(const ProjectMark& mark, std::string* error);
    // Takes away the mark holding `offset`.
    bool RemoveMark(uint32_t offset, std::string* error);
    // Widths at an instruction start that win over the trace's; both -1 clears.
    bool SetWidthOverride(uint32_t offset, TraceWidths widths, std::string* error);
    // An entry point with its widths (-1 where not known), entered by the
    // bus address `bus` (a mirror of the offset; the map's own address when
    // NO_BUS), which sets the program bank; RemoveEntry drops it.
    static constexpr uint32_t NO_BUS = 0xFFFFFFFFu;
    bool AddEntry(uint32_t offset, TraceWidths widths, std::string* error, uint32_t bus = NO_BUS);
    bool RemoveEntry(uint32_t offset, std::string* error);
    // The map (facts stay on their bytes; the file then names them under
    // the new map), the default widths, whether jump tables are followed
    // and whether the vectors are traced.
    bool SetTraceSettings(RomMap map, TraceWidths defaults, bool followJumpTables, bool useVectors,
                          std::string* error);
    // Names from a symbol file (or another source) as one step: those at
    // offsets the user has not named, with names not taken; the others are
    // left out, each said in `skipped`. False when none was taken.
    bool ImportLabels(const std::vector<TraceLabel>& labels, std::vector<std::string>* skipped);

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // What the next Undo / Redo does ("Rename label"), empty if nothing.
    std::string UndoText() const;
    std::string RedoText() const;
    bool Undo();
    bool Redo();

private:
    // What one change puts at (or takes from) one key of a collection.
    struct Item {
        bool present = false;
        std::string text;   // label name, comment
        TraceWidths widths; // entry, width override
        uint32_t bus = 0;   // entry: the bus address it is entered by
        ProjectMark mark;
    };
    struct Settings {
        RomMap map = ROM_MAP_LOROM;
        TraceWidths defaults;
        bool followJumpTables = true;
        bool useVectors = true;
    };
    // One change of the project: `before` and `after` at `key` (an offset;
    // a mark's start), or the settings.
    struct Change {
        enum What : uint8_t { LABEL, COMMENT, ENTRY, WIDTHS, MARK, SETTINGS };
        What what = LABEL;
        uint32_t key = 0;
        Item before, after;
        Settings settingsBefore, settingsAfter;
    };
    // One step of undo: its changes, applied in order (undone in reverse).
    struct Command {
        std::string text;
        std::vector<Change> changes;
    };

    enum Refresh : uint8_t { REFRESH_NONE, REFRESH_ROWS, REFRESH_LABELS, REFRESH_TRACE };
    bool Run(Command command);
    // Undo or Redo: the last command of `from` applied (backward or forward)
    // and moved to `to`.
    bool Step(std::vector<Command>& from, std::vector<Command>& to, bool forward);
    Refresh Apply(const Command& command, bool forward);
    Settings CurrentSettings() const;
    Change Keyed(Change::What what, uint32_t key, Item after) const;
    void Refreshed(Refresh level);
    void BuildLabels();
    void Relabel();
    void RowsChanged();
    void ProjectChanged(const std::string& path);
    void ReadHeader();

    const DecoderTables& m_tables;
    std::vector<uint8_t> m_file;
    RomBytes m_rom;
    RomMap m_headerMap = ROM_MAP_LOROM;
    bool m_headerValid = false;
    uint64_t m_traceCount = 0;
    bool m_traced = false; // Retrace ran since the ROM or project was opened
    Project m_project;
    std::string m_projectPath;
    std::vector<uint8_t> m_log;
    TraceOptions m_options;
    TraceResult m_result;
    TraceLabels m_labels;
    std::vector<std::string> m_notes;
    std::vector<std::string> m_openNotes; // what opening the project dropped
    // The rows, their input and a renderer, made on first use after a change.
    mutable TraceRows m_rows;
    mutable TraceWriteInput m_rowInput;
    mutable std::unique_ptr<TraceRowRenderer> m_renderer;
    mutable bool m_rowsReady = false;
    unsigned m_rowNotation = OFFSET_HEX;
    // Name -> offset over m_labels, made on the first FindLabel after a change.
    mutable std::unordered_map<std::string_view, uint32_t> m_byName;
    mutable bool m_byNameReady = false;
    std::vector<Command> m_undo, m_redo;
    size_t m_savedDepth = 0;
    bool m_savedLost = false; // the saved state was undone past and then left by a new edit
};
