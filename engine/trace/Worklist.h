// The work of the trace: how much a run's start is trusted, the runs
// waiting, the code behind calls, the tables and the jumps through RAM it
// has yet to read, and what a run found before it is committed or undone.
#pragma once

#include "Trace.h"
#include "trace/PathState.h"
#include "trace/Registers.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trace {

// How trustworthy a run's start is.
enum RunKind : uint8_t {
    RUN_ENTRY,  // an entry point: its first instruction is a fact
    RUN_STRONG, // a target named by known code
    RUN_WEAK,   // behind a call, or a jump table's entry: undone whole when it fails
};

struct Item {
    PathState state;
    RunKind kind;
    bool needsAnchor = false; // a guess that holds only where it calls or jumps to known code
    bool behindCall = false;  // the code behind a call of a routine that returns
    bool trusted = false;     // a later entry of a table whose first entries proved code:
                              // legal instructions that data resembles are not signs of data
};

// The code behind a call: the state behind the call and the routine called.
struct Continuation {
    PathState state;
    uint32_t callee; // offset, or NO_OFFSET when not known (a table, RAM)
};

struct TableRequest {
    uint32_t tableBus; // bank of the instruction, 16-bit operand
    PathState state;   // at the jump or call, pc behind it
    bool call;
    uint32_t at;           // offset of the jump or call
    bool pushed = false;   // entries are pushed and returned to: each is its target - 1
    uint8_t entrySize = 2; // 3: long addresses, each with its bank
};

// Byte marks of the trace's own: known data, labels and the log's starts.
enum Mark : uint8_t {
    MARK_DATA = 0x01,      // the header, a jump table, data in the log
    MARK_TARGET = 0x04,    // named by a jump, branch or call of known code
    MARK_LOG_START = 0x08, // an instruction start in the log
    MARK_DECIDED = 0x10,   // a branch that a path took one way only, from flags it knew
    MARK_USER_DATA = 0x20, // data by a mark the user gave: a known path that runs into it says so
    MARK_OVERRIDE = 0x40,  // an instruction start whose widths the user gave
};

// A path of `routine` that runs on into code that `into` reached first.
struct Tail {
    uint32_t into;
    uint32_t routine;
    PathState state;
};

// A jump or call the trace follows through what code stored to RAM.
struct RamJump {
    enum Kind : uint8_t {
        POINTER,      // JMP (abs): a word at `pointer`, in the program bank
        LONG_POINTER, // JML [abs]: a word and a bank byte at `pointer`
        TABLE,        // JMP (abs,X), JSR (abs,X): a word at `pointer` plus an index
        CODE,         // a jump or call to code in RAM at `pointer`
    };
    uint32_t pointer; // bus address, as CanonicalRam names it
    Kind kind;
    bool call;
    PathState state; // at the jump
    uint32_t at;     // offset of the jump
};

struct Pending {
    std::vector<Item> items;
    std::vector<Continuation> continuations;
    std::vector<std::pair<uint32_t, PathState>> returns; // routine, state at the return
    std::vector<uint32_t> takesReturn;
    std::vector<uint32_t> leaves; // routines with a path the trace cannot follow to its end
    std::vector<Tail> tails;
    std::vector<TraceProblem> problems;
    std::vector<TableRequest> tables;
    std::vector<uint32_t> targets;
    std::vector<uint32_t> decoded;                               // instruction starts written
    std::vector<std::pair<uint32_t, trace::StoredValue>> stores; // bus address, value
    std::vector<trace::Registers::Effect> copies;
    std::vector<RamJump> ramJumps;
    void Clear() {
        items.clear();
        continuations.clear();
        returns.clear();
        takesReturn.clear();
        leaves.clear();
        tails.clear();
        problems.clear();
        tables.clear();
        targets.clear();
        decoded.clear();
        stores.clear();
        copies.clear();
        ramJumps.clear();
    }
};

} // namespace trace
