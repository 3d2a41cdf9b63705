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
#include "ProgramDir.h"
#include "RangeText.h"
#include "RomCommands.h"
#include "RomHeader.h"
#include "Trace.h"
#include "TraceFiles.h"
#include "TraceOutput.h"
#include "WholeFile.h"

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* MapName(RomMap map) {
    return MemoryMapOf(map).Name();
}

std::string BusText(uint32_t bus) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X:%04X", unsigned(bus >> 16) & 0xFF,
                  unsigned(bus & 0xFFFF));
    return text;
}

std::string WidthsText(TraceWidths widths) {
    auto one = [](const char* name, int8_t value) {
        return std::string(name) + (value < 0 ? "?" : value ? "8" : "16");
    };
    return one("m", widths.m) + " " + one("x", widths.x);
}

// What one run of the command holds.
struct Session {
    const DisOptions& options;
    std::vector<uint8_t> file;
    RomBytes rom;
    uint32_t imageSize = 0;
    RomMap map = ROM_MAP_LOROM;
    bool headerValid = false;
    unsigned notation = OFFSET_HEX; // how the text writes addresses
    TraceOptions trace;
    std::unique_ptr<DecoderTables> tables = std::make_unique<DecoderTables>();

    explicit Session(const DisOptions& o) : options(o) {}
    void Note(const std::string& message) const {
        if (!options.quiet)
            Complain(message);
    }
};

bool LoadTables() {
    const std::string programDir = GetProgramDirectory().str();
    if (LoadFormatFiles(programDir.c_str()))
        return true;
    Complain(FormatFilesMissing(programDir));
    return false;
}

// The ROM read-only, and the map: named by the notation, or by the header.
bool LoadRom(Session* s) {
    if (!ReadRomFile(s->options.romPath, &s->file))
        return false;
    const uint32_t size = uint32_t(s->file.size());
    s->rom = {s->file.data(), s->file.size(), int64_t(HeaderSizeFor(size))};
    s->imageSize = uint32_t(s->rom.End());
    if (s->imageSize == 0) {
        Complain("ROM '" + s->options.romPath + "' holds no byte to trace");
        return false;
    }
    RomHeaderInfo info;
    const bool read = ReadRomHeader(s->file.data(), size, uint32_t(s->rom.base), &info);
    s->headerValid = read && info.headerValid;
    const int notation = s->options.notation;
    if (notation == OFFSET_HIROM || notation == OFFSET_LOROM)
        s->map = notation == OFFSET_HIROM ? ROM_MAP_HIROM : ROM_MAP_LOROM;
    else
        s->map = read ? info.map : ROM_MAP_LOROM;
    if (s->headerValid && s->map != info.map)
        s->headerValid = false; // the header the notation names is not the one found
    s->notation = notation == NOTATION_AUTO
                      ? unsigned(s->map == ROM_MAP_HIROM ? OFFSET_HIROM : OFFSET_LOROM)
                      : unsigned(notation);
    return true;
}

// The --entry points as bus addresses of ROM bytes.
bool AddEntries(Session* s) {
    for (const std::string& text : s->options.entries) {
        EntryText entry;
        std::string error;
        ParseEntryText(text, &entry, &error); // checked with the command line
        TraceEntry traced;
        traced.widths.m = int8_t(entry.m);
        traced.widths.x = int8_t(entry.x);
        if (s->notation == OFFSET_DECIMAL || s->notation == OFFSET_HEX) {
            const uint32_t offset =
                ParseNumber(entry.address.c_str(), s->notation == OFFSET_DECIMAL ? 10 : 16);
            if (offset >= s->imageSize) {
                Complain("--entry " + text + " lies beyond the ROM image (" +
                         std::to_string(s->imageSize) + " bytes)");
                return false;
            }
            traced.bus = RomOffsetToBus(s->map, offset);
            if (traced.bus == 0xFFFFFFFFu) {
                Complain("--entry " + text + " is a byte the " + MapName(s->map) +
                         " map does not show");
                return false;
            }
        } else {
            traced.bus = ParseNumber(entry.address.c_str(), 16);
            if (!BusToRomOffset(s->map, traced.bus, s->imageSize, nullptr)) {
                const uint32_t bank = (traced.bus >> 16) & 0xFF;
                const bool ram = bank == 0x7E || bank == 0x7F ||
                                 ((traced.bus & 0xFFFF) < 0x2000 && (bank & 0x40) == 0);
                Complain("--entry " + text + " is not ROM under the " + MapName(s->map) + " map" +
                         (ram ? " (it is RAM)"
                          : BusToRomOffset(s->map, traced.bus, 0xFFFFFFFFu, nullptr)
                              ? " (it lies beyond the ROM's end)"
                              : ""));
                return false;
            }
        }
        s->trace.entries.push_back(traced);
    }
    return true;
}

bool ReadLog(Session* s) {
    if (s->options.cdlIn.empty())
        return true;
    std::vector<uint8_t> file;
    std::string reason;
    if (!ReadWholeFile(s->options.cdlIn, &file, &reason) ||
        !ReadCdl(file, s->rom, &s->trace.log, &reason)) {
        Complain("code/data log '" + s->options.cdlIn + "': " + reason);
        return false;
    }
    return true;
}

// The names of --labels, as image offsets; those of RAM and registers are
// left out (a symbol file names them too).
bool ReadLabels(Session* s, std::vector<TraceLabel>* given) {
    if (s->options.labelsIn.empty())
        return true;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(s->options.labelsIn, &bytes, &reason)) {
        Complain("cannot read labels '" + s->options.labelsIn + "': " + reason);
        return false;
    }
    SymbolFile symbols =
        ReadSymbolFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       s->options.labelsIn);
    for (const std::string& error : symbols.errors)
        Complain(error);
    if (!symbols.errors.empty())
        return false;
    for (const std::string& note : symbols.notes)
        s->Note(note);
    for (const SymbolLabel& label : symbols.labels) {
        uint32_t offset;
        if (BusToRomOffset(s->map, label.bus, s->imageSize, &offset))
            given->push_back({offset, label.name});
    }
    return true;
}

// The part written: the whole file for ca65 source (copier header
// included), the whole image otherwise, or --start to --end.
bool Span(Session* s, TraceSpan* span) {
    DisOptions resolved = s->options;
    resolved.notation = int(s->notation);
    std::string error;
    if (!ResolveRangeTexts(&resolved, &error)) {
        Complain(error);
        return false;
    }
    const bool source = s->options.format == OutputFormat::Ca65;
    const int64_t end = int64_t(s->imageSize);
    auto offsetOf = [&](const std::string& text) {
        const uint32_t value = ParseOffset(text.c_str(), s->notation);
        const int64_t asSigned = int64_t(int32_t(value));
        return source && asSigned < 0 && asSigned >= -s->rom.base ? asSigned : int64_t(value);
    };
    span->start =
        !s->options.startGiven ? (source ? -s->rom.base : 0) : offsetOf(resolved.startText);
    span->end =
        s->options.rangeOption.empty() ? end : std::min(end, offsetOf(resolved.endText) + 1);
    if (span->start >= end) {
        Complain("range refused: the start " + s->options.startText +
                 " lies at or beyond the end of the ROM image");
        return false;
    }
    if (span->end <= span->start) {
        Complain("range refused: the end offset " + s->options.endText + " lies before the start " +
                 s->options.startText);
        return false;
    }
    return true;
}

bool WriteOut(const std::string& path, const std::string& romPath, const void* data, size_t size,
              const char* what) {
    std::string reason;
    if (SameFile(path, romPath)) {
        Complain(std::string("cannot write the ") + what + " '" + path + "': it is the ROM itself");
        return false;
    }
    if (WriteWholeFile(path, data, size, true, &reason) == WriteOutcome::Written)
        return true;
    Complain(std::string("cannot write the ") + what + " '" + path + "': " + reason);
    return false;
}

void Report(const Session& s, const TraceResult& result, const TraceLabels& labels) {
    if (s.options.quiet)
        return;
    if (!s.headerValid)
        Complain("the ROM has no valid " + std::string(MapName(s.map)) +
                 " header: its vectors are not traced, only --entry and --cdl");
    for (const TraceEntry& entry : result.entries) {
        std::string from = "--entry";
        if (entry.vector != VECTOR_NONE)
            from = std::string(entry.vector <= VECTOR_NATIVE_IRQ ? "native " : "emulation ") +
                   VectorBaseName(entry.vector) + " vector";
        uint32_t offset;
        const std::string* name = BusToRomOffset(result.map, entry.bus, s.imageSize, &offset)
                                      ? labels.Find(offset)
                                      : nullptr;
        Complain("entry " + BusText(entry.bus) + (name ? " " + *name : std::string()) + " (" +
                 from + "), " + WidthsText(entry.widths));
    }
    Complain("traced " + std::to_string(result.instructions) +
             " instructions: " + std::to_string(result.codeBytes) + " code bytes, " +
             std::to_string(result.dataBytes) + " data bytes (" + MapName(result.map) + ")");
    static const char* const KINDS[] = {"conflict", "cannot follow", "outside the ROM",
                                        "cut by the end", "runs into the next bank"};
    for (const TraceProblem& problem : result.problems) {
        const char* kind = problem.kind < std::size(KINDS) ? KINDS[problem.kind] : "problem";
        Complain(BusText(problem.bus) + ": " + kind + (problem.text.empty() ? "" : ": ") +
                 problem.text);
    }
}

} // namespace

int RunTrace(const DisOptions& options) {
    Session s(options);
    if (!LoadTables() || !LoadRom(&s))
        return 1;
    s.tables->Load();
    s.trace.map = s.map;
    s.trace.useVectors = s.headerValid;
    s.trace.defaultM = options.m8 ? 1 : 0;
    s.trace.defaultX = options.x8 ? 1 : 0;
    std::vector<TraceLabel> given;
    if (!AddEntries(&s) || !ReadLog(&s) || !ReadLabels(&s, &given))
        return 1;
    if (!s.headerValid && s.trace.entries.empty() && s.trace.log.empty()) {
        Complain("nothing to trace: the ROM has no valid " + std::string(MapName(s.map)) +
                 " header, and no --entry or --cdl was given");
        return 1;
    }
    TraceSpan span;
    if (!Span(&s, &span))
        return 1;

    const TraceResult result = Trace(*s.tables, s.rom, s.trace);
    TraceLabels labels;
    std::vector<std::string> renamed;
    labels.Build(result, s.imageSize, given, &renamed);
    for (const std::string& change : renamed)
        s.Note("label renamed, its name being taken: " + change);

    DescriptorSink out(STDOUT_FILENO);
    bool written;
    if (options.ld65Config) {
        const std::string config = TraceLd65Config(result.map, s.rom, span);
        written = out.Write(config.data(), config.size());
    } else {
        TraceWriteInput input;
        input.tables = s.tables.get();
        input.rom = s.rom;
        input.trace = &result;
        input.labels = &labels;
        input.span = span;
        input.notation = s.notation;
        written = options.format == OutputFormat::Ca65  ? WriteTraceCa65(input, out)
                  : options.format == OutputFormat::Map ? WriteTraceMap(input, out)
                                                        : WriteTraceText(input, out);
    }
    if (!written) {
        Complain(std::string("cannot write the output: ") + std::strerror(out.Error()));
        return 1;
    }
    if (!options.symOut.empty()) {
        const std::string symbols = WriteSymbolFile(labels, result.map);
        if (!WriteOut(options.symOut, options.romPath, symbols.data(), symbols.size(),
                      "symbol file"))
            return 1;
    }
    if (!options.cdlOut.empty()) {
        const std::vector<uint8_t> log = MakeCdl(result, s.rom);
        if (!WriteOut(options.cdlOut, options.romPath, log.data(), log.size(), "code/data log"))
            return 1;
    }
    Report(s, result, labels);
    return 0;
}
