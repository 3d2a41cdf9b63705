// The rows of a traced listing: what the text and ca65 writers write, and
// what a window's traced view shows, one row per line (a comment row holds
// all lines of its comment), in file order. A row holds no text: it names a
// kind, the image offset and length it covers and a small index, and is
// rendered to text when it is wanted, in either of two styles (the text
// format's or ca65 source's).
//
// The rows are built once from a TraceWriteInput, in time linear in the
// span and the number of labels, comments, tables and references. Each
// content row (INSTRUCTION, DATA, FILL, TEXT, TABLE_ENTRY) covers bytes;
// the rows that introduce it (SEGMENT, BLANK, COMMENT, XREF, LABEL) stand
// right before it and carry its offset with a length of 0. Offsets never
// decrease from one row to the next, so both directions of lookup are
// binary searches.
//
// The order before a content row is: SEGMENT (where a bank starts), BLANK
// (before a routine's or a data label, and where code gives way to data or
// data to code), the XREF note of the row's label, COMMENT rows (the
// user's, in their order, right above the label they are about), its
// LABEL, the LABEL rows of offsets inside an instruction, then the content
// row itself.
#pragma once

#include "TraceOutput.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TraceRowKind : uint8_t {
    SEGMENT,     // a ca65 segment starts (a bank, or the copier header): index into
                 // Segments(); no line in the text style
    BLANK,       // an empty line
    COMMENT,     // a user comment (all its lines): index into the input's comments
    XREF,        // "; called from ..." of a routine or data label: index into the labels
    LABEL,       // a label: index into the labels; `inside` bytes into the instruction after it
    INSTRUCTION, // a traced instruction: index is the label its operand is written with
                 // (a branch, jump or call target's; for data, ROW_DATA_OPERAND, the one
                 // at or before it, `inside` bytes before the data), or NO_INDEX
    DATA,        // up to 16 bytes in hexadecimal
    FILL,        // a run of one repeated byte (at least FILL_MIN)
    TEXT,        // printable ASCII (at least TEXT_MIN, or TEXT_MIN_ENDED ending in a zero
                 // byte, which the row then holds)
    TABLE_ENTRY, // one entry of a table the trace followed: index into the trace's tables
};

struct TraceRow {
    int32_t offset = 0; // image offset of the first byte covered or introduced (< 0: copier header)
    uint32_t length = 0; // bytes covered; 0 for the rows that introduce a content row
    TraceRowKind kind = TraceRowKind::DATA;
    uint8_t flags = 0;   // ROW_* bits
    uint16_t inside = 0; // LABEL: bytes into the instruction that follows (0: at its start);
                         // INSTRUCTION: the data's distance from its label
    uint32_t index = 0;  // as the kind says
};

constexpr uint32_t NO_INDEX = 0xFFFFFFFFu;

// TraceRow::flags.
enum TraceRowFlag : uint8_t {
    // INSTRUCTION: a width it depends on was assumed.
    ROW_WIDTH_GUESS = 0x01,
    // INSTRUCTION: the operand names data (else a branch, jump or call target).
    ROW_DATA_OPERAND = 0x02,
    // INSTRUCTION: the code rests on a guess of the trace.
    ROW_GUESSED = 0x04,
    // LABEL: written as a ca65 cheap local ("@L8010"): a branch or jump
    // target whose every reference in the span lies between the same two
    // other labels, in its bank.
    ROW_LOCAL = 0x08,
    // LABEL: a table the trace followed names it.
    ROW_TABLE_TARGET = 0x10,
};

constexpr uint32_t FILL_MIN = 16;      // shortest run of one byte written as one row
constexpr uint32_t FILL_MAX = 0xFFFF;  // longest: the largest count ca65's .res takes
constexpr uint32_t TEXT_MIN = 8;       // shortest text without a zero behind it
constexpr uint32_t TEXT_MIN_ENDED = 4; // shortest text with one
constexpr uint32_t TEXT_MAX = 48;      // longest text in one row (longer ones go on)

class TraceRows {
public:
    const std::vector<TraceRow>& All() const { return m_parts.rows; }
    size_t Size() const { return m_parts.rows.size(); }
    const TraceRow& operator[](size_t row) const { return m_parts.rows[row]; }
    // The content row that covers image offset `offset` (< 0: the copier
    // header), or Size() when the span holds no such byte.
    size_t RowOf(int64_t offset) const;
    // The first row of the rows that introduce RowOf(offset) (its comments,
    // label, ...): where a view scrolls to show that offset.
    size_t FirstRowOf(int64_t offset) const;
    // The image offset of a row (for introducing rows, that of the row they
    // introduce).
    int64_t OffsetOf(size_t row) const { return m_parts.rows[row].offset; }
    // The LABEL row of label `label` (an index into the labels' All()), or
    // NO_INDEX when the label lies outside the span.
    uint32_t LabelRow(size_t label) const { return m_parts.labelRows[label]; }
    // The ca65 segments of the span, in file order (SEGMENT rows index them).
    const std::vector<TraceSegment>& Segments() const { return m_parts.segments; }

    struct Parts {
        std::vector<TraceRow> rows;
        std::vector<TraceSegment> segments;
        std::vector<uint32_t> labelRows;
    };

private:
    friend TraceRows BuildTraceRows(const TraceWriteInput& input);
    Parts m_parts;
};

// True when the trace holds a whole instruction at image offset `at` that
// ends by `end` (its segment's end), as `insn` decodes it: the instructions
// the rows and the map list.
bool WholeTracedInstruction(const TraceWriteInput& input, int64_t at, int64_t end,
                            DecodedInstruction* insn);

// The rows of the input's span. The input (its trace, labels, comments and
// bytes) must outlive the rows' rendering.
TraceRows BuildTraceRows(const TraceWriteInput& input);

// What of a label, beyond its offset, shapes the rows around it: bit 0 a
// routine's (a blank line and a note of its callers before it), bit 1
// data's (a note of its readers), bit 2 a branch or jump target's (it may
// be written as a cheap local). Rows built from one trace and the same
// comment offsets, for labels at the same offsets with the same shapes,
// are the same rows: a view can keep them over a rename.
uint8_t TraceLabelShape(const TraceLabel& label, const TraceResult& trace);

enum class TraceRowStyle : uint8_t { TEXT, CA65 };

// Renders rows to text. In the ca65 style the register-width directives
// (.a8, .i16, ...) come from the renderer's own state: render the rows of a
// source in order through one renderer. In the text style every row stands
// alone.
class TraceRowRenderer {
public:
    TraceRowRenderer(const TraceWriteInput& input, const TraceRows& rows, TraceRowStyle style);
    ~TraceRowRenderer();
    TraceRowRenderer(const TraceRowRenderer&) = delete;
    TraceRowRenderer& operator=(const TraceRowRenderer&) = delete;

    // The row's lines, each ending in '\n' (none for a SEGMENT row in the
    // text style).
    std::string Render(size_t row);
    // All rows into `sink`; false when the sink refused text.
    bool RenderAll(Ca65Sink& sink);

private:
    struct Impl;
    Impl* m_impl;
};
