// Following the code of a ROM from its entry points: which bytes are
// instructions (and under which widths), which are data, and where code
// jumps, branches and calls to. The tracer fills a TraceResult; the
// writers (text, ca65 source, map, symbol file, code/data log) read it.
#pragma once

#include "Decoder.h"
#include "MemoryMap.h"

#include <cstdint>
#include <string>
#include <vector>

// The interrupt vectors of the internal header, in the order they stand
// from $FFE4 (native COP) to $FFFE (emulation IRQ/BRK).
enum TraceVector : int8_t {
    VECTOR_NONE = -1,
    VECTOR_NATIVE_COP,      // $FFE4
    VECTOR_NATIVE_BRK,      // $FFE6
    VECTOR_NATIVE_ABORT,    // $FFE8
    VECTOR_NATIVE_NMI,      // $FFEA
    VECTOR_NATIVE_IRQ,      // $FFEE
    VECTOR_EMULATION_COP,   // $FFF4
    VECTOR_EMULATION_ABORT, // $FFF8
    VECTOR_EMULATION_NMI,   // $FFFA
    VECTOR_EMULATION_RESET, // $FFFC
    VECTOR_EMULATION_IRQ,   // $FFFE (also BRK)
    VECTOR_COUNT,
};

// Bank-0 address of each vector, indexed by TraceVector.
inline constexpr uint16_t VECTOR_ADDRESS[VECTOR_COUNT] = {0xFFE4, 0xFFE6, 0xFFE8, 0xFFEA, 0xFFEE,
                                                          0xFFF4, 0xFFF8, 0xFFFA, 0xFFFC, 0xFFFE};

// Widths at a point of the trace: 1 = 8 bits, 0 = 16 bits, -1 = not known.
struct TraceWidths {
    int8_t m = -1;
    int8_t x = -1;
    bool operator==(const TraceWidths&) const = default;
};

// A place the trace starts from.
struct TraceEntry {
    uint32_t bus = 0;                 // bus address as given (vector contents, --entry, log)
    TraceWidths widths;               // widths on entry; -1 where not known
    TraceVector vector = VECTOR_NONE; // the vector it came from, if any
    std::string name;                 // a name given with it (labels file), or empty
};

// The code bytes of a code/data log as the trace takes them: per image
// byte, the log's flags (bits as in TraceLogFlag). Empty when none is used.
enum TraceLogFlag : uint8_t {
    LOG_CODE = 0x01,
    LOG_DATA = 0x02,
    LOG_JUMP_TARGET = 0x04,
    LOG_SUB_ENTRY = 0x08,
    LOG_INDEX_8 = 0x10,
    LOG_MEMORY_8 = 0x20,
};

// The widths a code/data log's flags say an instruction was run with.
inline TraceWidths LogWidths(uint8_t flags) {
    return {int8_t((flags & LOG_MEMORY_8) ? 1 : 0), int8_t((flags & LOG_INDEX_8) ? 1 : 0)};
}

// A range the user marked (project file), taken by the trace as a fact.
struct TraceMark {
    enum Kind : uint8_t { CODE, DATA, WORD_TABLE, LONG_TABLE, TEXT };
    Kind kind = DATA;
    uint32_t start = 0; // image offset of the first byte
    uint32_t end = 0;   // one past the last byte
    TraceWidths widths; // CODE: the widths at `start` (-1 where not known)
    bool operator==(const TraceMark&) const = default;
};

// The widths at an instruction start, winning over what the trace infers.
struct TraceWidthOverride {
    uint32_t offset = 0;
    TraceWidths widths;
    bool operator==(const TraceWidthOverride&) const = default;
};

struct TraceOptions {
    RomMap map = ROM_MAP_LOROM;
    bool useVectors = true;          // start from the header's vectors
    std::vector<TraceEntry> entries; // further starting points
    std::vector<uint8_t> log;        // code/data log flags per image byte, or empty
    int defaultM = 1;                // widths assumed where unknown (1 = 8 bits)
    int defaultX = 1;
    bool followJumpTables = true;
    std::vector<TraceMark> marks;                   // facts about ranges, in any order
    std::vector<TraceWidthOverride> widthOverrides; // facts about widths, in any order
};

// What the trace says of one image byte: the low two bits are the kind,
// the rest flags.
enum TraceByte : uint8_t {
    TRACE_DATA = 0,    // no path reaches it as code
    TRACE_OPCODE = 1,  // first byte of an instruction
    TRACE_OPERAND = 2, // a later byte of an instruction
    TRACE_KIND_MASK = 3,
    TRACE_M8 = 0x04,          // on an opcode: the accumulator is 8 bits
    TRACE_X8 = 0x08,          // on an opcode: the index registers are 8 bits
    TRACE_WIDTH_GUESS = 0x10, // on an opcode: a width it depends on was assumed, not known
    TRACE_JUMP_TARGET = 0x20, // on an opcode: something branches or jumps here
    TRACE_CALL_TARGET = 0x40, // on an opcode: something calls here (a subroutine entry)
    TRACE_ENTRY = 0x80,       // on an opcode: a starting point (vector, --entry, log)
};

// Something the trace could not do or found inconsistent.
struct TraceProblem {
    enum Kind : uint8_t {
        CONFLICT,       // a byte reached as two different instructions or widths
        UNKNOWN_TARGET, // a jump or call whose target it cannot know
        OUTSIDE_ROM,    // a target or entry that is not ROM under the map
        CUT_BY_END,     // an instruction that runs past the image's end
        BANK_WRAP,      // an instruction whose bytes would run into the next bank
    };
    Kind kind;
    uint32_t offset; // image offset of the instruction concerned (or 0xFFFFFFFF)
    uint32_t bus;    // its bus address, or the target's where that is the point
    std::string text;
    bool undone = false; // found on a path the trace later undid as a wrong guess
};

// A table the trace read: `count` entries of `entrySize` bytes (2 word, 3
// long) from `offset`.
struct TraceTable {
    uint32_t offset = 0;
    uint32_t count = 0;
    uint8_t entrySize = 2;
    bool minusOne = false;      // each entry is its target less one (pushed, then RTS)
    bool call = false;          // the entries are routines (JSR (abs,X)), not jump targets
    uint32_t bank = 0;          // bits 16-23: the bank word entries point into
    uint32_t from = 0xFFFFFFFF; // image offset of the instruction that used it, if known
};

// What one instruction (or table entry) names.
struct TraceRef {
    enum Kind : uint8_t { CALL, JUMP, BRANCH, READ, WRITE, TABLE_ENTRY, POINTER };
    uint32_t from = 0;        // image offset of the instruction (of the entry, for TABLE_ENTRY)
    uint32_t to = 0xFFFFFFFF; // image offset named, or 0xFFFFFFFF when it is not ROM
    uint32_t bus = 0;         // the bus address as the code names it
    Kind kind = READ;
};

// Per image byte, beside TraceByte: what the code found there rests on.
enum TraceExtra : uint8_t {
    EXTRA_GUESSED = 0x01, // code that rests on a guess (not reached from a known path)
    EXTRA_SA1 = 0x02,     // runs on the SA-1 CPU
};

struct TraceResult {
    RomMap map = ROM_MAP_LOROM;
    std::vector<uint8_t> bytes;      // one TraceByte per image byte
    std::vector<TraceEntry> entries; // the starting points used, vectors first
    std::vector<TraceProblem> problems;
    // The bus address by which code reaches each target, where it is not the
    // canonical RomOffsetToBus (a FastROM mirror, say): offset -> address as
    // written in the first operand that named it. Sorted by offset.
    std::vector<std::pair<uint32_t, uint32_t>> targetAliases;
    uint32_t instructions = 0;
    uint32_t codeBytes = 0;
    uint32_t dataBytes = 0;
    std::vector<TraceTable> tables; // sorted by offset
    // Every traced instruction's branch, jump or call target, every absolute
    // or long data operand naming ROM (the data bank taken as the program
    // bank where the code does not set it), and every table entry's target.
    // Sorted by (to, from).
    std::vector<TraceRef> refs;
    std::vector<uint8_t> extra; // per image byte, TraceExtra bits; empty = none set

    // Code that rests on a guess (not reached from a known path).
    bool Guessed(uint32_t offset) const {
        return offset < extra.size() && (extra[offset] & EXTRA_GUESSED);
    }
    // Code the SA-1 CPU runs: reached from the vectors the main CPU set.
    bool Sa1(uint32_t offset) const { return offset < extra.size() && (extra[offset] & EXTRA_SA1); }
    uint8_t Kind(uint32_t offset) const { return bytes[offset] & TRACE_KIND_MASK; }
    int M(uint32_t offset) const { return (bytes[offset] & TRACE_M8) ? 1 : 0; }
    int X(uint32_t offset) const { return (bytes[offset] & TRACE_X8) ? 1 : 0; }
};

// Follows the code of the image `rom` (offsets behind its base) from the
// entry points of `options`. Reads the vectors of the internal header of
// `options.map` when `useVectors` is set. The image is not changed.
TraceResult Trace(const DecoderTables& tables, const RomBytes& rom, const TraceOptions& options);
