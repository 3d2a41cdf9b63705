/*
 * Holds one open ROM with its project and keeps the trace, labels and rows derived from them in
 * step with the user's edits. An edit method checks its input, describes the edit as a Command of
 * before and after values, and hands it to Run, which applies it, pushes it on the undo stack and
 * refreshes what the edit touched. Undo and Redo replay the same commands through Step. A project
 * starts untraced: edits change the project alone until Retrace has run once. After that a refresh
 * redoes the trace, the labels or just the rows. Rows, renderer and name index are built on
 * demand.
 */
#include "Session.h"

#include "FormatTables.h"
#include "RomHeader.h"
#include "trace/Report.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

// Marks sort by their start. Overload resolution prefers this exact match to the template below,
// so PutKeyed and Keyed can treat marks like the collections that are sorted by offset.
uint32_t KeyOf(const ProjectMark& mark) {
    return mark.start;
}
template <class T> uint32_t KeyOf(const T& item) {
    return item.offset;
}

bool SameWidths(TraceWidths a, TraceWidths b) {
    return a.m == b.m && a.x == b.x;
}

std::string OutsideRom(RomMap map, uint32_t offset, uint32_t size) {
    return "offset " + std::to_string(offset) + " (" + ProjectAddressText(map, offset) +
           ") lies outside the ROM (" + std::to_string(size) + " bytes)";
}

// Puts the final item of each key into the sorted vector `items`: one
// search and insert per key when few change, one merge when many do.
template <class T, class Make>
void PutKeyed(std::vector<T>& items, std::vector<std::pair<uint32_t, const void*>>& finals,
              Make make) {
    using ItemPtr = const void*;
    // Both ways below need ascending keys: the merge walks the two lists side by side. Each key
    // may occur once only, which the maps in Apply ensure.
    std::sort(finals.begin(), finals.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto less = [](const T& item, uint32_t key) { return KeyOf(item) < key; };
    // An insert or erase shifts the whole tail of the vector, which is cheap for a few keys but
    // grows with keys times items, as in a large label import. The merge moves each item once
    // instead.
    if (finals.size() <= 32) {
        for (const auto& [key, item] : finals) {
            // Searched afresh for every key, because the insert or erase of the round before may
            // have invalidated earlier iterators.
            auto at = std::lower_bound(items.begin(), items.end(), key, less);
            const bool there = at != items.end() && KeyOf(*at) == key;
            // An empty result means that the key ends up without an item: one that is there is
            // erased, and a key that was not there stays absent.
            std::optional<T> made = make(key, ItemPtr(item));
            if (made && there)
                *at = std::move(*made);
            else if (made)
                items.insert(at, std::move(*made));
            else if (there)
                items.erase(at);
        }
        return;
    }
    std::vector<T> merged;
    merged.reserve(items.size() + finals.size());
    size_t i = 0;
    // With items at 10, 20 and 30, and finals that clear 20 and set 25: key 20 first moves 10
    // across, then skips the old 20 and adds nothing; key 25 adds its item; the loop at the end
    // moves 30. The result is 10, 25, 30.
    for (const auto& [key, item] : finals) {
        while (i < items.size() && KeyOf(items[i]) < key)
            merged.push_back(std::move(items[i++]));
        // The old item goes in either case, whether a new one replaces it or the key is cleared.
        if (i < items.size() && KeyOf(items[i]) == key)
            ++i;
        if (std::optional<T> made = make(key, ItemPtr(item)))
            merged.push_back(std::move(*made));
    }
    // Items behind the last changed key.
    while (i < items.size())
        merged.push_back(std::move(items[i++]));
    items = std::move(merged);
}

} // namespace

Session::Session(const DecoderTables& tables) : m_tables(tables) {}
Session::~Session() = default;

// ---- The ROM --------------------------------------------------------------

bool Session::OpenRom(std::vector<uint8_t> file, std::string* error) {
    // Offsets are 32 bits wide throughout, so a longer file is taken only up to that limit.
    const uint32_t size = uint32_t(std::min<size_t>(file.size(), 0xFFFFFFFFu));
    const int64_t base = HeaderSizeFor(size);
    // Refused before any member changes, so a failed open leaves the previous ROM and its project
    // in use. A file that consists of nothing but its copier header counts as empty too.
    if (int64_t(size) <= base) {
        *error = "the ROM holds no byte to trace";
        return false;
    }
    // The order matters from here on: m_rom points into m_file's buffer, ReadHeader reads through
    // both, and NewProject needs the map that ReadHeader found.
    m_file = std::move(file);
    m_rom = {m_file.data(), size, base};
    ReadHeader();
    // Log flags given for the ROM before do not carry over to this one.
    m_log.clear();
    NewProject(m_headerMap);
    return true;
}

// Swaps in changed bytes of the same ROM and keeps project and undo history. Another file size is
// ignored without a message, since the offsets and the copier header size in m_rom are not worked
// out again here.
void Session::ReplaceRomBytes(std::vector<uint8_t> file) {
    if (file.size() != m_file.size())
        return;
    m_file = std::move(file);
    // The move released the old buffer, so the pointer must follow. The cached row input holds a
    // copy of m_rom with the old pointer, which is why the rows are dropped even when nothing has
    // been traced yet.
    m_rom.buffer = m_file.data();
    RowsChanged();
    ReadHeader();
    if (m_traced)
        Retrace();
}

// A valid header counts only while the project uses the map that header names. Choosing the other
// map turns this false, and Retrace then needs VectorsGuessed before it starts from the vectors.
bool Session::HeaderValid() const {
    return m_headerValid && m_headerMap == m_project.map;
}

// Whether the header is valid and the map it names; without a valid one,
// the map whose vectors look like a program's.
void Session::ReadHeader() {
    RomHeaderInfo info;
    m_headerValid =
        ReadRomHeader(m_file.data(), uint32_t(m_rom.size), uint32_t(m_rom.base), &info) &&
        info.headerValid;
    // The condition groups as (valid or score not negative), so info.map is also taken from a
    // header that is not valid but has a LoROM score of 0 or more. LoROM is the fallback.
    m_headerMap = m_headerValid || info.loRomScore >= 0 ? info.map : ROM_MAP_LOROM;
    RomMap likelier = m_headerMap;
    // The guess from the vectors may overrule the line above, but never a valid header.
    if (!m_headerValid && LikelierVectorMap(m_rom, &likelier))
        m_headerMap = likelier;
}

bool Session::VectorsGuessed() const {
    // A local copy, because the call takes a pointer to the map and this method must leave the
    // project's own map alone.
    RomMap map = m_project.map;
    return !HeaderValid() && LikelierVectorMap(m_rom, &map, true);
}

// ---- The project ----------------------------------------------------------

// A project now in use: nothing to undo, and not traced yet.
void Session::ProjectChanged(const std::string& path) {
    // The commands in both stacks hold before values of the previous project, so they must go with
    // it. An empty undo stack at saved depth 0 is the state just taken into use.
    m_projectPath = path;
    m_openNotes.clear();
    m_undo.clear();
    m_redo.clear();
    m_savedDepth = 0;
    m_savedLost = false;
    m_byNameReady = false;
    m_result = TraceResult();
    // Counted here as well as in Retrace, since the result has been replaced by an empty one.
    ++m_traceCount;
    m_labels = TraceLabels();
    m_traced = false;
    RowsChanged();
}

// Nothing of the session changes until the file has been read and accepted, so a returned problem
// leaves the current project in use. An accepted project for another ROM returns no problem; what
// it lost is told in the notes.
ProjectProblem Session::OpenProject(const std::string& path, bool acceptOtherRom) {
    Project project;
    ProjectProblem problem = ReadProjectFile(path, &project);
    if (!problem)
        problem = CheckProjectRom(project, m_rom, path);
    if (problem && !(problem.kind == ProjectProblem::OTHER_ROM && acceptOtherRom))
        return problem;
    std::vector<std::string> dropped;
    // Only an accepted OTHER_ROM can still be set here.
    if (problem) {
        // Another ROM, taken anyway: what lies beyond this one's end goes.
        const uint32_t size = ImageSize();
        auto drop = [&](auto& items, const char* what, auto keyOf) {
            std::erase_if(items, [&](const auto& item) {
                if (keyOf(item) < size)
                    return false;
                dropped.push_back(std::string(what) + " at " +
                                  ProjectAddressText(project.map, keyOf(item)) +
                                  " dropped: it lies beyond this ROM's end");
                return true;
            });
        };
        auto offset = [](const auto& item) { return item.offset; };
        drop(project.entries, "entry", offset);
        drop(project.labels, "label", offset);
        drop(project.comments, "comment", offset);
        drop(project.widthOverrides, "width override", offset);
        drop(project.marks, "mark", [](const ProjectMark& m) { return m.start; });
        // The marks left all start inside the ROM, so cutting the end never makes one empty. In a
        // ROM of 1000 bytes a mark from 900 to 1200 becomes 900 to 1000, while one from 1000 on
        // was dropped above.
        for (ProjectMark& mark : project.marks)
            mark.end = std::min(mark.end, size);
    }
    UseProject(std::move(project), path);
    // Must follow UseProject, which clears m_openNotes by way of ProjectChanged. Retrace and
    // relabelling restart m_notes from this list, so these messages stay for as long as the
    // project is open.
    m_openNotes = std::move(dropped);
    m_notes = m_openNotes;
    return {};
}

void Session::UseProject(Project project, const std::string& path) {
    m_project = std::move(project);
    ProjectChanged(path);
}

void Session::NewProject(RomMap map) {
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function that makes the project.
    m_project = ::NewProject(m_rom, map);
    ProjectChanged("");
    m_notes.clear();
}

ProjectProblem Session::SaveProject(const std::string& path, bool force) {
    // A file there that does not read as a project (the one that failed to
    // open, say) would be lost.
    if (!force)
        if (ProjectProblem problem = CheckProjectTarget(path))
            return problem;
    std::string error;
    // When the write fails, path and saved depth stay as they were, so the session does not take
    // the project for saved.
    if (!WriteProjectFile(path, ProjectToSave(), &error)) {
        ProjectProblem problem;
        problem.kind = ProjectProblem::FILE;
        problem.message = error;
        return problem;
    }
    ProjectSaved(path);
    return {};
}

Project Session::ProjectToSave() const {
    // The copy gets the identity of the ROM that is open, so a project accepted from another ROM
    // is written as belonging to this one. The session's own project takes that identity only in
    // ProjectSaved, once the write has succeeded.
    Project saved = m_project;
    saved.rom = IdentifyRom(m_rom);
    return saved;
}

void Session::ProjectSaved(const std::string& path) {
    m_project.rom = IdentifyRom(m_rom);
    m_projectPath = path;
    // The saved state is remembered as a depth of the undo stack: undoing back or redoing forward
    // to this many commands reaches it again.
    m_savedDepth = m_undo.size();
    m_savedLost = false;
}

// ---- The trace ------------------------------------------------------------

void Session::SetLog(std::vector<uint8_t> flags) {
    // Only stored: the flags take effect at the next Retrace, which the caller has to start.
    m_log = std::move(flags);
}

void Session::Retrace() {
    // Starts over from the notes of opening, so that repeated traces do not pile up the same
    // messages.
    m_notes = m_openNotes;
    TraceOptions options;
    options.map = m_project.map;
    // The vectors are used only if the project wants them and either a valid header for this map
    // or the guess from the vectors backs them.
    options.useVectors = m_project.useVectors && (HeaderValid() || VectorsGuessed());
    // Anything not above 0, an unknown width of -1 included, becomes 0, which is 16 bits.
    options.defaultM = m_project.defaultWidths.m > 0 ? 1 : 0;
    options.defaultX = m_project.defaultWidths.x > 0 ? 1 : 0;
    options.followJumpTables = m_project.followJumpTables;
    options.log = m_log;
    for (const ProjectEntry& entry : m_project.entries) {
        // The stored address is checked against the current map again, since it may not name the
        // entry's byte there. An entry that the map cannot show is left out of the trace with a
        // note but stays in the project.
        const uint32_t bus = EntryBus(m_project.map, entry.bus, entry.offset, ImageSize());
        if (bus == 0xFFFFFFFFu) {
            m_notes.push_back("entry at " + ProjectAddressText(m_project.map, entry.offset) +
                              " is a byte the map does not show: not traced");
            continue;
        }
        options.entries.push_back({bus, entry.widths, VECTOR_NONE, ""});
    }
    options.marks = m_project.marks;
    options.widthOverrides = m_project.widthOverrides;
    m_options = std::move(options);
    m_result = Trace(m_tables, m_rom, m_options);
    ++m_traceCount;
    m_traced = true;
    // Labels are made from m_result, so this must come after the trace. It also drops the rows,
    // which still describe the old result.
    BuildLabels();
}

// Only marks the rows as stale; the next call of Rows builds them. The renderer goes at once
// because it was made over the old rows.
void Session::RowsChanged() {
    m_rowsReady = false;
    m_renderer.reset();
}

// Builds the rows at the first request after a change, so several edits in a row cost one build.
// The reference is to a member that the next rebuild overwrites, so callers should not keep
// positions in it across an edit.
const TraceRows& Session::Rows() const {
    if (!m_rowsReady) {
        m_renderer.reset();
        m_rowInput = WriteInput(WholeFile(), m_rowNotation);
        m_rows = BuildTraceRows(m_rowInput);
        m_rowsReady = true;
    }
    return m_rows;
}

const TraceWriteInput& Session::RowInput() const {
    // Called for its effect: it brings m_rowInput up to date.
    Rows();
    return m_rowInput;
}

// The rows themselves stay and only their text is rendered anew. The notation is also set in
// m_rowInput because Rows does not make that again while the rows are ready.
void Session::SetRowNotation(unsigned notation) {
    m_rowNotation = notation;
    m_rowInput.notation = notation;
    m_renderer.reset();
}

std::string Session::RowText(size_t row) const {
    const TraceRows& rows = Rows();
    if (row >= rows.Size())
        return {};
    // The renderer is kept between calls, so drawing many rows makes it once. A row past the end
    // gives an empty text before any renderer is made.
    if (!m_renderer)
        m_renderer = std::make_unique<TraceRowRenderer>(m_rowInput, rows, TraceRowStyle::TEXT);
    return m_renderer->Render(row);
}

void Session::BuildLabels() {
    std::vector<TraceLabel> given;
    given.reserve(m_project.labels.size());
    for (const ProjectLabel& label : m_project.labels)
        given.push_back({label.offset, label.name});
    std::vector<std::string> renamed;
    // The project's names go in beside what the trace found. Renames change only the labels built
    // here, not the project, and each is told in the notes. Callers reset m_notes first, or the
    // messages would repeat.
    m_labels.Build(m_result, ImageSize(), given, &renamed);
    for (const std::string& change : renamed)
        m_notes.push_back("label renamed, its name being taken: " + change);
    m_byNameReady = false;
    RowsChanged();
}

// A change of names alone: the trace stands, and the rows stand too where
// every label keeps its offset and what the rows take from it (the names
// are looked up as rows are rendered).
void Session::Relabel() {
    // Must be noted before BuildLabels, which replaces the labels and marks the rows as stale.
    const bool rowsWere = m_rowsReady;
    std::vector<std::pair<uint32_t, uint8_t>> before;
    if (rowsWere) {
        before.reserve(m_labels.All().size());
        for (const TraceLabel& label : m_labels.All())
            before.push_back({label.offset, TraceLabelShape(label, m_result)});
    }
    BuildLabels();
    if (!rowsWere)
        return;
    const std::vector<TraceLabel>& now = m_labels.All();
    if (now.size() != before.size())
        return;
    // Compared position by position. One label that moved or changed its shape is enough to leave
    // the rows marked for a rebuild.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].offset != before[i].first ||
            TraceLabelShape(now[i], m_result) != before[i].second)
            return;
    m_rowsReady = true; // the renderer, which caches what it found in the labels, is made anew
}

// The result points at the session's own tables, trace, labels and comments, so it must not
// outlive the session, and it sees later label changes without being made again. Relabel relies on
// that when it keeps the rows. The ROM descriptor is copied, with its buffer pointer.
TraceWriteInput Session::WriteInput(TraceSpan span, unsigned notation) const {
    TraceWriteInput input;
    input.tables = &m_tables;
    input.rom = m_rom;
    input.trace = &m_result;
    input.labels = &m_labels;
    input.span = span;
    input.notation = notation;
    input.comments = &m_project.comments;
    return input;
}

// ---- Lookups --------------------------------------------------------------

const std::string* Session::UserLabelAt(uint32_t offset) const {
    const auto& labels = m_project.labels;
    // Looks among the user's own names only, not those the trace made. The pointer leads into the
    // project's vector and holds until the labels are next edited.
    auto at = std::lower_bound(labels.begin(), labels.end(), offset,
                               [](const ProjectLabel& l, uint32_t o) { return l.offset < o; });
    return at != labels.end() && at->offset == offset ? &at->name : nullptr;
}

bool Session::FindLabel(std::string_view name, uint32_t* offset) const {
    // The index is built at the first lookup after the labels change. Were a name to occur twice,
    // emplace would keep the first. On failure *offset is left untouched.
    if (!m_byNameReady) {
        m_byName.clear();
        m_byName.reserve(m_labels.All().size());
        for (const TraceLabel& label : m_labels.All())
            m_byName.emplace(label.name, label.offset);
        m_byNameReady = true;
    }
    auto found = m_byName.find(name);
    if (found == m_byName.end())
        return false;
    *offset = found->second;
    return true;
}

std::vector<std::string> Session::LabelsStartingWith(std::string_view prefix, size_t limit) const {
    std::vector<std::string> names;
    for (const TraceLabel& label : m_labels.All())
        if (std::string_view(label.name).starts_with(prefix))
            names.push_back(label.name);
    // Sorted before the cut, so the limit keeps the alphabetically first names rather than those
    // at the lowest offsets.
    std::sort(names.begin(), names.end());
    if (names.size() > limit)
        names.resize(limit);
    return names;
}

std::span<const TraceRef> Session::ReferencesTo(uint32_t offset) const {
    const std::vector<TraceRef>& refs = m_result.refs;
    // Needs the trace's references sorted by target. The span is empty when nothing refers to the
    // offset, and it is valid only until the next trace replaces m_result.
    auto first = std::lower_bound(refs.begin(), refs.end(), offset,
                                  [](const TraceRef& r, uint32_t to) { return r.to < to; });
    auto last = std::upper_bound(first, refs.end(), offset,
                                 [](uint32_t to, const TraceRef& r) { return to < r.to; });
    return {first, last};
}

const std::string* Session::CommentAt(uint32_t offset) const {
    const auto& comments = m_project.comments;
    auto at = std::lower_bound(comments.begin(), comments.end(), offset,
                               [](const ProjectComment& c, uint32_t o) { return c.offset < o; });
    return at != comments.end() && at->offset == offset ? &at->text : nullptr;
}

const ProjectMark* Session::MarkAt(uint32_t offset) const {
    const auto& marks = m_project.marks;
    // Finds the first mark that starts behind the offset; the one before it is the only candidate,
    // as marks do not overlap. With marks 10 to 20 and 30 to 40, offset 25 steps back to the first
    // and fails against its end, 20, which is exclusive.
    auto after = std::upper_bound(marks.begin(), marks.end(), offset,
                                  [](uint32_t o, const ProjectMark& m) { return o < m.start; });
    if (after == marks.begin())
        return nullptr;
    --after;
    return offset < after->end ? &*after : nullptr;
}

// ---- Edits ----------------------------------------------------------------

Session::Settings Session::CurrentSettings() const {
    return {m_project.map, m_project.defaultWidths, m_project.followJumpTables,
            m_project.useVectors};
}

// A change of `key` in collection `what` to `after`, with what is there now
// as its `before`.
Session::Change Session::Keyed(Change::What what, uint32_t key, Item after) const {
    // The before value is read from the project as it stands now, so a change must be made before
    // its command is applied, and it does not see earlier changes queued in the same command.
    // AddMark fills in some before values itself for that reason.
    Change change;
    change.what = what;
    change.key = key;
    change.after = std::move(after);
    Item& before = change.before;
    auto find = [&](const auto& items) {
        auto at = std::lower_bound(items.begin(), items.end(), key,
                                   [](const auto& item, uint32_t k) { return KeyOf(item) < k; });
        return at != items.end() && KeyOf(*at) == key ? &*at : nullptr;
    };
    // One Item type serves all collections, each filling just its own fields. Without an entry at
    // the key, before keeps present as false, and undoing the change then removes the item.
    switch (what) {
    case Change::LABEL:
        if (auto* l = find(m_project.labels))
            before = {true, l->name, {}, 0, {}};
        break;
    case Change::COMMENT:
        if (auto* c = find(m_project.comments))
            before = {true, c->text, {}, 0, {}};
        break;
    case Change::ENTRY:
        if (auto* e = find(m_project.entries))
            before = {true, {}, e->widths, e->bus, {}};
        break;
    case Change::WIDTHS:
        if (auto* w = find(m_project.widthOverrides))
            before = {true, {}, w->widths, 0, {}};
        break;
    case Change::MARK:
        if (auto* m = find(m_project.marks))
            before = {true, {}, {}, 0, *m};
        break;
    // Settings have no key; they travel in settingsBefore and settingsAfter.
    case Change::SETTINGS:
        break;
    }
    return change;
}

Session::Refresh Session::Apply(const Command& command, bool forward) {
    // Per collection, the final item of each key: the last change's `after`
    // going forward, the first one's `before` going back.
    std::map<Change::What, std::map<uint32_t, const Item*>> finals;
    Refresh level = REFRESH_NONE;
    for (const Change& change : command.changes) {
        if (change.what == Change::SETTINGS) {
            const Settings& s = forward ? change.settingsAfter : change.settingsBefore;
            m_project.map = s.map;
            m_project.defaultWidths = s.defaults;
            m_project.followJumpTables = s.followJumpTables;
            m_project.useVectors = s.useVectors;
            level = REFRESH_TRACE;
            continue;
        }
        // Undoing a data mark 10 to 30 that split a mark 0 to 50: key 0 has two changes, removal
        // and left part, and the first one's before restores 0 to 50. Keys 10 and 30 had nothing
        // before and are cleared. Going forward, key 0 ends as the left part, 0 to 10.
        auto& slot = finals[change.what];
        if (forward)
            slot[change.key] = &change.after;
        else
            slot.try_emplace(change.key, &change.before);
    }
    for (auto& [what, byKey] : finals) {
        // The items pass as untyped pointers into the command, so PutKeyed needs no knowledge of
        // Session's types; each case below turns them back into its own kind.
        std::vector<std::pair<uint32_t, const void*>> list(byKey.begin(), byKey.end());
        auto item = [](const void* p) { return static_cast<const Item*>(p); };
        switch (what) {
        case Change::LABEL:
            PutKeyed(m_project.labels, list, [&](uint32_t key, const void* p) {
                return item(p)->present ? std::optional<ProjectLabel>({key, item(p)->text})
                                        : std::nullopt;
            });
            // The largest level over all changes wins, which relies on the levels being ordered by
            // how much they redo.
            level = std::max(level, REFRESH_LABELS);
            break;
        case Change::COMMENT:
            PutKeyed(m_project.comments, list, [&](uint32_t key, const void* p) {
                return item(p)->present ? std::optional<ProjectComment>({key, item(p)->text})
                                        : std::nullopt;
            });
            level = std::max(level, REFRESH_ROWS);
            break;
        case Change::ENTRY:
            PutKeyed(m_project.entries, list, [&](uint32_t key, const void* p) {
                return item(p)->present
                           ? std::optional<ProjectEntry>({key, item(p)->bus, item(p)->widths})
                           : std::nullopt;
            });
            level = REFRESH_TRACE;
            break;
        case Change::WIDTHS:
            PutKeyed(m_project.widthOverrides, list, [&](uint32_t key, const void* p) {
                return item(p)->present ? std::optional<ProjectWidths>({key, item(p)->widths})
                                        : std::nullopt;
            });
            level = REFRESH_TRACE;
            break;
        case Change::MARK:
            // The key is not needed here because a mark carries its own start, which must equal
            // the key of its change.
            PutKeyed(m_project.marks, list, [&](uint32_t, const void* p) {
                return item(p)->present ? std::optional<ProjectMark>(item(p)->mark) : std::nullopt;
            });
            level = REFRESH_TRACE;
            break;
        case Change::SETTINGS:
            break;
        }
    }
    return level;
}

void Session::Refreshed(Refresh level) {
    if (!m_traced)
        return; // the first Retrace is yet to come
    if (level == REFRESH_TRACE)
        Retrace();
    else if (level == REFRESH_LABELS) {
        // Relabel adds rename messages to the notes, so they are reset here; Retrace does this for
        // itself.
        m_notes = m_openNotes;
        Relabel();
    } else if (level == REFRESH_ROWS)
        RowsChanged();
}

bool Session::Run(Command command) {
    // A command without changes leaves no undo step and keeps the redo stack.
    if (command.changes.empty())
        return false;
    // Saved at depth 3, undone to 2, then a new edit: the stack is 3 deep again but holds other
    // commands. The depth alone would pass for the saved state, so the loss is recorded, before
    // the push changes the size.
    if (m_undo.size() < m_savedDepth)
        m_savedLost = true; // the saved state lay on the redo side
    const Refresh level = Apply(command, true);
    m_undo.push_back(std::move(command));
    // The undone commands hold before values that the new edit may have made untrue, so they can
    // no longer be replayed.
    m_redo.clear();
    Refreshed(level);
    return true;
}

// Moves one command from the top of one stack to the other and applies its before or after side.
// The same command serves both directions, so undoing and redoing can alternate without limit.
bool Session::Step(std::vector<Command>& from, std::vector<Command>& to, bool forward) {
    if (from.empty())
        return false;
    Command command = std::move(from.back());
    from.pop_back();
    const Refresh level = Apply(command, forward);
    to.push_back(std::move(command));
    Refreshed(level);
    return true;
}

bool Session::Undo() {
    return Step(m_undo, m_redo, false);
}

bool Session::Redo() {
    return Step(m_redo, m_undo, true);
}

std::string Session::UndoText() const {
    return m_undo.empty() ? std::string() : m_undo.back().text;
}

std::string Session::RedoText() const {
    return m_redo.empty() ? std::string() : m_redo.back().text;
}

// As in the other edits, false means either a refusal, with *error set, or that there was nothing
// to change, with *error untouched. An empty name removes the label, so the trace's own name can
// show again.
bool Session::RenameLabel(uint32_t offset, const std::string& name, std::string* error) {
    if (offset >= ImageSize()) {
        *error = OutsideRom(Map(), offset, ImageSize());
        return false;
    }
    if (!name.empty() && !IsCa65Name(name)) {
        *error = "'" + name + "' is not a name ca65 accepts (a letter or '_' first, then " +
                 "letters, digits and '_'; no mnemonic or register name)";
        return false;
    }
    // Only the project's names are compared. A clash that appears when the labels are built is
    // settled there and reported in the notes.
    for (const ProjectLabel& label : m_project.labels)
        if (label.name == name && label.offset != offset) {
            *error = "the name '" + name + "' is taken: it names " +
                     ProjectAddressText(Map(), label.offset);
            return false;
        }
    const std::string* now = UserLabelAt(offset);
    if ((now && *now == name) || (!now && name.empty()))
        return false;
    Item after;
    after.present = !name.empty();
    after.text = name;
    return Run(
        {name.empty() ? "Remove label" : "Rename label", {Keyed(Change::LABEL, offset, after)}});
}

bool Session::SetComment(uint32_t offset, const std::string& text, std::string* error) {
    if (offset >= ImageSize()) {
        *error = OutsideRom(Map(), offset, ImageSize());
        return false;
    }
    // Setting the text already there, or clearing where there is no comment, makes no undo step.
    const std::string* now = CommentAt(offset);
    if ((now && *now == text) || (!now && text.empty()))
        return false;
    Item after;
    after.present = !text.empty();
    after.text = text;
    return Run(
        {text.empty() ? "Clear comment" : "Set comment", {Keyed(Change::COMMENT, offset, after)}});
}

bool Session::AddMark(const ProjectMark& mark, std::string* error) {
    if (mark.end <= mark.start || mark.end > ImageSize()) {
        *error = "the mark's range " + std::to_string(mark.start) + " to " +
                 std::to_string(mark.end) + " is empty or leaves the ROM (" +
                 std::to_string(ImageSize()) + " bytes)";
        return false;
    }
    ProjectMark made = mark;
    // Widths have a meaning for code only. Clearing them also lets the comparison with older marks
    // below recognise an equal mark.
    if (made.kind != ProjectMark::CODE)
        made.widths = {};
    // A data mark 10 to 30 over a code mark 0 to 50 gives four changes in order: remove key 0, put
    // 0 to 10 at key 0, put 30 to 50 at key 30, add 10 to 30 at key 10.
    Command command{std::string("Mark as ") + MarkKindName(made.kind), {}};
    // The older marks it overlaps: taken away, the parts outside kept.
    for (const ProjectMark& old : m_project.marks) {
        // Ends are exclusive, so marks that merely touch do not overlap and stay whole.
        if (old.end <= made.start || old.start >= made.end)
            continue;
        // Since marks do not overlap each other, an equal mark is the only one in this range, and
        // nothing is lost by returning here.
        if (old == made)
            return false;
        command.changes.push_back(Keyed(Change::MARK, old.start, {}));
        if (old.start < made.start) {
            ProjectMark left = old;
            left.end = made.start;
            Change change;
            change.what = Change::MARK;
            change.key = left.start;
            // The removal just queued has emptied this key, so that is the state before the left
            // part. Keyed would find the old mark, which is still in the project.
            change.before = command.changes.back().after;
            change.after = {true, {}, {}, 0, left};
            command.changes.push_back(change);
        }
        if (old.end > made.end) {
            ProjectMark right = old;
            right.start = made.end;
            if (right.kind == ProjectMark::CODE)
                right.widths = {}; // the widths were those at the old start
            // Keyed is right here: the new mark's end lies inside the old mark, so no other mark
            // can start there.
            command.changes.push_back(Keyed(Change::MARK, right.start, {true, {}, {}, 0, right}));
        }
    }
    Change add;
    add.what = Change::MARK;
    add.key = made.start;
    add.after = {true, {}, {}, 0, made};
    // Its before: what the changes above left at that start (nothing: any
    // mark there overlapped and went), or what stands there now.
    bool touched = false;
    for (const Change& c : command.changes)
        if (c.key == made.start) {
            add.before = c.after;
            touched = true;
        }
    if (!touched)
        add.before = Keyed(Change::MARK, made.start, {}).before;
    command.changes.push_back(add);
    return Run(std::move(command));
}

bool Session::RemoveMark(uint32_t offset, std::string* error) {
    // Any offset within the mark will do, and the whole mark goes, not just the part around the
    // offset.
    const ProjectMark* mark = MarkAt(offset);
    if (!mark) {
        *error = "no mark holds " + ProjectAddressText(Map(), offset);
        return false;
    }
    return Run({"Remove mark", {Keyed(Change::MARK, mark->start, {})}});
}

bool Session::SetWidthOverride(uint32_t offset, TraceWidths widths, std::string* error) {
    if (offset >= ImageSize()) {
        *error = OutsideRom(Map(), offset, ImageSize());
        return false;
    }
    Item after;
    // A negative width is one left open. With both open there is nothing to override, so the entry
    // is cleared; with one given, the other stays to be inferred.
    after.present = widths.m >= 0 || widths.x >= 0;
    after.widths = widths;
    Change change = Keyed(Change::WIDTHS, offset, after);
    if (change.before.present == after.present &&
        (!after.present || SameWidths(change.before.widths, widths)))
        return false;
    return Run({after.present ? "Set widths" : "Clear widths", {change}});
}

bool Session::AddEntry(uint32_t offset, TraceWidths widths, std::string* error, uint32_t bus) {
    if (offset >= ImageSize()) {
        *error = OutsideRom(Map(), offset, ImageSize());
        return false;
    }
    // The address passed in is kept where it names this byte under the map, mirrors included;
    // otherwise the map's own address is used.
    bus = EntryBus(Map(), bus, offset, ImageSize());
    if (bus == 0xFFFFFFFFu) {
        *error = ProjectAddressText(Map(), offset) + " is a byte the map does not show";
        return false;
    }
    // There is one entry per offset, so adding where one stands replaces its widths and address,
    // and undo brings the old ones back.
    Change change = Keyed(Change::ENTRY, offset, {true, {}, widths, bus, {}});
    if (change.before.present && change.before.bus == bus &&
        SameWidths(change.before.widths, widths))
        return false;
    return Run({"Add entry", {change}});
}

bool Session::RemoveEntry(uint32_t offset, std::string* error) {
    Change change = Keyed(Change::ENTRY, offset, {});
    if (!change.before.present) {
        *error = "no entry at " + ProjectAddressText(Map(), offset);
        return false;
    }
    return Run({"Remove entry", {change}});
}

bool Session::SetTraceSettings(RomMap map, TraceWidths defaults, bool followJumpTables,
                               bool useVectors, std::string* error) {
    // Defaults are the last resort for an unknown width, so neither may itself be unknown.
    if (defaults.m < 0 || defaults.x < 0) {
        *error = "the default widths need both M and X";
        return false;
    }
    Change change;
    change.what = Change::SETTINGS;
    change.settingsBefore = CurrentSettings();
    change.settingsAfter = {map, defaults, followJumpTables, useVectors};
    const Settings& b = change.settingsBefore;
    if (b.map == map && SameWidths(b.defaults, defaults) &&
        b.followJumpTables == followJumpTables && b.useVectors == useVectors)
        return false;
    Command command{"Change trace settings", {change}};
    // The entries join the settings in one command, so a single undo restores the old map together
    // with the old addresses. Other collections hold plain offsets and need no change.
    if (map != b.map)
        // Entries then go in by the new map's own address of their byte.
        for (const ProjectEntry& entry : m_project.entries)
            command.changes.push_back(
                Keyed(Change::ENTRY, entry.offset,
                      {true, {}, entry.widths, RomOffsetToBus(map, entry.offset), {}}));
    return Run(std::move(command));
}

bool Session::ImportLabels(const std::vector<TraceLabel>& labels,
                           std::vector<std::string>* skipped) {
    // Both tables start from the project and grow with each label accepted below, so names and
    // offsets within the imported list are checked against each other too.
    std::unordered_map<std::string, uint32_t> owner;
    for (const ProjectLabel& label : m_project.labels)
        owner.emplace(label.name, label.offset);
    std::unordered_map<uint32_t, bool> named;
    for (const ProjectLabel& label : m_project.labels)
        named.emplace(label.offset, true);
    Command command{"Import labels", {}};
    for (const TraceLabel& label : labels) {
        if (label.offset >= ImageSize() || !IsCa65Name(label.name)) {
            if (skipped)
                skipped->push_back("'" + label.name + "' at offset " +
                                   std::to_string(label.offset) +
                                   " left out: outside the ROM or not a name ca65 accepts");
            continue;
        }
        auto here = owner.find(label.name);
        if (here != owner.end() && here->second == label.offset)
            continue; // already so
        // The name already there wins, and of two imported labels at one offset the first does.
        if (named.count(label.offset)) {
            if (skipped)
                skipped->push_back("'" + label.name + "' at " +
                                   ProjectAddressText(Map(), label.offset) +
                                   " left out: the project names it already");
            continue;
        }
        std::string name = label.name;
        // If Loop and Loop_2 are both taken, n runs from 2 to 3 and the label becomes Loop_3.
        for (int n = 2; owner.count(name); ++n)
            name = label.name + "_" + std::to_string(n);
        if (name != label.name && skipped)
            skipped->push_back("label renamed, its name being taken: " + label.name + " -> " +
                               name);
        owner.emplace(name, label.offset);
        named.emplace(label.offset, true);
        Change change;
        change.what = Change::LABEL;
        change.key = label.offset;
        // The before value stays absent, which is true because offsets that already have a name
        // were skipped above.
        change.after = {true, name, {}, 0, {}};
        command.changes.push_back(std::move(change));
    }
    // The whole import is one undo step. False means that no label was added.
    return Run(std::move(command));
}
