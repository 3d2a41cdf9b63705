// zova-dis --trace: the code followed from its entry points, written as
// text, ca65 source (or its ld65 configuration) or a map, with the labels
// and the code/data log beside it when asked for.
#include "TraceCommand.h"

#include "ConsoleView.h"
#include "DescriptorSink.h"
#include "Disassemble.h"
#include "FormatTables.h"
#include "MemoryMap.h"
#include "Notation.h"
#include "OutputFile.h"
#include "ProgramDir.h"
#include "RangeText.h"
#include "RomCommands.h"
#include "RomHeader.h"
#include "Session.h"
#include "SessionInputs.h"
#include "Trace.h"
#include "TraceFiles.h"
#include "TraceOutput.h"
#include "WholeFile.h"
#include "trace/Report.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A negative width is unknown, 0 means 16 bits and any other value 8 bits: m = 1 with x = 0 gives
// "m8 x16", and m = -1 gives "m?".
std::string EntryWidthsText(TraceWidths widths) {
    auto one = [](const char* name, int8_t value) {
        return std::string(name) + (value < 0 ? "?" : value ? "8" : "16");
    };
    return one("m", widths.m) + " " + one("x", widths.x);
}

// What one run of the command holds.
struct Run {
    // Held by reference, so the options must outlive the run.
    const DisOptions& options;
    // Declared ahead of the session, which is constructed from these tables: members are destroyed
    // in reverse order, so the session goes first.
    std::unique_ptr<DecoderTables> tables = std::make_unique<DecoderTables>();
    std::unique_ptr<Session> session;
    unsigned notation = OFFSET_HEX;       // how the text writes addresses (EngineNotation)
    int userNotation = OFFSET_HEX;        // the options' notation, auto resolved
    std::vector<std::string> headerNotes; // RomHeaderNotes of the header found

    explicit Run(const DisOptions& o) : options(o) {}
    // For remarks that --quiet may drop. Errors that end the run call Complain directly and are
    // said in any case.
    void Note(const std::string& message) const {
        if (!options.quiet)
            Complain(message);
    }
};

// RunTrace calls this first, so missing format files end the run before the ROM is read.
bool LoadTables() {
    const std::string programDir = GetProgramDirectory().str();
    if (LoadFormatFiles(programDir.c_str()))
        return true;
    Complain(FormatFilesMissing(programDir));
    return false;
}

// The ROM read-only, its project (--project, or a new one), and the map:
// named by the notation, else by the project, else by the header.
bool OpenSession(Run* r) {
    std::vector<uint8_t> file;
    if (!ReadRomFile(r->options.romPath, &file))
        return false;
    r->session = std::make_unique<Session>(*r->tables);
    Session& s = *r->session;
    std::string error;
    if (!s.OpenRom(std::move(file), &error)) {
        Complain("ROM '" + r->options.romPath + "' holds no byte to trace");
        return false;
    }
    // Only a project made for another ROM gets the hint about --force; any other problem is
    // reported as it stands.
    if (!r->options.projectIn.empty()) {
        ProjectProblem problem = s.OpenProject(r->options.projectIn, r->options.force);
        if (problem) {
            Complain(problem.message + (problem.kind == ProjectProblem::OTHER_ROM
                                            ? " (--force takes it all the same)"
                                            : ""));
            return false;
        }
    }
    const int notation = r->options.notation;
    const Project& p = s.GetProject();
    // Starts as the project's map and changes only when the notation names one. Decimal, hex and
    // auto name none, so the project's map stays. The note below compares the two, so it comes
    // before the settings are handed to the session.
    RomMap map = p.map;
    NotationMap(notation, &map);
    if (!r->options.projectIn.empty() && map != p.map)
        r->Note("the " + std::string(RomMapName(map)) + " map of --notation is used, not the " +
                RomMapName(p.map) + " map of the project");
    // --m8 and --x8 say 8 bits; otherwise the project's widths (16 bits in a new one).
    const TraceWidths widths{int8_t(r->options.m8 ? 1 : p.defaultWidths.m),
                             int8_t(r->options.x8 ? 1 : p.defaultWidths.x)};
    // Jump tables and vectors keep the project's own settings; only the map and the widths can be
    // overridden from the command line.
    s.SetTraceSettings(map, widths, p.followJumpTables, p.useVectors, &error);
    RomHeaderInfo info;
    if (ReadRomHeader(s.File().data(), uint32_t(s.File().size()), uint32_t(s.Rom().base), &info))
        r->headerNotes = RomHeaderNotes(info);
    // Auto follows the map chosen above. With an ExHiROM map it becomes NOTATION_EXHIROM here, and
    // EngineNotation then gives OFFSET_HIROM for the engine, so the two fields can differ.
    r->userNotation = notation == NOTATION_AUTO ? NotationOfMap(map) : notation;
    r->notation = EngineNotation(r->userNotation);
    return true;
}

// The --entry points, into the project.
bool AddEntries(Run* r) {
    Session& s = *r->session;
    for (const std::string& text : r->options.entries) {
        EntryText entry;
        std::string error;
        ParseEntryText(text, &entry, &error); // checked with the command line
        // Decimal and hex entries are image offsets; under a map notation they are bus addresses,
        // read in hexadecimal. So "32768" in decimal is offset 0x8000, while "018000" under LoROM
        // is bank 01, address 8000, which is the same byte.
        const bool isOffset = r->notation == OFFSET_DECIMAL || r->notation == OFFSET_HEX;
        const uint32_t value =
            ParseNumber(entry.address.c_str(), r->notation == OFFSET_DECIMAL ? 10 : 16);
        uint32_t offset, bus;
        // Whichever form was given, both the image offset and the bus address come back, and
        // AddEntry is handed both. The first entry that resolves to no ROM byte ends the run.
        if (!ResolveEntry(s, value, isOffset, &offset, &bus, &error)) {
            Complain("--entry " + text + " " + error);
            return false;
        }
        s.AddEntry(offset, {int8_t(entry.m), int8_t(entry.x)}, &error, bus);
    }
    return true;
}

// Succeeds at once without --cdl, since the file is loaded only when a path was given.
bool ReadLog(Run* r) {
    std::string error;
    if (r->options.cdlIn.empty() || LoadLogFile(*r->session, r->options.cdlIn, &error))
        return true;
    Complain(error);
    return false;
}

// The names of --labels, into the project where it names nothing yet.
bool ReadLabels(Run* r) {
    if (r->options.labelsIn.empty())
        return true;
    std::vector<TraceLabel> labels;
    std::vector<std::string> errors, notes;
    // Complaints about the file are printed whatever the result, but only a false result stops the
    // run. The notes of reading and of importing share one list and are said together.
    const bool read = ReadLabelsFile(*r->session, r->options.labelsIn, &labels, &errors, &notes);
    for (const std::string& error : errors)
        Complain(error);
    if (!read)
        return false;
    r->session->ImportLabels(labels, &notes);
    for (const std::string& note : notes)
        r->Note(note);
    return true;
}

// The part written: the whole file for ca65 source (copier header
// included), the whole image otherwise, or --start to --end.
bool Span(const Run& r, TraceSpan* span) {
    // A copy, because ResolveRangeTexts rewrites the texts in place, while the refusals below
    // quote the range as the user typed it.
    DisOptions resolved = r.options;
    // ResolveRangeTexts needs a settled notation, so auto is replaced before the call.
    resolved.notation = r.userNotation;
    std::string error;
    if (!ResolveRangeTexts(&resolved, &error)) {
        Complain(error);
        return false;
    }
    const bool source = r.options.format == OutputFormat::Ca65;
    const Session& s = *r.session;
    const int64_t end = int64_t(s.ImageSize());
    // The length of the copier header. Image offsets count from behind it, so the header's bytes
    // lie at -base up to -1.
    const int64_t base = s.Rom().base;
    // ParseOffset gives an unsigned value, so a header offset arrives wrapped: -512 comes as
    // 4294966784. For ca65 source with a header of at least 512 bytes it is turned back into -512.
    // Otherwise it stays large, so as a start it is refused below as beyond the image.
    auto offsetOf = [&](const std::string& text) {
        const uint32_t value = ParseOffset(text.c_str(), r.notation);
        const int64_t asSigned = int64_t(int32_t(value));
        return source && asSigned < 0 && asSigned >= -base ? asSigned : int64_t(value);
    };
    span->start = !r.options.startGiven ? (source ? -base : 0) : offsetOf(resolved.startText);
    // The span's end is exclusive while --end names the last byte wanted, hence the + 1: an end of
    // 7FFF gives 0x8000. An end beyond the image is cut to the image's size and not refused,
    // unlike a start.
    span->end = r.options.rangeOption.empty() ? end : std::min(end, offsetOf(resolved.endText) + 1);
    if (span->start >= end) {
        Complain("range refused: the start " + r.options.startText +
                 " lies at or beyond the end of the ROM image");
        return false;
    }
    // Start and end on the same byte are accepted: 0x100 to 0x100 gives the span 0x100 to 0x101,
    // one byte.
    if (span->end <= span->start) {
        Complain("range refused: the end offset " + r.options.endText + " lies before the start " +
                 r.options.startText);
        return false;
    }
    return true;
}

// An output file by the policy of every front end (OutputFile.h).
bool WriteOut(const std::string& path, const std::string& romPath, const void* data, size_t size,
              const char* what, bool force) {
    // A target refused here is never opened for writing, as WriteOutput runs only while there is
    // no problem. The ROM's path is passed along as a file the target is checked against.
    std::string problem = OutputRefusal(what, path, {{"ROM", romPath}});
    if (problem.empty())
        problem = WriteOutput(what, path, data, size, force, [&](const std::string& note) {
            Complain(std::string("the ") + what + " '" + path + "' is " + note);
        });
    if (!problem.empty())
        Complain(problem);
    // An empty problem text stands for success throughout this function.
    return problem.empty();
}

// Whether --write-project may write its file, asked before anything is
// written: by the policy of every output, except that the project this run
// read is replaced without --force (it read as a project: nothing is lost).
// A file there that does not read as a project says so, and is replaced
// only with --force like any other.
bool ProjectTargetOk(const Run& r, bool* replace) {
    const std::string& path = r.options.projectOut;
    *replace = r.options.force;
    // Without --write-project there is nothing to check, and RunTrace does not call WriteProject
    // either.
    if (path.empty())
        return true;
    std::string problem = OutputRefusal("project", path, {{"ROM", r.options.romPath}});
    if (!problem.empty()) {
        Complain(problem);
        return false;
    }
    // Compares the files and not the spelling of the paths, so another path to the project just
    // read also sets `replace`.
    if (!r.options.projectIn.empty() && SameFile(path, r.options.projectIn))
        *replace = true;
    else if (!r.options.force)
        if (ProjectProblem unreadable = CheckProjectTarget(path)) {
            Complain("not writing the project: " + unreadable.message + "; --force writes over it");
            return false;
        }
    return true;
}

// --write-project: the project as this trace used it, with the ROM's
// identity; `replace` as ProjectTargetOk gave it before the trace.
bool WriteProject(const Run& r, bool replace) {
    const std::string text = WriteProjectText(r.session->ProjectToSave());
    return WriteOut(r.options.projectOut, r.options.romPath, text.data(), text.size(), "project",
                    replace);
}

// Sums up the finished trace: header notes, where the vectors came from, the entries, the totals,
// then the problems. Nothing here changes the exit status, and --quiet drops all of it.
void Report(const Run& r) {
    if (r.options.quiet)
        return;
    for (const std::string& note : r.headerNotes)
        Complain(note);
    const Session& s = *r.session;
    const TraceResult& result = s.Result();
    const char* mapName = RomMapName(s.Map());
    // Asked before HeaderValid, so that a guessed map gets its own message and not the one saying
    // that the vectors were left out.
    if (s.VectorsGuessed())
        Complain("the ROM has no valid header: traced from the vectors of the " +
                 std::string(mapName) + " map, which its size and contents make likelier");
    else if (!s.HeaderValid())
        Complain("the ROM has no valid " + std::string(mapName) +
                 " header: its vectors are not traced, only --entry and --cdl");
    // The origin is "--entry" unless the entry carries a vector or a name starting with SA1_. The
    // native vectors must come first in the enum, up to VECTOR_NATIVE_IRQ, for the comparison to
    // tell them from the emulation ones.
    for (const TraceEntry& entry : result.entries) {
        std::string from = "--entry";
        if (entry.vector != VECTOR_NONE)
            from = std::string(entry.vector <= VECTOR_NATIVE_IRQ ? "native " : "emulation ") +
                   VectorBaseName(entry.vector) + " vector";
        else if (entry.name.starts_with("SA1_"))
            from = "the SA-1's vector, as the main CPU set it";
        uint32_t offset;
        // The label is looked up only when the bus address maps to a byte of the image; without
        // one, the entry is printed by its address alone.
        const std::string* name = BusToRomOffset(result.map, entry.bus, s.ImageSize(), &offset)
                                      ? s.LabelAt(offset)
                                      : nullptr;
        Complain("entry " + BusAddressText(entry.bus) + (name ? " " + *name : std::string()) +
                 " (" + from + "), " + EntryWidthsText(entry.widths));
    }
    Complain("traced " + std::to_string(result.instructions) +
             " instructions: " + std::to_string(result.codeBytes) + " code bytes, " +
             std::to_string(result.dataBytes) + " data bytes (" + RomMapName(result.map) + ")");
    // Indexed by the problem's kind, so the order must match that enum. A kind beyond the table is
    // printed as "problem".
    static const char* const KINDS[] = {"conflict", "cannot follow", "outside the ROM",
                                        "cut by the end", "runs into the next bank"};
    for (const TraceProblem& problem : result.problems) {
        const char* kind = problem.kind < std::size(KINDS) ? KINDS[problem.kind] : "problem";
        Complain(BusAddressText(problem.bus) + ": " + kind + (problem.text.empty() ? "" : ": ") +
                 problem.text + (problem.undone ? " (on a path undone as a wrong guess)" : ""));
    }
    const std::string nothing = NothingTracedReason(result, s.ImageSize());
    if (!nothing.empty())
        Complain("nothing traced: " + nothing);
}

} // namespace

// Runs the command in stages: load and check the inputs, refuse bad ranges and project targets,
// trace, write the main output, then the side files, and report last. A stage that fails has said
// why, and the exit status is 1.
int RunTrace(const DisOptions& options) {
    Run r(options);
    if (!LoadTables() || !OpenSession(&r))
        return 1;
    r.tables->Load();
    // These only add to the session's project and inputs; the trace itself waits for Retrace, so
    // it sees them all.
    if (!AddEntries(&r) || !ReadLog(&r) || !ReadLabels(&r))
        return 1;
    Session& s = *r.session;
    // Taken after AddEntries, so the entries counted below include those from --entry as well as
    // the project's.
    const Project& project = s.GetProject();
    const bool codeMark =
        std::any_of(project.marks.begin(), project.marks.end(),
                    [](const ProjectMark& m) { return m.kind == ProjectMark::CODE; });
    // One starting point is enough to go on: a valid header, guessed vectors, an entry, a code
    // mark in the project or a log. Only when all five are absent does the run stop here.
    if (!s.HeaderValid() && !s.VectorsGuessed() && project.entries.empty() && !codeMark &&
        options.cdlIn.empty()) {
        Complain("nothing to trace: the ROM has no valid " + std::string(RomMapName(s.Map())) +
                 " header, no map's RESET vector names the start of a program, and no --entry "
                 "or --cdl was given");
        return 1;
    }
    TraceSpan span;
    bool replace;
    // Both checks come before the trace and before the first byte of output, so a bad range or
    // project target leaves nothing half written.
    if (!Span(r, &span) || !ProjectTargetOk(r, &replace))
        return 1;

    s.Retrace();
    for (const std::string& note : s.Notes())
        r.Note(note);

    DescriptorSink out(STDOUT_FILENO);
    bool written;
    // The configuration takes the place of the traced output, whatever --format says. It gets the
    // same span as the source would, so both must be made with the same range options.
    if (options.ld65Config) {
        const std::string config = TraceLd65Config(s.Map(), s.Rom(), span);
        written = out.Write(config.data(), config.size());
    } else {
        // The writers get the engine's notation, not the user's. Text is the fallback for any
        // format other than ca65 or map.
        const TraceWriteInput input = s.WriteInput(span, r.notation);
        written = options.format == OutputFormat::Ca65  ? WriteTraceCa65(input, out)
                  : options.format == OutputFormat::Map ? WriteTraceMap(input, out)
                                                        : WriteTraceText(input, out);
    }
    if (!written) {
        Complain(std::string("cannot write the output: ") + std::strerror(out.Error()));
        return 1;
    }
    // The side files follow once the main output is out. They are written in turn, and the first
    // failure ends the run, leaving those already written in place and the report unsaid.
    if (!options.symOut.empty()) {
        const std::string symbols = WriteSymbolFile(s.Labels(), s.Map());
        if (!WriteOut(options.symOut, options.romPath, symbols.data(), symbols.size(),
                      "symbol file", options.force))
            return 1;
    }
    if (!options.cdlOut.empty()) {
        const std::vector<uint8_t> log = MakeCdl(s.Result(), s.Rom());
        if (!WriteOut(options.cdlOut, options.romPath, log.data(), log.size(), "code/data log",
                      options.force))
            return 1;
    }
    if (!options.reportOut.empty()) {
        const std::string report = TraceReportText(s.Result(), *r.tables, s.Rom());
        if (!WriteOut(options.reportOut, options.romPath, report.data(), report.size(), "report",
                      options.force))
            return 1;
    }
    // Uses the answer ProjectTargetOk gave before the trace, so the project that was read can be
    // replaced without --force.
    if (!options.projectOut.empty() && !WriteProject(r, replace))
        return 1;
    // Problems found while tracing are only reported; the status is still 0 because every
    // requested output was written.
    Report(r);
    return 0;
}
