/*
 * Drives the traced listing of a window: it builds the menu commands, keeps a Session for the
 * loaded ROM and hands rows made from that session to the view port that Install supplies.
 * RomLoaded starts a fresh session, and EnsureTraced puts the trace off until the listing or an
 * exported file needs it. Changes to the notes go to the session first and then through Edited,
 * which rebuilds the rows and tells the window. Jumps record the place they leave, so that Back
 * and Forward can return to it. The session works on its own copy of the ROM bytes, which
 * RomChanged renews after a patch.
 */
#include "TracedListing.h"

#include "CFileDialog.h"
#include "CPatchDialog.h"
#include "FormatTables.h"
#include "MemoryMap.h"
#include "Notation.h"
#include "PatchLine.h"
#include "Questions.h"
#include "Run.h"
#include "RunWait.h"
#include "Session.h"
#include "SessionInputs.h"
#include "TraceFiles.h"
#include "TracedRows.h"
#include "WholeFile.h"

#include <algorithm>

namespace {

// Mark kinds as the Edit menu names them.
const char* const kMarkNames[] = {"code", "data", "a word table", "a long table", "text"};

// Writes `text` as the file at `path`, replacing one that is there (the
// chooser has asked before).
bool WriteFileText(const std::string& path, const std::string& text, std::string* error) {
    // The size is passed along, so zero bytes inside the text are written too; ExportLog sends its
    // binary log through here.
    return WriteWholeFile(path, text.data(), text.size(), true, error) == WriteOutcome::Written;
}

// A chooser for one file; false when cancelled.
bool ChooseFile(bool open, const char* ext, const char* filter, const std::string& proposed,
                std::string* path) {
    CFileDialog dialog(open ? TRUE : FALSE, ext, proposed.c_str(),
                       open ? OFN_HIDEREADONLY : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                       nullptr);
    // On a cancel *path stays as the caller set it.
    if (dialog.DoModal() != IDOK)
        return false;
    *path = dialog.GetPathName().str();
    return true;
}

// "dir/game.sfc" -> "dir/game" + `ext`.
std::string BesideRom(const std::string& romPath, const char* ext) {
    // A dot counts only behind the last slash: "my.roms/game" with ".sym" gives
    // "my.roms/game.sym", not "my.sym".
    const size_t slash = romPath.find_last_of('/');
    const size_t dot = romPath.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? romPath.substr(0, dot)
                                 : romPath;
    return stem + ext;
}

// A file's name as the window shows it.
std::string Shown(const std::string& path) {
    return DisplayFileName(CString(path.c_str())).str();
}

// The widths the trace read the instruction at `offset` with; `m` and `x`
// as they are where it read none there.
void WidthsAt(const TraceResult& result, uint32_t offset, int* m, int* x) {
    // The range is tested before Kind looks the offset up. Data and operand bytes leave the
    // caller's values standing, which are 1 and 1 in Mark and SetWidths.
    if (offset < result.bytes.size() && result.Kind(offset) == TRACE_OPCODE) {
        *m = result.M(offset);
        *x = result.X(offset);
    }
}

// Gathers the pieces a trace writer hands over, so that WriteText can put earlier text in front
// and write the file in one go once the whole text exists.
class StringSink : public Ca65Sink {
public:
    bool Write(const char* text, size_t length) override {
        out.append(text, length);
        return true;
    }
    std::string out;
};

} // namespace

// The callbacks tell and fail are called without a test, so both must be set; an empty
// std::function throws when called. Only changed may be empty, as its calls are guarded.
TracedListing::TracedListing(CDialog& window, std::function<void(const std::string&)> tell,
                             std::function<void(const std::string&)> fail,
                             std::function<void()> changed)
    : m_window(window), m_tell(std::move(tell)), m_fail(std::move(fail)),
      m_changed(std::move(changed)) {}

// Defined here, where the includes give the full types that the owning pointers have to delete.
TracedListing::~TracedListing() = default;

// The events and the commands capture this, so the object must stay at its address and outlive
// whatever can still call them.
void TracedListing::Install(int listingId) {
    TracedViewEvents events;
    events.activate = [this](int row) { PatchRow(row); };
    events.back = [this] { Back(); };
    events.forward = [this] { Forward(); };
    m_port = InstallTracedView(m_window, listingId, Commands(), std::move(events));
}

// Builds the commands in the order in which they stand in their menus. Where a command has two
// keys, a bar parts them, as in "G|Ctrl+G".
std::vector<ViewCommand> TracedListing::Commands() {
    const auto shown = [this] { return TracedShown() && m_session; };
    std::vector<ViewCommand> c;
    auto add = [&](const char* menu, const char* text, const char* keys, std::function<void()> run,
                   std::function<bool()> enabled = nullptr) {
        ViewCommand command;
        command.menu = menu;
        command.text = text;
        command.keys = keys;
        command.run = std::move(run);
        // Without a test of its own a command is enabled only while the traced listing is shown
        // and a session exists. The methods behind these commands test the same again through
        // Usable.
        command.enabled = enabled ? std::move(enabled) : shown;
        c.push_back(std::move(command));
    };
    auto separator = [&](const char* menu) { add(menu, "", "", nullptr); };
    // File: the project and the files exchanged with emulator debuggers,
    // above Exit.
    auto file = [&](const char* text, std::function<void()> run) {
        // These need a session but not the traced view, so they work from the linear listing too;
        // the exports make the trace themselves if there is none yet.
        add("&File", text, "", std::move(run), [this] { return m_session != nullptr; });
        c.back().inView = false;
        c.back().before = "E&xit";
    };
    file("Save Pro&ject", [this] { SaveProject(); });
    file("I&mport Labels (.sym)...", [this] { ImportLabels(); });
    file("Exp&ort Labels (.sym)...", [this] { ExportLabels(); });
    file("Import Code/&Data Log...", [this] { ImportLog(); });
    file("Export Code/Data Lo&g...", [this] { ExportLog(); });
    // The separator between these entries and Exit. It is filled by position, so a change to the
    // order of ViewCommand's fields must be followed here.
    c.push_back(ViewCommand{"&File", "", "", false, 0, "E&xit", nullptr, nullptr, nullptr});
    // View: the two listings, one at a time.
    for (int traced = 0; traced < 2; ++traced) {
        ViewCommand v;
        v.menu = "&View";
        v.text = traced ? "&Traced Listing" : "&Linear Listing";
        v.keys = traced ? "Ctrl+2" : "Ctrl+1";
        v.inView = false;
        v.radioGroup = 1;
        // The loop variable is captured by value, so each entry keeps its own 0 or 1 after the
        // loop has ended.
        v.run = [this, traced] { ShowTraced(traced != 0); };
        v.checked = [this, traced] { return TracedShown() == (traced != 0); };
        c.push_back(std::move(v));
    }
    // Go: moving around the traced rows (keys while the traced view has the focus).
    add("&Go", "&Go To...", "G|Ctrl+G", [this] { GoTo(); });
    add("&Go", "&Follow", "Ctrl+Return|Ctrl+Enter", [this] { Follow(); });
    // The session needs no test here: RomLoaded clears the history whenever it drops the session,
    // so a place to go back to implies one.
    add(
        "&Go", "&Back", "Alt+Left", [this] { Back(); },
        [this] { return TracedShown() && m_history.CanGoBack(); });
    add(
        "&Go", "For&ward", "Alt+Right", [this] { Forward(); },
        [this] { return TracedShown() && m_history.CanGoForward(); });
    add("&Go", "&References...", "X", [this] { References(); });
    separator("&Go");
    add("&Go", "F&ind Text...", "Ctrl+F", [this] { Find(); });
    add("&Go", "Find Bytes (&Hex)...", "Ctrl+B", [this] { FindBytes(); });
    add("&Go", "Find &Next", "F3", [this] { FindAgain(true); });
    add("&Go", "Find &Previous", "Shift+F3", [this] { FindAgain(false); });
    // Edit: the notes, each one step of undo.
    add(
        "&Edit", "&Undo", "Ctrl+Z", [this] { Undo(); },
        [this] { return TracedShown() && m_session && m_session->CanUndo(); });
    add(
        "&Edit", "&Redo", "Ctrl+Shift+Z|Ctrl+Y", [this] { Redo(); },
        [this] { return TracedShown() && m_session && m_session->CanRedo(); });
    separator("&Edit");
    add("&Edit", "Re&name Label...", "N", [this] { Rename(); });
    add("&Edit", "&Comment...", ";", [this] { Comment(); });
    separator("&Edit");
    add("&Edit", "Mark as C&ode...", "C", [this] { Mark(ProjectMark::CODE); });
    add("&Edit", "Mark as &Data", "D", [this] { Mark(ProjectMark::DATA); });
    add("&Edit", "Mark as &Word Table", "W", [this] { Mark(ProjectMark::WORD_TABLE); });
    add("&Edit", "Mark as &Text", "A", [this] { Mark(ProjectMark::TEXT); });
    add("&Edit", "Set W&idths...", "M", [this] { SetWidths(); });
    return c;
}

bool TracedListing::Usable() const {
    return m_session && TracedShown();
}

bool TracedListing::TracedShown() const {
    return m_port && m_port->TracedShown();
}

void TracedListing::ShowTraced(bool traced) {
    if (!m_port)
        return;
    // The trace and its rows are made before the switch, so the view does not come up empty.
    // Without a session EnsureTraced does nothing and the view is switched all the same.
    if (traced)
        EnsureTraced();
    m_port->ShowTraced(traced);
}

// Starts over for the image now in g_romImage. All that belongs to the former ROM is dropped
// first, so each early return leaves no session and a traced view without rows.
void TracedListing::RomLoaded() {
    m_session.reset();
    m_traced = false;
    m_history.Clear();
    m_romPath.clear();
    if (m_port)
        m_port->SetRows(nullptr);
    if (!g_romImage.IsLoaded() || !g_romImage.HasBuffer() || !FormatTablesUsable())
        return;
    // The former session was reset above, so none is left that could still refer to the tables
    // replaced here. The new one is built on *m_tables, which must therefore stay in place while
    // it is in use.
    m_tables = std::make_unique<DecoderTables>();
    m_tables->Load();
    auto session = std::make_unique<Session>(*m_tables);
    // The session gets a copy of the image. Later changes to g_romImage reach it only through
    // RomChanged.
    std::vector<uint8_t> file(g_romImage.Data(), g_romImage.Data() + g_romImage.GetSize());
    std::string error;
    // A file with no byte to trace (an empty one): the Load's own message
    // says what it is, and the traced view stays empty.
    if (!session->OpenRom(std::move(file), &error))
        return;
    m_romPath = g_romImage.GetPath().str();
    m_session = std::move(session);
    // Both members set just above are needed for this: without a session ProjectPath gives an
    // empty string, and without a path in the session it derives one from m_romPath.
    const std::string projectPath = ProjectPath();
    std::vector<uint8_t> probe;
    std::string reason;
    // The read only tells whether there is a project file that can be opened; the bytes in probe
    // are not used. A ROM without one goes on with no message.
    if (ReadWholeFile(projectPath, &probe, &reason)) {
        ProjectProblem problem = m_session->OpenProject(projectPath, false);
        // The first try passes false, so a project made for another ROM comes back as a problem.
        // Only an OK to the question leads to the second try with true.
        if (problem.kind == ProjectProblem::OTHER_ROM) {
            const std::string question =
                problem.message +
                "\n\nUse its names, comments and marks for this ROM all the same? A Save then "
                "writes the project for this ROM; without it, the file stays as it is.";
            if (AskUseOrTraceWithout(question.c_str()) == IDOK)
                problem = m_session->OpenProject(projectPath, true);
        }
        // When the question is declined, problem still holds the result of the first try, so this
        // one message covers a refusal as well as a failed open.
        if (problem)
            m_fail(problem.message + " (the ROM is traced without it)");
    }
    // The trace is made at once only if its listing is in sight. Otherwise ShowTraced or one of
    // the exports asks for it later.
    if (TracedShown())
        EnsureTraced();
    if (m_changed)
        m_changed();
}

// May be called as often as needed: the trace runs only while m_traced is false, and rows are made
// only if the port has none.
void TracedListing::EnsureTraced() {
    if (!m_session)
        return;
    if (!m_traced) {
        m_session->Retrace();
        m_traced = true;
    }
    if (m_port && !m_port->Rows())
        Refresh();
}

// To be called after bytes of g_romImage were changed in place. The session holds its own copy, so
// the whole image is handed over again.
void TracedListing::RomChanged() {
    if (!m_session || !g_romImage.HasBuffer())
        return;
    m_session->ReplaceRomBytes(
        std::vector<uint8_t>(g_romImage.Data(), g_romImage.Data() + g_romImage.GetSize()));
    // Set without a call of Retrace: this relies on ReplaceRomBytes leaving a trace of the new
    // bytes behind.
    m_traced = true;
    Refresh();
}

// The rows are built for one offset mode, so they are made anew when it changes. Where there are
// none yet nothing is to be done, as Refresh reads the mode when it makes them.
void TracedListing::NotationChanged() {
    if (m_session && m_port && m_port->Rows())
        Refresh();
}

// Replaces the rows and finds the old position again by ROM offset, since row numbers shift when
// an edit adds or removes rows. If offset 0x100 was row 40 and is now row 42, the view goes to 42.
void TracedListing::Refresh() {
    if (!m_port)
        return;
    if (!m_session) {
        m_port->SetRows(nullptr);
        return;
    }
    // A plain pointer to rows the port holds. The offsets are read from it, and MakeSessionRows
    // gets it, before SetRows can release them.
    const RowSource* old = m_port->Rows();
    const bool keep = old && old->Count() > 0;
    const int current = m_port->CurrentRow();
    const uint32_t currentOffset = keep && current >= 0 ? old->OffsetOf(current) : 0;
    const int top = m_port->TopRow();
    // The top row is held to the last row there is: with 10 rows and a top of 12, row 9 is asked.
    const uint32_t topOffset = keep ? old->OffsetOf(std::min(top, old->Count() - 1)) : 0;
    std::shared_ptr<const RowSource> rows = MakeSessionRows(*m_session, g_offsetMode.load(), old);
    m_port->SetRows(rows);
    if (!keep || rows->Count() == 0)
        return;
    // The same bytes in sight, at the same height, and the same row chosen.
    const int newTop = rows->RowOf(topOffset);
    const int newCurrent = rows->RowOf(currentOffset);
    if (newCurrent >= 0)
        m_port->GoToRow(newCurrent);
    // The top row is set last, so it holds whatever scrolling the choice of the current row
    // brought about.
    if (newTop >= 0)
        m_port->SetTopRow(newTop);
}

// Gives 0 also when there are no rows or no row is chosen.
uint32_t TracedListing::CurrentOffset() const {
    const RowSource* rows = m_port ? m_port->Rows() : nullptr;
    const int row = m_port ? m_port->CurrentRow() : -1;
    return rows && row >= 0 ? rows->OffsetOf(row) : 0;
}

// Moves the view without touching the history, which is why Back and Forward use it instead of
// Visit. An offset that has no row leaves the view where it is.
void TracedListing::Select(uint32_t offset) {
    const RowSource* rows = m_port ? m_port->Rows() : nullptr;
    if (!rows)
        return;
    int row = rows->RowOf(offset);
    if (row < 0)
        return;
    // The blank line in front of a routine is not what the eye looks for.
    while (row + 1 < rows->Count() && rows->Kind(row) == RowKind::BLANK &&
           rows->OffsetOf(row + 1) == offset)
        ++row;
    m_port->GoToRow(row);
}

// The place is recorded before the move, while CurrentOffset still gives the old one.
void TracedListing::Visit(uint32_t offset) {
    m_history.Leave(CurrentOffset());
    Select(offset);
}

bool TracedListing::Dirty() const {
    return m_session && m_session->Dirty();
}

std::string TracedListing::ProjectPath() const {
    if (!m_session)
        return std::string();
    // A path the session already has goes first; the one derived from the ROM's path serves until
    // then.
    if (!m_session->ProjectPath().empty())
        return m_session->ProjectPath();
    return ProjectPathFor(m_romPath);
}

// Without a session this gives false and shows no message; a failed save is reported here, so
// callers need not do it again.
bool TracedListing::SaveProject() {
    if (!m_session)
        return false;
    const std::string path = ProjectPath();
    const ProjectProblem problem = m_session->SaveProject(path, false);
    if (problem) {
        m_fail("Can't save the project: " + problem.message);
        return false;
    }
    if (m_changed)
        m_changed();
    return true;
}

// Takes the project along when the ROM gets a new path. That happens only if there are unsaved
// notes or the session already has a project path; otherwise no project file is written. The ROM's
// path is renewed in either case, as ProjectPath and the names proposed for exports derive from
// it.
void TracedListing::RomSavedAs() {
    const bool holds = m_session && (m_session->Dirty() || !m_session->ProjectPath().empty());
    m_romPath = g_romImage.GetPath().str();
    if (!holds)
        return;
    // The path is derived from the new ROM path directly, since ProjectPath would give the
    // session's earlier path if it has one.
    const ProjectProblem problem = m_session->SaveProject(ProjectPathFor(m_romPath), false);
    if (problem)
        m_fail("Can't save the project beside it: " + problem.message);
    if (m_changed)
        m_changed();
}

// Makes the whole text in memory and writes it afterwards. On failure error carries the reason, so
// it must not be null.
bool TracedListing::WriteText(const std::string& path, bool ca65, bool append, std::string* error) {
    if (!m_session) {
        *error = "no ROM loaded";
        return false;
    }
    EnsureTraced();
    StringSink sink;
    // The ca65 source covers the session's WholeFile span, the same one the ld65 configuration
    // below is made from; the two must stay in step. Plain text runs from 0 up to the image size.
    const TraceWriteInput input = m_session->WriteInput(
        ca65 ? m_session->WholeFile() : TraceSpan{0, int64_t(m_session->ImageSize())},
        g_offsetMode.load());
    if (ca65)
        WriteTraceCa65(input, sink);
    else
        WriteTraceText(input, sink);
    // Appending reads the old content, puts it in front and writes the file anew. A file that is
    // not there yet simply gets the new text. SaveTracedText asks for this only with plain text,
    // not with ca65 source.
    if (append) {
        std::vector<uint8_t> before;
        std::string reason;
        if (ReadWholeFile(path, &before, &reason))
            sink.out.insert(0, reinterpret_cast<const char*>(before.data()), before.size());
    }
    if (!WriteFileText(path, sink.out, error))
        return false;
    if (!ca65)
        return true;
    // The configuration follows only once the source is written, and stands beside it:
    // "out/game.s" gets "out/game.cfg".
    const std::string config =
        TraceLd65Config(m_session->Map(), m_session->Rom(), m_session->WholeFile());
    return WriteFileText(BesideRom(path, ".cfg"), config, error);
}

// ---- Moving around ---------------------------------------------------------

bool TracedListing::GoToText(const std::string& text, std::string* error) {
    // Without a session this gives false and leaves error untouched.
    if (!m_session)
        return false;
    const Session& s = *m_session;
    uint32_t offset = 0;
    // Looks names up for ParseGoTo. The search that ignores case walks the labels in their order
    // and takes the first match: with "Main" before "MAIN", the name "main" leads to "Main".
    auto label = [&s](std::string_view name, bool ignoreCase, uint32_t* at) {
        if (!ignoreCase)
            return s.FindLabel(name, at);
        for (const TraceLabel& l : s.Labels().All()) {
            if (l.name.size() == name.size() &&
                std::equal(name.begin(), name.end(), l.name.begin(), [](char a, char b) {
                    // A plain char may be negative, for which tolower is not defined, hence the
                    // casts to unsigned char.
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                *at = l.offset;
                return true;
            }
        }
        return false;
    };
    if (!ParseGoTo(text, g_offsetMode.load(), s.Map(), s.ImageSize(), label, &offset, error))
        return false;
    Visit(offset);
    return true;
}

void TracedListing::GoTo() {
    if (!Usable())
        return;
    std::vector<std::string> names;
    names.reserve(m_session->Labels().All().size());
    for (const TraceLabel& l : m_session->Labels().All())
        names.push_back(l.name);
    std::string text;
    if (!PromptLine("Go To", "Address or label:", &text, &names))
        return;
    std::string error;
    if (!GoToText(text, &error))
        m_fail(error);
}

bool TracedListing::FollowSelected(std::string* error) {
    if (!m_session)
        return false;
    // What the instruction names: a call, jump or branch before the data it
    // reads or writes. The trace keeps the references by their target; an
    // instruction's own are found among them once per Follow.
    const uint32_t from = CurrentOffset();
    const TraceRef* best = nullptr;
    for (const TraceRef& ref : m_session->Result().refs) {
        // References with the target 0xFFFFFFFF are passed over, so an instruction that has no
        // others counts as naming no place.
        if (ref.from != from || ref.to == 0xFFFFFFFF)
            continue;
        // This relies on the order of the kinds, where those up to BRANCH go before the rest. A
        // data read followed by a call gives the call; of two equal in rank the first one found
        // stays.
        if (!best || (ref.kind <= TraceRef::BRANCH && best->kind > TraceRef::BRANCH))
            best = &ref;
    }
    if (!best) {
        *error = "Nothing to follow here: it names no place in the ROM";
        return false;
    }
    Visit(best->to);
    return true;
}

void TracedListing::Follow() {
    if (!Usable())
        return;
    std::string error;
    if (!FollowSelected(&error))
        m_fail(error);
}

void TracedListing::Back() {
    uint32_t to = 0;
    // The current place is handed over with the request, so that Forward can lead here again. The
    // offset in to is used only when the history reports one.
    if (Usable() && m_history.Back(CurrentOffset(), &to))
        Select(to);
}

void TracedListing::Forward() {
    uint32_t to = 0;
    if (Usable() && m_history.Forward(CurrentOffset(), &to))
        Select(to);
}

void TracedListing::Find() {
    if (!Usable())
        return;
    // The last text is proposed again, and m_findText changes only once the prompt is confirmed.
    std::string text = m_findText;
    if (!PromptLine("Find Text", "Text in the rows (mnemonic, operand, label, comment):", &text))
        return;
    m_findText = text;
    // Decides what Find Next and Find Previous repeat: the text from here on, until FindBytes sets
    // it to true.
    m_lastFindBytes = false;
    FindAgain(true);
}

void TracedListing::FindBytes() {
    if (!Usable())
        return;
    std::string text;
    // Writes the last pattern in the form the prompt reads, two digits and a space for each byte:
    // 0x09 and 0x80 give "09 80 ".
    for (uint8_t b : m_findBytes)
        text += std::string(FormatNumber(b, 16, 2).c_str()) + " ";
    if (!PromptLine("Find Bytes", "Bytes in hexadecimal (A9 00 8D):", &text))
        return;
    // Parsed into a local first, so a typing error leaves the earlier pattern in place for the
    // next search.
    std::vector<uint8_t> bytes;
    if (!ParseHexBytes(text, &bytes)) {
        m_fail("Not hexadecimal bytes: " + text);
        return;
    }
    m_findBytes = bytes;
    m_lastFindBytes = true;
    FindAgain(true);
}

void TracedListing::FindAgain(bool forward) {
    if (!Usable() || !m_port->Rows())
        return;
    if (m_lastFindBytes) {
        uint32_t at = 0;
        // The leading colons name the free function. Without them the member FindBytes, which
        // opens the prompt, would hide it.
        if (!::FindBytes(m_session->Rom(), m_findBytes, CurrentOffset(), forward, &at)) {
            m_fail("The bytes are nowhere in the ROM");
            return;
        }
        Visit(at);
        return;
    }
    // With no text to repeat, Find asks for one and comes back here once it is confirmed. An empty
    // text that is confirmed therefore brings the question up again.
    if (m_findText.empty())
        return Find();
    const int row = FindRowText(*m_port->Rows(), m_port->CurrentRow(), m_findText, forward);
    if (row < 0) {
        m_fail("Not found: " + m_findText);
        return;
    }
    // Goes to the row itself and not through Visit: several rows can share one offset, and Select
    // might land on another of them than the one that matched.
    m_history.Leave(CurrentOffset());
    m_port->GoToRow(row);
}

std::vector<uint32_t> TracedListing::ReferencesTo(uint32_t offset) const {
    std::vector<uint32_t> from;
    if (!m_session)
        return from;
    // Repeats are dropped only where they stand side by side, so references from one place must
    // come together: 0x10, 0x10, 0x20 gives 0x10, 0x20.
    for (const TraceRef& ref : m_session->ReferencesTo(offset))
        if (from.empty() || from.back() != ref.from)
            from.push_back(ref.from);
    return from;
}

void TracedListing::References() {
    if (!Usable() || !m_port->Rows())
        return;
    const uint32_t offset = CurrentOffset();
    const std::vector<uint32_t> from = ReferencesTo(offset);
    if (from.empty()) {
        m_fail("Nothing in the trace calls, jumps to or reads this address");
        return;
    }
    const RowSource& rows = *m_port->Rows();
    std::vector<std::string> items;
    // An offset without a row is listed as a bare offset instead of being left out, so items and
    // from keep the same length and the chosen index fits both.
    for (uint32_t at : from) {
        const int row = rows.RowOf(at);
        items.push_back(row >= 0 ? rows.Text(row) : std::string(FormatOffset(at, 6).c_str()));
    }
    const int chosen = PromptChoice("References", "Places that reach it:", items);
    if (chosen >= 0)
        Visit(from[size_t(chosen)]);
}

// ---- Notes -----------------------------------------------------------------

bool TracedListing::Edited(bool done, const std::string& error) {
    // Where changes to the notes end up, with the session's answer in done. A failure with an
    // empty error stays silent, as Undo and Redo have it; a success rebuilds the rows before the
    // window is told.
    if (!done) {
        if (!error.empty())
            m_fail(error);
        return false;
    }
    Refresh();
    if (m_changed)
        m_changed();
    return true;
}

bool TracedListing::RenameAt(uint32_t offset, const std::string& name, std::string* error) {
    // The error must not be null, as it is dereferenced on success too. Edited takes it by
    // reference and so reads what RenameLabel wrote there.
    return m_session && Edited(m_session->RenameLabel(offset, name, error), *error);
}

bool TracedListing::CommentAt(uint32_t offset, const std::string& text, std::string* error) {
    return m_session && Edited(m_session->SetComment(offset, text, error), *error);
}

bool TracedListing::MarkRows(int first, int last, int kind, int m, int x, std::string* error) {
    const RowSource* rows = m_port ? m_port->Rows() : nullptr;
    // Both row numbers count as part of the range, so first may equal last. A range outside the
    // rows gives false without a message.
    if (!m_session || !rows || first < 0 || last < first || last >= rows->Count())
        return false;
    ProjectMark mark;
    mark.kind = ProjectMark::Kind(kind);
    mark.start = rows->OffsetOf(first);
    // The end is the first offset behind the mark, and a mark covers at least one byte. From a row
    // at 0x100 to a row at 0x104 with length 3 it is 0x107; a single row at 0x100 with length 0
    // gives 0x101.
    mark.end = std::max(mark.start + 1, rows->OffsetOf(last) + rows->LengthOf(last));
    // Widths are stored only for code; other kinds keep the default, whatever m and x hold.
    if (mark.kind == ProjectMark::CODE)
        mark.widths = TraceWidths{int8_t(m), int8_t(x)};
    return Edited(m_session->AddMark(mark, error), *error);
}

void TracedListing::Rename() {
    if (!Usable() || !m_port->Rows())
        return;
    const uint32_t offset = CurrentOffset();
    const std::string* name = m_session->LabelAt(offset);
    std::string text = name ? *name : std::string();
    if (!PromptLine("Rename Label", "Name (empty: none):", &text))
        return;
    std::string error;
    // Edited has already shown a failure, so the result is not looked at.
    RenameAt(offset, text, &error);
}

void TracedListing::Comment() {
    if (!Usable() || !m_port->Rows())
        return;
    const uint32_t offset = CurrentOffset();
    const std::string* now = m_session->CommentAt(offset);
    std::string text = now ? *now : std::string();
    if (!PromptLines("Comment", "Comment (several lines; empty: none):", &text))
        return;
    std::string error;
    CommentAt(offset, text, &error);
}

void TracedListing::Mark(int kind) {
    if (!Usable() || !m_port->Rows())
        return;
    int first = 0, last = 0;
    m_port->Selection(&first, &last);
    int m = 1, x = 1;
    WidthsAt(m_session->Result(), m_port->Rows()->OffsetOf(first), &m, &x);
    // Only code asks for widths, and a cancel there marks nothing. The widths of the first
    // selected row are proposed, since the mark starts at it.
    if (kind == ProjectMark::CODE && !PromptWidths("Mark as Code: widths at its start", &m, &x))
        return;
    std::string error;
    // The kind is the index here, so kMarkNames must keep the order of ProjectMark's kinds,
    // including the long table that no command above sets.
    if (MarkRows(first, last, kind, m, x, &error))
        m_tell(std::string("Marked as ") + kMarkNames[kind]);
}

void TracedListing::SetWidths() {
    if (!Usable() || !m_port->Rows())
        return;
    const uint32_t offset = CurrentOffset();
    int m = 1, x = 1;
    WidthsAt(m_session->Result(), offset, &m, &x);
    if (!PromptWidths("Set Widths", &m, &x))
        return;
    std::string error;
    // Applies to the offset of the current row alone, where Mark takes in the whole selection.
    // Edited reports a failure, so nothing is left to do with the result.
    Edited(m_session->SetWidthOverride(offset, TraceWidths{int8_t(m), int8_t(x)}, &error), error);
}

void TracedListing::Undo() {
    if (!Usable() || !m_session->CanUndo())
        return;
    // Fetched before the step is undone, because afterwards it would no longer describe that step.
    const std::string what = m_session->UndoText();
    if (Edited(m_session->Undo(), ""))
        m_tell("Undone: " + what);
}

void TracedListing::Redo() {
    if (!Usable() || !m_session->CanRedo())
        return;
    // Read before the call for the same reason as in Undo.
    const std::string what = m_session->RedoText();
    if (Edited(m_session->Redo(), ""))
        m_tell("Redone: " + what);
}

// ---- Files exchanged with emulator debuggers ----------------------------------

void TracedListing::ImportLabels() {
    if (!m_session)
        return;
    std::string path;
    if (!ChooseFile(true, "sym", "Symbol files (*.sym)|*.sym|All Files (*.*)|*.*||", "", &path))
        return;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        m_fail("Can't read " + Shown(path) + ": " + reason);
        return;
    }
    SymbolFile symbols = ReadSymbolFile(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    // The labels are moved out of symbols here, but its errors stay and are read below.
    const std::vector<TraceLabel> labels = RomLabelsOf(*m_session, std::move(symbols.labels));
    std::vector<std::string> skipped;
    const bool taken = m_session->ImportLabels(labels, &skipped);
    // The import can come from the linear listing before any trace was made, and Edited builds
    // rows from the session, so the trace has to exist first.
    EnsureTraced();
    // If no label was taken, the first error found in the file explains it, where there is one.
    Edited(taken,
           symbols.errors.empty() ? "No label taken from " + Shown(path) : symbols.errors[0]);
    // With 120 labels and 5 of them skipped this reads "Labels taken: 115, left out: 5".
    if (taken)
        m_tell("Labels taken: " + std::to_string(labels.size() - skipped.size()) +
               (skipped.empty() ? "" : ", left out: " + std::to_string(skipped.size())));
}

void TracedListing::ExportLabels() {
    if (!m_session)
        return;
    // Traced before the labels are read, since an export from the linear listing may be the first
    // to need the trace.
    EnsureTraced();
    std::string path;
    if (!ChooseFile(false, "sym", "Symbol files (*.sym)|*.sym||", BesideRom(m_romPath, ".sym"),
                    &path))
        return;
    std::string error;
    if (!WriteFileText(path, WriteSymbolFile(m_session->Labels(), m_session->Map()), &error))
        m_fail("Can't write " + Shown(path) + ": " + error);
}

void TracedListing::ImportLog() {
    if (!m_session)
        return;
    std::string path;
    if (!ChooseFile(true, "cdl", "Code/data logs (*.cdl)|*.cdl|All Files (*.*)|*.*||", "", &path))
        return;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> flags;
    std::string error;
    // The second step runs only if the first succeeded, so error holds the reason of the one that
    // failed, and the session's log stays as it was on either failure.
    if (!ReadWholeFile(path, &bytes, &error) || !ReadCdl(bytes, m_session->Rom(), &flags, &error)) {
        m_fail("Can't take " + Shown(path) + ": " + error);
        return;
    }
    m_session->SetLog(std::move(flags));
    // Called directly because EnsureTraced would do nothing if a trace was already there, and that
    // one was made without this log.
    m_session->Retrace();
    m_traced = true;
    Refresh();
    m_tell("Code/data log taken: " + Shown(path));
}

void TracedListing::ExportLog() {
    if (!m_session)
        return;
    EnsureTraced();
    std::string path;
    if (!ChooseFile(false, "cdl", "Code/data logs (*.cdl)|*.cdl||", BesideRom(m_romPath, ".cdl"),
                    &path))
        return;
    const std::vector<uint8_t> log = MakeCdl(m_session->Result(), m_session->Rom());
    std::string error;
    // Building the string from the range keeps the zero bytes of the log, at which a C string
    // would end.
    if (!WriteFileText(path, std::string(log.begin(), log.end()), &error))
        m_fail("Can't write " + Shown(path) + ": " + error);
}

// ---- Patches ---------------------------------------------------------------

void TracedListing::PatchRow(int row) {
    // The view calls this with the row that was activated. Rows that are not instructions do
    // nothing, and neither does any row while a run is on.
    const RowSource* rows = m_port ? m_port->Rows() : nullptr;
    if (!m_session || !rows || row < 0 || row >= rows->Count() ||
        rows->Kind(row) != RowKind::INSTRUCTION || g_isRunning || RunExists())
        return;
    const uint32_t offset = rows->OffsetOf(row);
    const TraceResult& result = m_session->Result();
    const RomBytes rom = RomBytes::Of(g_romImage);
    uint64_t at = 0;
    // The image's buffer is read at the position found here, not at the trace's offset; the dialog
    // and the patch itself keep the offset.
    if (offset >= result.bytes.size() || !rom.Position(offset, &at))
        return;
    CPatchDialog dialog;
    dialog.m_accIs8Bit = result.M(offset);
    dialog.m_indexIs8Bit = result.X(offset);
    dialog.m_offset = offset;
    // Near the end of the image fewer bytes are left than the dialog can hold. The copy below and
    // the write after the dialog both go by this count, so they stay inside the image.
    dialog.m_bytesInImage = int(std::min<uint64_t>(PATCH_BYTE_COUNT, rom.size - at));
    for (int k = 0; k < dialog.m_bytesInImage; ++k)
        dialog.m_bytes[k] = rom.buffer[at + uint64_t(k)];
    const INT_PTR answer = dialog.DoModal();
    if (answer == 0 || answer == -1)
        return;
    // The test for a run was made before the dialog opened, so one is stopped here again before
    // the bytes change.
    StopRunAndWait();
    WritePatchBytes(g_romImage, dialog.m_offset, dialog.m_bytes, dialog.m_bytesInImage);
    // Follows the write, as it copies the patched image into the session and rebuilds the rows;
    // the callbacks after it then find the new listing.
    RomChanged();
    if (m_changed)
        m_changed();
    if (onPatched)
        onPatched();
}
