// What a trace gives to read: its labels, and the walk over the image in file
// order that the text, ca65 and map writers share. The ca65 source places
// each bank at its bus address, so that its labels carry real addresses,
// and ld65 links it back into exactly the image's bytes.
#pragma once

#include "Ca65Writer.h"
#include "Decoder.h"
#include "Notation.h"
#include "Trace.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a label names, which its generated name says: routines "sub_",
// branch and jump targets "loc_", data "dat_", tables "tbl_", each with the
// six digits of the bus address ("sub_C08000").
enum class TraceLabelKind : uint8_t {
    GIVEN,   // a name from a labels file
    VECTOR,  // an interrupt vector's name (RESET, NMI, ...)
    ENTRY,   // a name given with an entry point
    ROUTINE, // sub_: called (JSR, JSL, a call table) or an entry point
    CODE,    // loc_: a branch or jump target
    DATA,    // dat_: read or written as data by an instruction
    TABLE,   // tbl_: a table the trace followed
};

// A name for one image offset.
struct TraceLabel {
    uint32_t offset = 0;
    std::string name;
    TraceLabelKind kind = TraceLabelKind::GIVEN;
};

// True when ca65 takes `name` as a label: a letter or '_' first, then
// letters, digits and '_', and neither a register letter (A, X, Y, S, Z)
// nor a 65816 mnemonic, in either case.
bool IsCa65Name(std::string_view name);
// The name made acceptable: every other character becomes '_', a '_' goes
// in front of a leading digit, and one behind a reserved word. Unchanged
// when IsCa65Name already holds.
std::string MangleCa65Name(std::string_view name);

// The fixed-form name of an image offset without a given name: "L_" and the
// six digits of its bus address under the map ("L_C08000").
std::string AddressLabelName(RomMap map, uint32_t offset);
// The generated name of a label of `kind` (ROUTINE, CODE, DATA or TABLE):
// its prefix and the six digits of the bus address ("loc_C08010").
std::string GeneratedLabelName(TraceLabelKind kind, RomMap map, uint32_t offset);

// The labels of a trace, sorted by offset, one name per offset, each name
// used once.
class TraceLabels {
public:
    // Names, in this order of precedence: `given` (from a labels file,
    // already acceptable to ca65), the vector names of the entries (RESET,
    // NMI, IRQ, COP_, BRK_, ABORT; the emulation vector of a kind whose
    // native vector also names ROM gets "EMU_" in front), the names given
    // with entries, and a generated name (GeneratedLabelName) for every
    // other call target and entry (ROUTINE), jump and branch target (CODE),
    // table the trace followed (TABLE), and data an instruction reads or
    // writes (DATA, from the trace's refs). A reference into data a few
    // bytes behind another label is written as that label and a distance
    // (`dat_C08120+2`), one into an instruction as the instruction's label
    // and a distance, one into a table as the table's: those get no label
    // of their own. A given name that is the generated one of its own
    // offset counts as generated (a symbol file written here reads back to
    // the same output). A name that is already taken gets "_2", "_3"...
    // behind it, given names keeping theirs; `renamed` (when given)
    // receives "old -> new" for each given name changed. Linear in the
    // image size and the number of names.
    void Build(const TraceResult& trace, uint32_t romSize, const std::vector<TraceLabel>& given,
               std::vector<std::string>* renamed = nullptr);
    // The name of `offset`, or null.
    const std::string* Find(uint32_t offset) const;
    // The index in All() of the label of `offset`, or of the last label
    // before it (All().size() when none is).
    size_t AtOrBefore(uint32_t offset) const;
    const std::vector<TraceLabel>& All() const { return m_labels; }

private:
    std::vector<TraceLabel> m_labels;
};

// How far behind a label a data reference is written as that label and a
// distance (`dat_C08120+3`) rather than getting a label of its own: the
// fields of a record, the high byte of a table of words, the operand of an
// instruction. Into a table the trace followed, any distance.
constexpr uint32_t DATA_LABEL_REACH = 3;

// True for a reference that names data by a label: a read or write of ROM
// or the pointer or table an indirect jump reads there, except a read or
// write by an absolute (16-bit) operand below $8000. Such an address is
// ROM only when the data bank is taken as the program bank, and there it is
// mostly a register or RAM under another data bank: the trace cannot tell,
// and a wrong label is worse than none.
bool NamesDataByLabel(const TraceResult& trace, const TraceRef& ref);

// The base name of a vector's label (before EMU_ and before mangling).
const char* VectorBaseName(TraceVector vector);

// The part of the file a writer covers: image offsets [start, end); offsets
// below 0 reach into the copier header.
struct TraceSpan {
    int64_t start = 0;
    int64_t end = 0;
};

// One memory area of the ca65 source and its ld65 configuration: the
// copier header, or the part of one bank of the map inside the span.
struct TraceSegment {
    std::string name; // "HEADER", "BANK00", "BANK01", ...
    uint32_t bus = 0; // address of its first byte
    int64_t start = 0;
    int64_t end = 0;
};
std::vector<TraceSegment> TraceSegments(RomMap map, const RomBytes& rom, TraceSpan span);

// A comment at one image offset (from a project), written as "; " lines
// before the row that holds that offset, ahead of its label. The text may
// hold several lines ('\n' between them).
struct TraceComment {
    uint32_t offset = 0;
    std::string text;
    bool operator==(const TraceComment&) const = default;
};

// What every writer reads. The tables and bytes are those the trace ran on.
struct TraceWriteInput {
    const DecoderTables* tables = nullptr;
    RomBytes rom;
    const TraceResult* trace = nullptr;
    const TraceLabels* labels = nullptr;
    TraceSpan span;
    unsigned notation = OFFSET_HEX; // how text lines write their address (OffsetMode)
    // Comments sorted by offset, or null; the text and ca65 writers write
    // those inside the span, the map writer none.
    const std::vector<TraceComment>* comments = nullptr;
};

// Each gives false when the sink refused text.
//
// Text: a label line before each named offset; an instruction line per
// traced instruction with its address ("C0/8000" under a map notation, the
// file offset otherwise), bytes, mnemonic, operand (branch, jump and call
// targets by name) and widths ("M:1 X:1", then " ?" where a width was
// assumed); the other bytes as .byte rows of up to 16.
bool WriteTraceText(const TraceWriteInput& input, Ca65Sink& sink);
// ca65 source: a segment per TraceSegments area, labels at their places,
// instruction lines through Ca65Forms with branch, jump and call targets by
// name (written so the bytes stay the same), the rest as .byte.
bool WriteTraceCa65(const TraceWriteInput& input, Ca65Sink& sink);
// One line per traced instruction: offset (6 hex digits), tab, length,
// tab, 8 or 16 for M, tab, 8 or 16 for X.
bool WriteTraceMap(const TraceWriteInput& input, Ca65Sink& sink);
// The ld65 configuration that links WriteTraceCa65's source of the same
// span: one memory area and segment per TraceSegments area, in file order,
// into one file without filling.
std::string TraceLd65Config(RomMap map, const RomBytes& rom, TraceSpan span);
