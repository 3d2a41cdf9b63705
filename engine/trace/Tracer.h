// The tracer: one object per trace, its state shared by the parts that
// work on it, each in a file of its own:
//   TracerEntries.cpp  the entry points, vectors, log starts and the user's marks
//   TracerWalk.cpp     the worklist, one run through the code and its commit or undo
//   TracerTables.cpp   jump tables read entry by entry
//   TracerRam.cpp      jumps and calls through what code stored to RAM
//   TracerResult.cpp   the result: labels, aliases, references, tables
// (the path state, routine summaries, RAM image, register values and gap
// scan are the parts beside it in engine/trace).
//
// The trace: a worklist of paths through the code, each carrying the
// register widths, the emulation and carry bits, a small PHP stack and the
// routine it runs in. Paths are walked in runs; a run's instructions and
// what it found (targets, calls, returns, tables, problems) stay provisional
// until the run reaches a checkpoint (an end of the path, or a branch in a
// run that known code named), and a run that runs into something that code
// does not look like (BRK or COP with no handler, known data, the middle of
// known code, the end of a bank, and more for a guess) is undone back to its last
// checkpoint.
//
// Order of work, so that facts come before guesses: paths from entries and
// from the targets of known code with known widths; then the code after
// calls (once the called routine's returns are known); then paths with
// unknown widths; then jump tables, one entry at a time; last, the code
// after calls whose routine never returned.
#pragma once

#include "Flow.h"
#include "Trace.h"

#include "trace/GapScan.h"
#include "trace/PathState.h"
#include "trace/RamImage.h"
#include "trace/Summary.h"
#include "trace/Worklist.h"
#include "trace/ZeroArray.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trace {

class Tracer {
public:
    Tracer(const DecoderTables& tables, const RomBytes& rom, const TraceOptions& options)
        : m_tables(tables), m_rom(rom), m_options(options), m_memory(MemoryMapOf(options.map)) {
        const uint64_t end = rom.End();
        m_size = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(end);
        m_result.map = options.map;
        m_result.bytes.assign(m_size, TRACE_DATA);
        m_visited.Assign(m_size);
        m_poison.Assign(m_size);
        m_poisonStrong.Assign(m_size);
        m_bank.Assign(m_size);
        m_dataBank.Assign(m_size);
        m_owner.Assign(m_size);
        m_marks.Assign(m_size);
        m_extra.assign(m_size, 0);
        for (int op = 0; op < 256; ++op) {
            m_dependsM[op] = tables.Info(op, 0, 1).length != tables.Info(op, 1, 1).length ||
                             tables.Info(op, 0, 0).length != tables.Info(op, 1, 0).length;
            m_dependsX[op] = tables.Info(op, 1, 0).length != tables.Info(op, 1, 1).length ||
                             tables.Info(op, 0, 0).length != tables.Info(op, 0, 1).length;
        }
        for (int op = 0; op < 256; ++op) {
            const OpcodeFlow& flow = FlowOf(uint8_t(op));
            m_names[op] = flow.flow == FLOW_BRANCH || flow.flow == FLOW_JUMP ||
                          flow.flow == FLOW_CALL || flow.flow == FLOW_JUMP_INDIRECT ||
                          flow.flow == FLOW_JUMP_TABLE || flow.flow == FLOW_CALL_TABLE ||
                          flow.data == DATA_ABSOLUTE || flow.data == DATA_LONG ||
                          flow.data == DATA_BLOCK;
        }
        if (options.log.size() == m_size)
            m_log = &options.log;
    }

    TraceResult Run();

private:
    // --- reading the image ---------------------------------------------

    bool Byte(uint32_t offset, uint8_t* out) const {
        uint64_t at;
        if (!m_rom.Position(offset, &at))
            return false;
        *out = m_rom.buffer[at];
        return true;
    }
    bool Word(uint32_t offset, uint32_t* out) const {
        uint8_t lo, hi;
        if (offset >= m_size - 1 || m_size < 2 || !Byte(offset, &lo) || !Byte(offset + 1, &hi))
            return false;
        *out = uint32_t(lo) | uint32_t(hi) << 8;
        return true;
    }
    bool ToOffset(uint32_t bus, uint32_t* offset) const {
        return m_memory.BusToOffset(bus, m_size, offset);
    }

    // The routine whose path first reached the instruction at `offset`.
    uint32_t Owner(uint32_t offset) const { return m_owner[offset] - 1; }

    // --- entries -------------------------------------------------------

    static PathState EntryState(uint32_t bus, TraceWidths w, int8_t e);

    void AddEntry(const TraceEntry& entry, int8_t e, bool late = false);

    void AddEntries();

    // The user's marks and width overrides, taken as facts: data and text
    // ranges stop every path, a code range is an entry with its widths, and
    // a table's entries are walked one by one.
    void AddMarks();

    // The entries of a table the user marked: each a target of known code
    // with widths unknown, walked after the paths of the entry points.
    void ReadMarkedTable(const TraceMark& mark);

    // --- the worklists ---------------------------------------------------

    void Push(Item item);

    template <class T> static T Pop(std::vector<T>* stack) {
        T top = stack->back();
        stack->pop_back();
        return top;
    }

    void Work();

    // One pass over the bytes no path reached: a JSR or JSL there aimed at
    // a known routine is walked as a guess from the call on, and the byte
    // behind the end of a path as a guessed routine start that holds only
    // where it calls or jumps to known code. Both read with the widths
    // nearby code had, assumed. Gives false where nothing new was found.
    bool ScanGaps();
    // On the SA-1 board: the SA-1 CPU's reset, NMI and IRQ vectors, as the
    // main CPU's constant stores to its registers ($2203-$2208) set them,
    // become entries of paths the SA-1 runs. False when there are none new.
    bool AddSa1Entries();

    void WalkContinuation(const Continuation& c);

    // A routine that pulls its return address most often reads a text that
    // follows its call, up to a zero byte, and goes back behind it. Where the
    // bytes behind the call at `s.pc` are such a text (at least one byte,
    // each printable or a line break, at most 256), the code behind its zero
    // is walked as a guess like any other behind a call, and where that
    // holds, the text is known data. A table of addresses or other data
    // behind the call has bytes that are not text.
    void WalkBehindText(PathState s);

    // --- one run -------------------------------------------------------

    int EffectiveM(const PathState& s) const {
        return s.e == 1 ? 1 : s.m.value >= 0 ? s.m.value : (m_options.defaultM ? 1 : 0);
    }
    int EffectiveX(const PathState& s) const {
        return s.e == 1 ? 1 : s.x.value >= 0 ? s.x.value : (m_options.defaultX ? 1 : 0);
    }
    bool Guessed(uint8_t op, const PathState& s) const {
        return s.e != 1 && ((m_dependsM[op] && (s.m.value < 0 || s.m.assumed)) ||
                            (m_dependsX[op] && (s.x.value < 0 || s.x.assumed)));
    }

    // Length of the recorded instruction at `offset`.
    uint32_t RecordedLength(uint32_t offset) const;

    std::string Reading(const DecodedInstruction& insn) const;

    // The recorded instruction that holds the byte at `offset`, as
    // Reading() gives it, with its bus address.
    std::string RecordedReading(uint32_t offset) const;

    // "$BB:AAAA": a bus address as the problems' texts write it.
    static std::string Bus(uint32_t bus);

    static void Problem(std::vector<TraceProblem>* to, TraceProblem::Kind kind, uint32_t offset,
                        uint32_t bus, std::string text) {
        to->push_back({kind, offset, bus, std::move(text)});
    }

    // Commits what the run found since its last checkpoint.
    void Commit();

    // Joins what one return of `routine` leaves into its summary; where that
    // changes it, the code behind its calls is walked again, and the
    // routines that run on into its code learn it too.
    void AddReturn(uint32_t routine, Leaves m, Leaves x, Leaves e, int16_t bank);

    // A path `s` entering the routine at `routine` (a call, a table or
    // RAM pointer it calls through, a guessed entry): the data bank it
    // brings is noted among those the routine was entered with.
    void Enter(PathState* s, uint32_t routine);
    // After the walk: the routines whose entry bank is not the same from
    // every entry, or comes from a caller's entry bank that is not.
    void FindMixedEntryBanks();

    // Undoes the instructions of the run since its last checkpoint. The
    // problems found on the path of an entry are kept, and so is a conflict
    // at the first instruction of a run that known code named: that code
    // does name the middle of another instruction. A path that reaches an undone
    // start with the same widths is not tried again: a guess at any, a
    // target of known code only at one undone from such a target.
    void Undo(RunKind kind, bool poison = true);

    // Clears the recorded instruction that holds the byte at `at` where its
    // reading rests on an assumed width (a path with known widths reads
    // those bytes otherwise): where only paths that did not know a width
    // reached it, besides the one `reaching` (its StateBit) now. False where
    // it does not.
    bool ReplaceAssumed(uint32_t at, uint32_t reaching);

    // What a path at `s` ran into where it ended as code does not: the
    // instruction there (BRK, say), the middle of another, known data.
    std::string BadEnd(const PathState& s, uint32_t offset) const;

    // The routine of `s` has a path that goes on where the trace cannot see.
    void OutOfSight(const PathState& s);

    // An instruction that code has no use for, where data often has its
    // bytes: BRK and COP, and a long address of $FFFFFF (erased ROM); and
    // on a path that rests on a guess, WDM, REP or SEP of no bits and STP,
    // which known paths do run (test programs use them).
    // With `handled`, BRK and COP are not: the path runs them (their
    // handler returns behind the signature byte).
    static bool LooksLikeData(const DecodedInstruction& insn, bool guess, bool handled = false);

    // BRK or COP (`op`) run with emulation bit `e` on a known path: true where
    // the header's vector for it (both, where E is not known) names code.
    bool InterruptHandled(uint8_t op, int8_t e) const;

    // Where a jump, branch or call leads: a new path, or a problem. In a run
    // that is a guess, a target that can hold no code, or that lies inside
    // known code or data, shows the guess wrong.
    bool Target(uint32_t bus, const PathState& from, uint32_t at, RunKind kind, PathState* out);

    // Walks one run from `item`. Gives false when its first part was
    // undone as a bad guess.
    bool Walk(Item item);

    enum StepEnd { STEP_ON, STEP_END, STEP_BAD };

    // The effect of one instruction on the path: on to the next, the end of
    // the path (its targets and calls are pending), or an end that code does
    // not have (running off the end of its bank).
    StepEnd Step(const DecodedInstruction& insn, uint32_t offset, PathState* s, int taken);

    // --- pointers in RAM ---------------------------------------------------

    // Tries, as guesses, what code stored for the jumps through RAM: the
    // words stored to a pointer (whole, or a byte to each half, with a bank
    // byte for JML [abs]), the words stored to a table in RAM or to the
    // table's base plus an index (JSR (abs,X) over object states), the
    // tables whose words were copied there (read as jump tables), and for a
    // jump into RAM code, the ROM it was copied from or the JML, JSL, JMP
    // or JSR stored there byte by byte. Only the jumps whose addresses got
    // new stores are looked at again. Gives false where none was left to try.
    bool FollowRamJumps();

    // The combinations of a word's values and a bank's.
    // At most this many addresses tried for one pointer (each pair of a
    // word and a bank byte stored apart counts).
    static constexpr size_t MAX_RAM_TARGETS = 1024;
    static void Combine(const std::vector<uint32_t>& words, const std::vector<uint8_t>& banks,
                        std::vector<uint32_t>* out) {
        for (const uint32_t w : words)
            for (const uint8_t b : banks)
                if (out->size() < MAX_RAM_TARGETS)
                    out->push_back(uint32_t(b) << 16 | w);
    }

    // The ROM targets of code stored into RAM at `bus`: where it was copied
    // from, or the jump or call written there byte by byte.
    void RamCodeTargets(uint32_t bus, std::vector<uint32_t>* targets) const;

    // The long tables whose entries were copied, byte for byte, into the
    // three bytes of a long pointer at `pointer`: LDA long,X of the table's
    // start stored there, and of the table plus one (a word, or a byte and
    // the table plus two) stored behind it.
    void LongTablesCopied(uint32_t pointer, std::vector<uint32_t>* tables) const;

    // `changed`: the one address whose new values are to be tried, or ALL.
    bool FollowRamJump(const RamJump& j, uint32_t changed);

    // --- jump tables -----------------------------------------------------

    // Reads the entries of the table one by one while they stay plausible,
    // walking each one's target before reading the next, so that the code
    // found ends the table where it begins.
    void ReadTable(const TableRequest& t);
    // Behind a call of a routine that pulls its return address and jumps
    // through a pointer in RAM (the entry picked from the words behind the
    // call): those words read as a jump table with the widths at that jump.
    // False where the routine has no such jump or no entry was code.
    bool ReadTableBehindCall(const Continuation& c);

    // --- the result ------------------------------------------------------

    void Alias(uint32_t offset, uint32_t bus);

    void Label(uint32_t offset, uint32_t bus, uint8_t flag);

    void Finish();

    // What the instruction at `offset`, run at `pc`, names: its branch,
    // jump or call target, the pointer or table it jumps through, and the
    // data its absolute or long operand reads or writes where that is ROM
    // (an absolute one only where the path knew the data bank), and where
    // a block move's source and destination were known, those.
    void AddRefs(const DecodedInstruction& insn, uint32_t at, uint32_t pc);

    // The tables read, by offset, each once with the most entries read.
    void FinishTables();

    // The bus address at which the trace ran the instruction at `offset`:
    // its bank is that of the path that reached it first.
    uint32_t PcOf(uint32_t offset) const;

    struct TableTarget {
        uint32_t offset, bus;
        bool call;
        uint32_t from;      // the table entry, or the jump through RAM
        TraceRef::Kind ref; // how `from` names it
    };

    const DecoderTables& m_tables;
    const RomBytes& m_rom;
    const TraceOptions& m_options;
    const MemoryMap& m_memory;
    uint32_t m_size = 0;
    const std::vector<uint8_t>* m_log = nullptr;
    TraceResult m_result;
    // Per image byte, all zero at first (pages of them that no path
    // reaches are never touched):
    ZeroArray<uint32_t> m_visited;      // StateBit()s each instruction start was reached with
    ZeroArray<uint32_t> m_poison;       // the same of an undone start
    ZeroArray<uint32_t> m_poisonStrong; // of one undone from a target of known code
    ZeroArray<uint8_t> m_bank;          // the program bank an instruction was reached in
    ZeroArray<uint16_t> m_dataBank;     // DATA_BANK_KNOWN | the data bank it was reached with, or 0
    ZeroArray<uint32_t> m_owner;        // one more than the routine whose path first reached an
                                        // instruction (0: none), see Owner()
    ZeroArray<uint8_t> m_marks;         // Mark bits
    std::vector<uint8_t> m_extra;       // TraceExtra bits
    static constexpr uint16_t DATA_BANK_KNOWN = 0x100;
    static constexpr uint16_t DATA_BANK_FROM_ENTRY = 0x200; // the owner's entry bank
    // The data banks each routine was entered with.
    struct EntryBank {
        int16_t bank = -1;          // the first one (-1 not known)
        bool mixed = false;         // entered with another one too
        std::vector<uint32_t> from; // routines whose own entry bank it was
    };
    std::unordered_map<uint32_t, EntryBank> m_entryBanks;
    // The MVN and MVP whose source (X) and destination (Y) addresses the
    // path that reached them first held as constants: offset -> bus
    // addresses, NO_OFFSET where not known.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> m_blockMoves;
    int32_t m_aConstant = -1; // what A holds before the instruction stepped, for PHA; -1 none
    std::unordered_map<uint32_t, TraceWidths> m_overrides; // offset -> the user's widths
    std::vector<TraceMark> m_markTables;                   // the tables the user marked
    std::vector<TraceTable> m_tablesRead;                  // the tables read
    bool m_dependsM[256] = {};
    bool m_dependsX[256] = {};
    bool m_handler[VECTOR_COUNT] = {}; // the header's vector names code
    bool m_interruptGoesOn = false;    // the run goes on behind a BRK or COP
    bool m_names[256] = {}; // the opcode's instruction may name something AddRefs() records

    std::vector<Item> m_known, m_unknown;
    std::vector<Item> m_late; // emulation vectors besides RESET
    static constexpr int MAX_GAP_PASSES = 2;
    int m_gapPasses = 0;
    GapScanner m_gapScanner;            // reads only what changed after its first pass
    std::vector<uint32_t> m_sa1Vectors; // the SA-1 entries added, as bus addresses
    uint32_t m_instructionsWritten = 0; // grows with every instruction a run writes
    bool m_anchored = false;            // the run called or jumped to known code
    bool m_stepIsBranch = false;        // the instruction stepped is a branch
    static constexpr size_t MAX_FOLLOWED = 1u << 20;
    std::unordered_set<uint32_t> m_undoneProblems; // offsets told of on undone paths
    std::unordered_set<uint64_t>
        m_followed; // another routine's code followed: offset, routine, depth
    std::vector<Continuation> m_continuations, m_stalled;
    std::deque<TableRequest> m_tableQueue;
    std::vector<uint32_t> m_logStarts;
    std::vector<std::pair<uint32_t, uint32_t>> m_entryOffsets; // offset, bus
    std::unordered_map<uint32_t, Summary> m_summaries;
    std::unordered_map<uint32_t, uint32_t> m_tableEntries; // entry offset -> table start
    std::vector<TableTarget> m_tableTargets;
    static constexpr size_t MAX_RAM_JUMPS = 1u << 16;
    trace::RamImage m_ram;                                   // what code stored to RAM
    std::vector<RamJump> m_ramJumps;                         // the jumps through it
    std::unordered_map<uint32_t, size_t> m_ramJumpOfRoutine; // routine -> its first RAM jump
    std::unordered_map<uint32_t, size_t> m_ramJumpAt;        // jump offset -> index
    std::multimap<uint32_t, size_t> m_ramJumpIndex;         // pointer -> index, of those not tables
    std::multimap<uint32_t, size_t> m_ramTableIndex;        // table start -> index
    std::vector<uint32_t> m_ramDirty;                       // addresses with new stores or jumps
    std::unordered_set<uint64_t> m_ramTried;                // jump offset, target bus or table
    size_t m_ramJumpsSeen = 0;                              // jumps tried with all values once
    std::unordered_map<uint32_t, uint32_t> m_ramCandidates; // jump offset -> values tried
    std::map<uint32_t, uint32_t> m_aliases;
    Pending m_pending;
    RunKind m_runKind = RUN_ENTRY; // of the run being walked
    bool m_badTarget = false;      // its last instruction named a target that shows it wrong
    uint32_t m_firstOffset = 0;
    uint32_t m_dispatchTable = NO_OFFSET;    // a table whose word the stack's top holds
    uint32_t m_dispatchConstant = NO_OFFSET; // a constant the stack's top holds
};

} // namespace trace
