// The trace: a worklist of paths through the code, each carrying the
// register widths, the emulation and carry bits, a small PHP stack and the
// routine it runs in. Paths are walked in runs; a run's instructions and
// what it found (targets, calls, returns, tables, problems) stay provisional
// until the run reaches a checkpoint (an end of the path, or a branch in a
// run that known code named), and a run that runs into something that code
// does not look like (BRK, COP, WDM, known data, the middle of known code,
// the end of a bank, and more for a guess) is undone back to its last
// checkpoint.
//
// Order of work, so that facts come before guesses: paths from entries and
// from the targets of known code with known widths; then the code after
// calls (once the called routine's returns are known); then paths with
// unknown widths; then jump tables, one entry at a time; last, the code
// after calls whose routine never returned.
#include "Trace.h"

#include "Flow.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr uint32_t NO_OFFSET = 0xFFFFFFFFu;
constexpr int PHP_DEPTH = 8;

// A width as a path knows it: 1 = 8 bits, 0 = 16 bits, -1 unknown, and
// whether it is still the one the current routine was entered with.
struct Flag {
    int8_t value = -1;
    bool fromEntry = false;
};

struct PathState {
    uint32_t pc = 0; // bus address
    Flag m, x;
    int8_t e = 0;                 // 1 emulation, 0 native, -1 unknown
    int8_t carry = -1;            // for XCE
    bool carrySet = false;        // the carry was set or cleared a few plain instructions ago
    uint8_t depth = 0;            // entries on `stack`
    int16_t balance = 0;          // pushes minus pulls since the routine's entry
    uint32_t routine = NO_OFFSET; // offset of the routine's entry, if the path is in one
    bool guess = false;           // rests on a guess: reached from no known path
    struct {
        Flag m, x;
    } stack[PHP_DEPTH]; // what PHP pushed, as far as the widths go
};

// How trustworthy a run's start is.
enum RunKind : uint8_t {
    RUN_ENTRY,  // an entry point: its first instruction is a fact
    RUN_STRONG, // a target named by known code
    RUN_WEAK,   // behind a call, or a jump table's entry: undone whole when it fails
};

struct Item {
    PathState state;
    RunKind kind;
};

// What a routine leaves in one width on its returns.
enum Leaves : uint8_t {
    LEAVES_NOTHING_YET, // no return seen
    LEAVES_ENTRY,       // what it was entered with
    LEAVES_8,
    LEAVES_16,
    LEAVES_MIXED, // different on different returns, or unknown
};

Leaves JoinLeaves(Leaves a, Leaves b) {
    if (a == LEAVES_NOTHING_YET)
        return b;
    if (b == LEAVES_NOTHING_YET || a == b)
        return a;
    return LEAVES_MIXED;
}

Leaves LeavesOf(const Flag& f) {
    if (f.fromEntry)
        return LEAVES_ENTRY;
    return f.value == 1 ? LEAVES_8 : f.value == 0 ? LEAVES_16 : LEAVES_MIXED;
}

struct Summary {
    Leaves m = LEAVES_NOTHING_YET;
    Leaves x = LEAVES_NOTHING_YET;
    bool takesReturn = false; // pulls its own return address: what follows a call is not code
    bool leaves = false;      // a path of it goes on where the trace cannot see (code walked before
                              // from elsewhere, a jump through RAM): it may return after all
    std::vector<PathState> callers; // the states behind its calls
    // Routines that run on into its code, with their state where they do.
    std::vector<std::pair<uint32_t, PathState>> tails;
    bool Returned() const { return m != LEAVES_NOTHING_YET || x != LEAVES_NOTHING_YET; }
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
    uint32_t at;         // offset of the jump or call
    bool pushed = false; // entries are pushed and returned to: each is its target - 1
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

// What a register holds where code stores it to RAM: a constant, or a
// word read from a table indexed by X.
struct Held {
    int32_t value = -1;         // the constant, or -1
    bool word = false;          // 16 bits wide
    uint32_t table = NO_OFFSET; // bus address of the table of words it was read from
};

// A store of a held value to low RAM (a direct page or absolute address
// below $2000, the work RAM that every bank of code sees).
struct RamStore {
    uint16_t address;
    Held held;
};

// A jump through a pointer in low RAM.
struct RamJump {
    uint16_t pointer;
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
    std::vector<uint32_t> decoded; // instruction starts written
    std::vector<RamStore> stores;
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
        ramJumps.clear();
    }
};

class Tracer {
public:
    Tracer(const DecoderTables& tables, const RomBytes& rom, const TraceOptions& options)
        : m_tables(tables), m_rom(rom), m_options(options) {
        const uint64_t end = rom.End();
        m_size = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(end);
        m_result.map = options.map;
        m_result.bytes.assign(m_size, TRACE_DATA);
        m_visited.assign(m_size, 0);
        m_poison.assign(m_size, 0);
        m_poisonStrong.assign(m_size, 0);
        m_bank.assign(m_size, 0);
        m_owner.assign(m_size, NO_OFFSET);
        m_marks.assign(m_size, 0);
        m_extra.assign(m_size, 0);
        for (int op = 0; op < 256; ++op) {
            m_dependsM[op] = tables.Info(op, 0, 1).length != tables.Info(op, 1, 1).length ||
                             tables.Info(op, 0, 0).length != tables.Info(op, 1, 0).length;
            m_dependsX[op] = tables.Info(op, 1, 0).length != tables.Info(op, 1, 1).length ||
                             tables.Info(op, 0, 0).length != tables.Info(op, 0, 1).length;
        }
        if (options.log.size() == m_size)
            m_log = &options.log;
    }

    TraceResult Run() {
        AddEntries();
        Work();
        Finish();
        return std::move(m_result);
    }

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
        return BusToRomOffset(m_options.map, bus, m_size, offset);
    }

    // --- entries -------------------------------------------------------

    static PathState EntryState(uint32_t bus, TraceWidths w, int8_t e) {
        PathState s;
        s.pc = bus & 0xFFFFFFu;
        s.e = e;
        s.carry = -1;
        s.m = {e == 1 ? int8_t(1) : int8_t(w.m < 0 ? -1 : (w.m ? 1 : 0)), false};
        s.x = {e == 1 ? int8_t(1) : int8_t(w.x < 0 ? -1 : (w.x ? 1 : 0)), false};
        return s;
    }

    void AddEntry(const TraceEntry& entry, int8_t e) {
        m_result.entries.push_back(entry);
        uint32_t offset;
        if (!ToOffset(entry.bus, &offset)) {
            Problem(&m_result.problems, TraceProblem::OUTSIDE_ROM, NO_OFFSET, entry.bus,
                    "entry " + Bus(entry.bus) + (entry.vector != VECTOR_NONE ? " (a vector)" : "") +
                        " is not ROM");
            return;
        }
        m_entryOffsets.push_back({offset, entry.bus});
        Push({EntryState(entry.bus, entry.widths, e), RUN_ENTRY});
    }

    void AddEntries() {
        const uint32_t header = MemoryMapOf(m_options.map).HeaderAt();
        if (m_options.useVectors && uint64_t(header) + ROM_HEADER_SIZE <= m_size) {
            for (uint32_t at = header; at < header + ROM_HEADER_SIZE; ++at)
                m_marks[at] |= MARK_DATA;
            for (int v = 0; v < VECTOR_COUNT; ++v) {
                uint32_t address;
                if (!Word(header + (VECTOR_ADDRESS[v] - 0xFFC0u), &address))
                    continue;
                TraceEntry entry;
                entry.bus = address;
                entry.vector = TraceVector(v);
                const bool emulation = v >= VECTOR_EMULATION_COP;
                entry.widths = emulation ? TraceWidths{1, 1} : TraceWidths{};
                AddEntry(entry, emulation ? 1 : 0);
            }
        }
        for (const TraceEntry& entry : m_options.entries)
            AddEntry(entry, 0);
        AddMarks();
        // The worklists are stacks: the first entry is to be walked first.
        std::reverse(m_known.begin(), m_known.end());
        std::reverse(m_unknown.begin(), m_unknown.end());
        if (m_log) {
            // Instruction starts of the log: code bytes not inside the one
            // before, read with the widths the log saw.
            uint32_t free = 0;
            for (uint32_t at = 0; at < m_size; ++at) {
                const uint8_t flags = (*m_log)[at];
                if (!(flags & LOG_CODE)) {
                    if (flags & LOG_DATA)
                        m_marks[at] |= MARK_DATA;
                    continue;
                }
                if (at < free)
                    continue;
                DecodedInstruction insn;
                if (!Decode(m_tables, m_rom, at, (flags & LOG_MEMORY_8) ? 1 : 0,
                            (flags & LOG_INDEX_8) ? 1 : 0, &insn))
                    break;
                free = at + uint32_t(insn.read);
                m_marks[at] |= MARK_LOG_START;
                m_logStarts.push_back(at);
            }
        }
    }

    // The user's marks and width overrides, taken as facts: data and text
    // ranges stop every path, a code range is an entry with its widths, and
    // a table's entries are walked one by one.
    void AddMarks() {
        for (const TraceWidthOverride& o : m_options.widthOverrides) {
            if (o.offset >= m_size)
                continue;
            m_marks[o.offset] |= MARK_OVERRIDE;
            m_overrides[o.offset] = o.widths;
        }
        for (const TraceMark& mark : m_options.marks) {
            const uint32_t end = std::min(mark.end, m_size);
            if (mark.start >= end)
                continue;
            if (mark.kind == TraceMark::CODE) {
                TraceEntry entry;
                entry.bus = RomOffsetToBus(m_options.map, mark.start);
                entry.widths = mark.widths;
                if (entry.bus != 0xFFFFFFFFu)
                    AddEntry(entry, 0);
                continue;
            }
            for (uint32_t at = mark.start; at < end; ++at)
                m_marks[at] |= MARK_DATA | MARK_USER_DATA;
            if (mark.kind == TraceMark::WORD_TABLE || mark.kind == TraceMark::LONG_TABLE)
                m_markTables.push_back(mark);
        }
    }

    // The entries of a table the user marked: each a target of known code
    // with widths unknown, walked after the paths of the entry points.
    void ReadMarkedTable(const TraceMark& mark) {
        const uint8_t size = mark.kind == TraceMark::LONG_TABLE ? 3 : 2;
        const uint32_t end = std::min(mark.end, m_size);
        const uint32_t tableBus = RomOffsetToBus(m_options.map, mark.start);
        if (tableBus == 0xFFFFFFFFu)
            return;
        TraceTable table;
        table.offset = mark.start;
        table.entrySize = size;
        table.bank = tableBus & 0xFF0000u;
        for (uint32_t at = mark.start; at + size <= end; at += size) {
            uint32_t value;
            uint8_t bank = 0;
            if (!Word(at, &value) || (size == 3 && !Byte(at + 2, &bank)))
                break;
            ++table.count;
            const uint32_t bus = size == 3 ? uint32_t(bank) << 16 | value : table.bank | value;
            uint32_t target;
            if (!ToOffset(bus, &target)) {
                Problem(&m_result.problems, TraceProblem::OUTSIDE_ROM, at, bus,
                        "the table entry at " + Bus(RomOffsetToBus(m_options.map, at)) + " names " +
                            Bus(bus) + ", which is not ROM");
                continue;
            }
            PathState s = EntryState(bus, {}, 0);
            s.routine = target;
            s.m.fromEntry = s.x.fromEntry = true;
            if (Walk({s, RUN_STRONG})) {
                m_marks[target] |= MARK_TARGET;
                m_tableTargets.push_back({target, bus, false, at, TraceRef::TABLE_ENTRY});
            }
        }
        m_tablesRead.push_back(table);
    }

    // --- the worklists ---------------------------------------------------

    void Push(Item item) {
        const bool unknown =
            item.state.e != 1 && (item.state.m.value < 0 || item.state.x.value < 0);
        (unknown ? m_unknown : m_known).push_back(item);
    }

    template <class T> static T Pop(std::vector<T>* stack) {
        T top = stack->back();
        stack->pop_back();
        return top;
    }

    void Work() {
        size_t nextLog = 0;
        size_t nextMarkTable = 0;
        for (;;) {
            if (!m_known.empty()) {
                Walk(Pop(&m_known));
            } else if (nextMarkTable < m_markTables.size()) {
                ReadMarkedTable(m_markTables[nextMarkTable++]);
            } else if (!m_continuations.empty()) {
                const Continuation c = Pop(&m_continuations);
                if (c.callee != NO_OFFSET && !m_summaries[c.callee].Returned())
                    m_stalled.push_back(c); // again when the routine returns
                else
                    WalkContinuation(c);
            } else if (!m_unknown.empty()) {
                Walk(Pop(&m_unknown));
            } else if (!m_tableQueue.empty()) {
                TableRequest t = m_tableQueue.front();
                m_tableQueue.pop_front();
                ReadTable(t);
            } else if (FollowRamJumps()) {
                // the targets that code stored in their pointers were tried
            } else if (nextLog < m_logStarts.size()) {
                const uint32_t at = m_logStarts[nextLog++];
                if (m_result.Kind(at) != TRACE_DATA && !(m_extra[at] & EXTRA_GUESSED))
                    continue; // known code already; a guess the log confirms
                const uint8_t flags = (*m_log)[at];
                TraceEntry entry;
                entry.bus = RomOffsetToBus(m_options.map, at);
                entry.widths = {int8_t((flags & LOG_MEMORY_8) ? 1 : 0),
                                int8_t((flags & LOG_INDEX_8) ? 1 : 0)};
                if (entry.bus != 0xFFFFFFFFu)
                    AddEntry(entry, 0);
            } else if (!m_stalled.empty()) {
                // Routines that never returned: what follows their calls is
                // walked, with the widths the call had, only where a path of
                // the routine went on out of sight.
                const Continuation c = Pop(&m_stalled);
                const Summary& callee = m_summaries[c.callee];
                if (!callee.takesReturn && !callee.Returned() && callee.leaves) {
                    PathState s = c.state;
                    s.guess = true;
                    Walk({s, RUN_WEAK}); // else walked with what the routine leaves
                } else if (callee.takesReturn && !callee.Returned()) {
                    // It may go back behind its text through the pointer it pulled.
                    PathState s = c.state;
                    s.carry = -1;
                    WalkBehindText(s);
                }
            } else {
                break;
            }
        }
    }

    void WalkContinuation(const Continuation& c) {
        PathState s = c.state;
        if (c.callee != NO_OFFSET) {
            const Summary& callee = m_summaries[c.callee];
            if (callee.takesReturn) {
                WalkBehindText(s);
                return;
            }
            if (callee.m == LEAVES_8 || callee.m == LEAVES_16)
                s.m = {int8_t(callee.m == LEAVES_8 ? 1 : 0), false};
            if (callee.x == LEAVES_8 || callee.x == LEAVES_16)
                s.x = {int8_t(callee.x == LEAVES_8 ? 1 : 0), false};
            if (s.e == 1)
                s.m = s.x = {1, false};
        }
        s.carry = -1;
        Walk({s, RUN_WEAK});
    }

    // A routine that pulls its return address most often reads a text that
    // follows its call, up to a zero byte, and goes back behind it. Where the
    // bytes behind the call at `s.pc` are such a text (at least one byte,
    // each printable or a line break, at most 256), the code behind its zero
    // is walked as a guess like any other behind a call, and where that
    // holds, the text is known data. A table of addresses or other data
    // behind the call has bytes that are not text.
    void WalkBehindText(PathState s) {
        constexpr uint32_t MAX_TEXT = 256;
        s.guess = true;
        uint32_t start;
        if (!ToOffset(s.pc, &start))
            return;
        for (uint32_t n = 0; n <= MAX_TEXT; ++n) {
            const uint32_t at = start + n;
            uint8_t b;
            if (at >= m_size || (s.pc & 0xFFFFu) + n > 0xFFFEu || !Byte(at, &b) ||
                m_result.Kind(at) != TRACE_DATA || (m_marks[at] & (MARK_DATA | MARK_LOG_START)))
                return;
            if (b == 0) {
                if (n == 0)
                    return;
                s.pc = NextPc(s.pc, int(n + 1));
                if (!Walk({s, RUN_WEAK}))
                    return;
                for (uint32_t i = 0; i <= n; ++i)
                    if (m_result.Kind(start + i) == TRACE_DATA)
                        m_marks[start + i] |= MARK_DATA;
                return;
            }
            if ((b < 0x20 || b > 0x7E) && b != 0x0A && b != 0x0D)
                return;
        }
    }

    // --- one run -------------------------------------------------------

    // One of the 27 combinations of M, X and E, each known or not: the bit
    // of a path's state among those an instruction start was reached with.
    static uint32_t StateBit(const PathState& s) {
        return 1u << ((s.m.value + 1) * 9 + (s.x.value + 1) * 3 + (s.e + 1));
    }

    int EffectiveM(const PathState& s) const {
        return s.e == 1 ? 1 : s.m.value >= 0 ? s.m.value : (m_options.defaultM ? 1 : 0);
    }
    int EffectiveX(const PathState& s) const {
        return s.e == 1 ? 1 : s.x.value >= 0 ? s.x.value : (m_options.defaultX ? 1 : 0);
    }
    bool Guessed(uint8_t op, const PathState& s) const {
        return s.e != 1 && ((m_dependsM[op] && s.m.value < 0) || (m_dependsX[op] && s.x.value < 0));
    }

    // Length of the recorded instruction at `offset`.
    uint32_t RecordedLength(uint32_t offset) const {
        uint32_t length = 1;
        while (offset + length < m_size && m_result.Kind(offset + length) == TRACE_OPERAND)
            ++length;
        return length;
    }

    std::string Reading(const DecodedInstruction& insn) const {
        char text[64];
        std::snprintf(text, sizeof text, "%.*s with M:%d X:%d (%d bytes)",
                      insn.info->mnemonicLength, insn.info->mnemonic, insn.m, insn.x, insn.read);
        return text;
    }

    // The recorded instruction that holds the byte at `offset`, as
    // Reading() gives it, with its bus address.
    std::string RecordedReading(uint32_t offset) const {
        uint32_t start = offset;
        while (start > 0 && m_result.Kind(start) == TRACE_OPERAND)
            --start;
        DecodedInstruction insn;
        if (m_result.Kind(start) != TRACE_OPCODE ||
            !Decode(m_tables, m_rom, start, m_result.M(start), m_result.X(start), &insn))
            return "known code";
        return Reading(insn) + " at " + Bus(PcOf(start));
    }

    static std::string Bus(uint32_t bus) {
        char text[16];
        std::snprintf(text, sizeof text, "$%02X:%04X", (bus >> 16) & 0xFF, bus & 0xFFFF);
        return text;
    }

    static void Problem(std::vector<TraceProblem>* to, TraceProblem::Kind kind, uint32_t offset,
                        uint32_t bus, std::string text) {
        to->push_back({kind, offset, bus, std::move(text)});
    }

    // Commits what the run found since its last checkpoint.
    void Commit() {
        for (const Item& item : m_pending.items)
            Push(item);
        for (const uint32_t t : m_pending.targets)
            m_marks[t] |= MARK_TARGET;
        for (const Continuation& c : m_pending.continuations) {
            if (c.callee != NO_OFFSET)
                m_summaries[c.callee].callers.push_back(c.state);
            m_continuations.push_back(c);
        }
        for (const uint32_t routine : m_pending.takesReturn)
            m_summaries[routine].takesReturn = true;
        for (const uint32_t routine : m_pending.leaves)
            m_summaries[routine].leaves = true;
        for (const auto& [routine, state] : m_pending.returns)
            AddReturn(routine, LeavesOf(state.m), LeavesOf(state.x));
        for (const Tail& t : m_pending.tails) {
            Summary& into = m_summaries[t.into];
            into.tails.push_back({t.routine, t.state});
            AddReturn(t.routine, Through(into.m, t.state.m), Through(into.x, t.state.x));
        }
        for (TableRequest& t : m_pending.tables)
            m_tableQueue.push_back(t);
        for (const RamStore& r : m_pending.stores) {
            std::vector<Held>& held = m_ramStores[r.address];
            if (held.size() < 16 && std::none_of(held.begin(), held.end(), [&](const Held& h) {
                    return h.value == r.held.value && h.word == r.held.word &&
                           h.table == r.held.table;
                })) {
                held.push_back(r.held);
                m_ramDirty.push_back(r.address);
                m_ramDirty.push_back(uint16_t(r.address - 1));
            }
        }
        for (const RamJump& j : m_pending.ramJumps) {
            std::vector<RamJump>& jumps = m_ramJumps[j.pointer];
            if (jumps.size() < 16 && std::none_of(jumps.begin(), jumps.end(),
                                                  [&](const RamJump& k) { return k.at == j.at; })) {
                jumps.push_back(j);
                m_ramDirty.push_back(j.pointer);
            }
        }
        for (TraceProblem& p : m_pending.problems)
            m_result.problems.push_back(std::move(p));
        m_pending.Clear();
    }

    // What a routine leaves in a width when it runs on into code that leaves
    // `into`: what that code leaves, or the width as it stood where the
    // routine ran on into it, if that code keeps it.
    static Leaves Through(Leaves into, const Flag& f) {
        return into == LEAVES_ENTRY ? LeavesOf(f) : into;
    }

    // Joins what one return of `routine` leaves into its summary; where that
    // changes it, the code behind its calls is walked again, and the
    // routines that run on into its code learn it too.
    void AddReturn(uint32_t routine, Leaves m, Leaves x) {
        // A worklist rather than recursion: chains of routines that run on
        // into each other can be long.
        struct Change {
            uint32_t routine;
            Leaves m, x;
        };
        std::vector<Change> work = {{routine, m, x}};
        while (!work.empty()) {
            const Change c = work.back();
            work.pop_back();
            Summary& s = m_summaries[c.routine];
            const Leaves joinedM = JoinLeaves(s.m, c.m);
            const Leaves joinedX = JoinLeaves(s.x, c.x);
            if (joinedM == s.m && joinedX == s.x)
                continue;
            s.m = joinedM;
            s.x = joinedX;
            for (const PathState& caller : s.callers)
                m_continuations.push_back({caller, c.routine});
            for (const auto& [other, state] : s.tails)
                work.push_back({other, Through(joinedM, state.m), Through(joinedX, state.x)});
        }
    }

    // Undoes the instructions of the run since its last checkpoint. The
    // problems found on the path of an entry are kept, and so is a conflict
    // at the first instruction of a run that known code named: that code
    // does name the middle of another instruction. A path that reaches an undone
    // start with the same widths is not tried again: a guess at any, a
    // target of known code only at one undone from such a target.
    void Undo(RunKind kind) {
        for (const uint32_t at : m_pending.decoded) {
            const uint32_t length = RecordedLength(at);
            for (uint32_t i = 0; i < length; ++i)
                m_result.bytes[at + i] = TRACE_DATA;
            std::fill(m_extra.begin() + at, m_extra.begin() + at + length, uint8_t(0));
            m_poison[at] |= m_visited[at];
            if (kind != RUN_WEAK)
                m_poisonStrong[at] |= m_visited[at];
            m_visited[at] = 0;
        }
        std::vector<TraceProblem> kept;
        for (TraceProblem& p : m_pending.problems)
            if (kind == RUN_ENTRY || (kind == RUN_STRONG && p.kind == TraceProblem::CONFLICT &&
                                      p.offset == m_firstOffset))
                kept.push_back(std::move(p));
        m_pending.Clear();
        for (TraceProblem& p : kept)
            m_result.problems.push_back(std::move(p));
    }

    // The routine of `s` has a path that goes on where the trace cannot see.
    void OutOfSight(const PathState& s) {
        if (s.routine != NO_OFFSET)
            m_pending.leaves.push_back(s.routine);
    }

    // An instruction that code has no use for, where data often has its
    // bytes: BRK, COP and WDM; REP or SEP of no bits; a long address of
    // $FFFFFF (erased ROM); and in a run that is a guess, STP.
    static bool LooksLikeData(const DecodedInstruction& insn, RunKind kind) {
        const uint8_t op = insn.bytes[0];
        const OpcodeFlow& flow = FlowOf(op);
        return flow.flow == FLOW_INTERRUPT || op == 0x42 ||
               ((flow.effect == EFFECT_REP || flow.effect == EFFECT_SEP) && insn.bytes[1] == 0) ||
               (op == 0xFF && insn.read == 4 && insn.bytes[1] == 0xFF && insn.bytes[2] == 0xFF &&
                insn.bytes[3] == 0xFF) ||
               (kind == RUN_WEAK && flow.flow == FLOW_STOP);
    }

    // Besides ROM, code runs from work RAM (copied there): banks $7E and
    // $7F, and its first 8 KiB in the banks that show it. Registers and
    // the rest hold none.
    static bool MayHoldCode(uint32_t bus) {
        const uint32_t bank = (bus >> 16) & 0xFF;
        return bank == 0x7E || bank == 0x7F || ((bank & 0x40) == 0 && (bus & 0xFFFF) < 0x2000);
    }

    // Where a jump, branch or call leads: a new path, or a problem. In a run
    // that is a guess, a target that can hold no code, or that lies inside
    // known code or data, shows the guess wrong.
    bool Target(uint32_t bus, const PathState& from, uint32_t at, RunKind kind, PathState* out) {
        uint32_t offset;
        if (!ToOffset(bus, &offset)) {
            Problem(&m_pending.problems, TraceProblem::OUTSIDE_ROM, at, bus,
                    "target " + Bus(bus) + " is not ROM");
            m_badTarget = m_runKind == RUN_WEAK && !MayHoldCode(bus);
            OutOfSight(from);
            return false;
        }
        if (m_runKind == RUN_WEAK &&
            (m_result.Kind(offset) == TRACE_OPERAND || (m_marks[offset] & MARK_DATA)))
            m_badTarget = true;
        *out = from;
        out->pc = bus;
        m_pending.targets.push_back(offset);
        m_pending.items.push_back({*out, kind});
        return true;
    }

    // Walks one run from `item`. Gives false when its first part was
    // undone as a bad guess.
    bool Walk(Item item) {
        PathState s = item.state;
        m_pending.Clear();
        m_runKind = item.kind;
        bool firstPart = true;
        uint32_t offset = NO_OFFSET;
        if (!ToOffset(s.pc, &offset))
            return false;
        m_firstOffset = offset;
        const bool strong = item.kind != RUN_WEAK;
        int instructions = 0;
        uint8_t last[2][4] = {};
        KnownFlags known;
        Held held[3];                // A, X, Y
        uint32_t pushed = NO_OFFSET; // a table whose word is on the stack
        bool good = false;           // the run ended as code ends
        for (;;) {
            if (!ToOffset(s.pc, &offset)) {
                Problem(&m_pending.problems, TraceProblem::OUTSIDE_ROM, NO_OFFSET, s.pc,
                        "code runs on into " + Bus(s.pc) + ", which is not ROM");
                break;
            }
            if (m_log && ((*m_log)[offset] & LOG_CODE) && (m_marks[offset] & MARK_LOG_START)) {
                const uint8_t flags = (*m_log)[offset];
                const int8_t m = (flags & LOG_MEMORY_8) ? 1 : 0;
                const int8_t x = (flags & LOG_INDEX_8) ? 1 : 0;
                if (s.m.value != m)
                    s.m = {m, false};
                if (s.x.value != x)
                    s.x = {x, false};
            }
            if (m_marks[offset] & MARK_OVERRIDE) {
                const TraceWidths w = m_overrides[offset];
                if (w.m >= 0 && s.m.value != w.m)
                    s.m = {int8_t(w.m ? 1 : 0), false};
                if (w.x >= 0 && s.x.value != w.x)
                    s.x = {int8_t(w.x ? 1 : 0), false};
            }
            const int m = EffectiveM(s);
            const int x = EffectiveX(s);
            DecodedInstruction insn;
            const uint8_t kind = m_result.Kind(offset);
            if (kind == TRACE_OPERAND || (m_marks[offset] & MARK_DATA) ||
                (kind == TRACE_DATA && !(item.kind == RUN_ENTRY && instructions == 0) &&
                 ((item.kind == RUN_WEAK ? m_poison : m_poisonStrong)[offset] & StateBit(s)))) {
                if (kind == TRACE_OPERAND && Decode(m_tables, m_rom, offset, m, x, &insn))
                    Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                            Bus(s.pc) + " is reached as " + Reading(insn) + ", inside " +
                                RecordedReading(offset));
                if ((m_marks[offset] & MARK_USER_DATA) && item.kind != RUN_WEAK && !s.guess) {
                    // A fact the user gave: the path ends here, and says so.
                    Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                            "code runs on into " + Bus(s.pc) + ", which is marked as data");
                    good = instructions > 0;
                }
                break;
            }
            if (kind == TRACE_OPCODE) {
                // Known code: the path ends where it was reached with these
                // widths before; with others it goes on through the first
                // reading as long as that reading stays the same.
                const uint32_t bit = StateBit(s);
                if (m_owner[offset] != s.routine) {
                    // Code of another routine, or of none: what it leaves
                    // on its returns, this routine leaves too.
                    OutOfSight(s);
                    if (s.routine != NO_OFFSET && m_owner[offset] != NO_OFFSET)
                        m_pending.tails.push_back({m_owner[offset], s.routine, s});
                }
                // A branch that a path before decided from the flags it knew:
                // a path that does not know them takes both ways.
                uint8_t op = 0;
                const bool undecided = (m_marks[offset] & MARK_DECIDED) && Byte(offset, &op) &&
                                       BranchTaken(op, known, s) < 0;
                if (undecided)
                    m_marks[offset] &= uint8_t(~MARK_DECIDED);
                // Code a guess found, now reached from a known path: no
                // longer a guess, nor is what that path reaches from it.
                const bool confirmed = !s.guess && (m_extra[offset] & EXTRA_GUESSED);
                if (confirmed)
                    for (uint32_t i = 0, n = RecordedLength(offset); i < n; ++i)
                        m_extra[offset + i] &= uint8_t(~EXTRA_GUESSED);
                if ((m_visited[offset] & bit) && !undecided && !confirmed) {
                    good = true;
                    break;
                }
                m_visited[offset] |= bit;
                if (!Decode(m_tables, m_rom, offset, m, x, &insn))
                    break;
                if (uint32_t(insn.read) != RecordedLength(offset)) {
                    // Known widths that disagree with the first reading; a
                    // guess gives way to it silently.
                    if (!Guessed(insn.bytes[0], s)) {
                        DecodedInstruction first;
                        Decode(m_tables, m_rom, offset, m_result.M(offset), m_result.X(offset),
                               &first);
                        Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                                Bus(s.pc) + " is reached as " + Reading(first) + " and as " +
                                    Reading(insn));
                    }
                    good = true;
                    break;
                }
            } else {
                if (!Decode(m_tables, m_rom, offset, m, x, &insn))
                    break;
                const uint8_t op = insn.bytes[0];
                if (insn.IsCut()) {
                    Problem(&m_pending.problems, TraceProblem::CUT_BY_END, offset, s.pc,
                            "the instruction at " + Bus(s.pc) + " runs past the image's end");
                    break;
                }
                if ((s.pc & 0xFFFFu) + uint32_t(insn.read) > 0x10000u) {
                    Problem(&m_pending.problems, TraceProblem::BANK_WRAP, offset, s.pc,
                            "the instruction at " + Bus(s.pc) + " runs into the next bank");
                    break;
                }
                uint32_t overlap = NO_OFFSET;
                for (int i = insn.read - 1; i >= 1; --i) {
                    const uint32_t at = offset + uint32_t(i);
                    if (m_result.Kind(at) != TRACE_DATA ||
                        (m_marks[at] & (MARK_DATA | MARK_LOG_START)))
                        overlap = at;
                }
                if (overlap != NO_OFFSET) {
                    Problem(&m_pending.problems, TraceProblem::CONFLICT, offset, s.pc,
                            Bus(s.pc) + " is reached as " + Reading(insn) + ", which runs into " +
                                (m_result.Kind(overlap) != TRACE_DATA ? RecordedReading(overlap)
                                                                      : std::string("known data")));
                    break;
                }
                const bool garbage = LooksLikeData(insn, item.kind) ||
                                     (instructions >= 2 && insn.read >= 2 &&
                                      std::equal(insn.bytes, insn.bytes + 4, last[0]) &&
                                      std::equal(insn.bytes, insn.bytes + 4, last[1]));
                if (garbage && !(item.kind == RUN_ENTRY && instructions == 0))
                    break;
                m_result.bytes[offset] =
                    uint8_t(TRACE_OPCODE | (m ? TRACE_M8 : 0) | (x ? TRACE_X8 : 0) |
                            (Guessed(op, s) ? TRACE_WIDTH_GUESS : 0));
                for (int i = 1; i < insn.read; ++i)
                    m_result.bytes[offset + uint32_t(i)] = TRACE_OPERAND;
                m_visited[offset] = StateBit(s);
                if (s.guess)
                    for (int i = 0; i < insn.read; ++i)
                        m_extra[offset + uint32_t(i)] |= EXTRA_GUESSED;
                m_bank[offset] = uint8_t(s.pc >> 16);
                m_owner[offset] = s.routine;
                m_pending.decoded.push_back(offset);
                std::copy(last[0], last[0] + 4, last[1]);
                std::copy(insn.bytes, insn.bytes + 4, last[0]);
                if (garbage) {
                    good = true; // an entry that names a BRK: a fact, but nothing follows
                    break;
                }
            }
            ++instructions;
            m_badTarget = false;
            const uint8_t op = insn.bytes[0];
            const int taken = FlowOf(op).flow == FLOW_BRANCH ? BranchTaken(op, known, s) : -1;
            if (taken >= 0)
                m_marks[offset] |= MARK_DECIDED;
            const uint32_t bank = s.pc & 0xFF0000u;
            // A word of a table pushed (PHA with a 16-bit accumulator right
            // behind LDA table,X), then RTS, REP or SEP between them.
            const uint8_t code = insn.bytes[0];
            if (code == 0x48 && held[0].table != NO_OFFSET && insn.m == 0)
                pushed = held[0].table;
            else if (code != 0x60 && code != 0xC2 && code != 0xE2)
                pushed = NO_OFFSET;
            m_dispatchTable = pushed;
            StepEnd end = Step(insn, offset, &s, taken);
            known = KnownAfter(insn);
            TrackStores(insn, bank, held);
            if (m_badTarget)
                end = STEP_BAD;
            if (item.kind == RUN_ENTRY && instructions == 1) {
                Commit(); // the entry itself is a fact
                firstPart = false;
            }
            if (end != STEP_ON) {
                good = end == STEP_END;
                break;
            }
            if (strong && FlowOf(insn.bytes[0]).flow == FLOW_BRANCH) {
                Commit(); // a checkpoint: the branch gives this code a way on
                firstPart = false;
            }
        }
        if (good) {
            Commit();
            return true;
        }
        Undo(item.kind == RUN_ENTRY || firstPart ? item.kind : RUN_WEAK);
        return !firstPart;
    }

    enum StepEnd { STEP_ON, STEP_END, STEP_BAD };

    // The zero and negative flags as the instruction before left them, where
    // it loaded a register with a constant; -1 where not known.
    struct KnownFlags {
        int8_t zero = -1;
        int8_t negative = -1;
    };
    static KnownFlags KnownAfter(const DecodedInstruction& insn) {
        const uint8_t op = insn.bytes[0];
        if ((op != 0xA9 && op != 0xA2 && op != 0xA0) || insn.read < 2 || insn.read > 3)
            return {};
        const uint32_t value = insn.Operand();
        const uint32_t sign = insn.read == 2 ? 0x80u : 0x8000u;
        return {int8_t(value == 0), int8_t((value & sign) != 0)};
    }
    // 1 where the branch `op` is always taken with these flags, 0 where
    // never, -1 where it depends on what is not known. A conditional
    // branch's bits 7 and 6 name the flag it tests (N, V, C, Z), bit 5 the
    // value that takes it.
    static int BranchTaken(uint8_t op, const KnownFlags& k, const PathState& s) {
        if ((op & 0x1F) != 0x10)
            return -1;
        // A carry known from far back decides no branch: code keeps the
        // way it does not take for other callers and other states.
        const int8_t flags[4] = {k.negative, -1, s.carrySet ? s.carry : int8_t(-1), k.zero};
        const int8_t flag = flags[op >> 6];
        return flag < 0 ? -1 : flag == ((op >> 5) & 1);
    }

    // The effect of one instruction on the path: on to the next, the end of
    // the path (its targets and calls are pending), or an end that code does
    // not have (running off the end of its bank).
    StepEnd Step(const DecodedInstruction& insn, uint32_t offset, PathState* s, int taken) {
        const uint8_t op = insn.bytes[0];
        const OpcodeFlow& flow = FlowOf(op);
        const uint32_t pc = s->pc;
        const uint32_t next = NextPc(pc, insn.read);
        ApplyEffect(insn, s);
        if (flow.stack == STACK_PULL) {
            if (s->balance <= 0 && s->routine != NO_OFFSET)
                m_pending.takesReturn.push_back(s->routine);
            s->balance = int16_t(std::max(-100, s->balance - 1));
        } else if (flow.stack == STACK_PUSH) {
            s->balance = int16_t(std::min(100, s->balance + 1));
        } else if (op == 0x83 && s->routine != NO_OFFSET && s->balance >= 0 &&
                   int(insn.bytes[1]) <= 2 * s->balance + 3) {
            // STA d,S over the return address (behind at most two bytes of
            // each push since the entry): the routine moves where it returns.
            m_pending.takesReturn.push_back(s->routine);
        }
        const RunKind targetKind = RUN_STRONG;
        PathState target;
        switch (flow.flow) {
        case FLOW_NEXT:
            break;
        case FLOW_BRANCH:
            if (taken != 0)
                Target(TargetAddress(flow.target, pc, insn.read, insn.Operand()), *s, offset,
                       targetKind, &target);
            if (taken == 1)
                return STEP_END; // the way on is not taken: what follows may be data
            break;
        case FLOW_JUMP:
            Target(TargetAddress(flow.target, pc, insn.read, insn.Operand()), *s, offset,
                   targetKind, &target);
            return STEP_END;
        case FLOW_JUMP_INDIRECT: {
            // Through a pointer in bank 0: followed where the pointer is ROM.
            const uint32_t pointer = TargetAddress(flow.target, pc, insn.read, insn.Operand());
            uint32_t at, lo, hi = 0;
            uint8_t bank = 0;
            const bool isLong = flow.target == TARGET_POINTER_LONG;
            if (ToOffset(pointer, &at) && Word(at, &lo) &&
                (!isLong || (at + 2 < m_size && Byte(at + 2, &bank)))) {
                hi = isLong ? uint32_t(bank) << 16 : (pc & 0xFF0000u);
                Target(hi | lo, *s, offset, targetKind, &target);
            } else {
                Problem(&m_pending.problems, TraceProblem::UNKNOWN_TARGET, offset, pc,
                        "the jump at " + Bus(pc) + " goes through a pointer in RAM");
                OutOfSight(*s);
                if (!isLong && op == 0x6C && (pointer & 0xFFFFu) < 0x2000u)
                    m_pending.ramJumps.push_back({uint16_t(pointer), *s, offset});
            }
            return STEP_END;
        }
        case FLOW_JUMP_TABLE:
        case FLOW_CALL_TABLE: {
            const bool call = flow.flow == FLOW_CALL_TABLE;
            PathState behind = *s;
            behind.pc = next;
            if (m_options.followJumpTables) {
                m_pending.tables.push_back(
                    {TargetAddress(flow.target, pc, insn.read, insn.Operand()), behind, call,
                     offset});
            } else {
                Problem(&m_pending.problems, TraceProblem::UNKNOWN_TARGET, offset, pc,
                        "the " + std::string(call ? "call" : "jump") + " at " + Bus(pc) +
                            " goes through a table");
                if (!call)
                    OutOfSight(*s);
            }
            if (call)
                m_pending.continuations.push_back({behind, NO_OFFSET});
            return STEP_END;
        }
        case FLOW_CALL: {
            const uint32_t bus = TargetAddress(flow.target, pc, insn.read, insn.Operand());
            PathState behind = *s;
            behind.pc = next;
            uint32_t callee = NO_OFFSET;
            PathState entered = *s;
            entered.m.fromEntry = entered.x.fromEntry = true;
            entered.depth = 0;
            entered.balance = 0;
            if (ToOffset(bus, &callee))
                entered.routine = callee;
            if (!Target(bus, entered, offset, targetKind, &target))
                callee = NO_OFFSET;
            m_pending.continuations.push_back({behind, callee});
            return STEP_END;
        }
        case FLOW_RETURN:
            if (m_dispatchTable != NO_OFFSET && op == 0x60) {
                // Returns to an address that it pushed from a table of
                // words: a jump through that table.
                if (m_options.followJumpTables)
                    m_pending.tables.push_back({m_dispatchTable, *s, false, offset, true});
                return STEP_END;
            }
            if (op != 0x40 && s->routine != NO_OFFSET)
                m_pending.returns.push_back({s->routine, *s});
            return STEP_END;
        case FLOW_STOP:
        case FLOW_INTERRUPT:
            return STEP_END;
        }
        if ((pc & 0xFFFFu) + uint32_t(insn.read) >= 0x10000u) {
            // The program counter would wrap to the start of the bank.
            Problem(&m_pending.problems, TraceProblem::BANK_WRAP, offset, pc,
                    "code runs off the end of bank $" + Bus(pc).substr(1, 2));
            return STEP_BAD;
        }
        s->pc = next;
        return STEP_ON;
    }

    void ApplyEffect(const DecodedInstruction& insn, PathState* s) {
        const uint8_t op = insn.bytes[0];
        const uint8_t operand = insn.bytes[1];
        switch (FlowOf(op).effect) {
        case EFFECT_REP:
        case EFFECT_SEP: {
            // SEP sets the bits its operand names, REP clears them; in
            // emulation mode M and X stay set.
            const int8_t set = FlowOf(op).effect == EFFECT_SEP ? 1 : 0;
            if (set || s->e != 1) {
                if (operand & STATUS_M)
                    s->m = {set, false};
                if (operand & STATUS_X)
                    s->x = {set, false};
            }
            if (operand & 1)
                s->carry = set;
            break;
        }
        case EFFECT_PHP:
            if (s->depth == PHP_DEPTH) {
                std::copy(s->stack + 1, s->stack + PHP_DEPTH, s->stack);
                --s->depth;
            }
            s->stack[s->depth].m = s->m;
            s->stack[s->depth].x = s->x;
            ++s->depth;
            break;
        case EFFECT_PLP:
            if (s->depth > 0) {
                --s->depth;
                s->m = s->stack[s->depth].m;
                s->x = s->stack[s->depth].x;
            } else {
                s->m = s->x = {-1, false};
            }
            if (s->e == 1)
                s->m = s->x = {1, false};
            s->carry = -1;
            break;
        case EFFECT_XCE: {
            const int8_t oldE = s->e;
            if (s->carry >= 0) {
                s->e = s->carry;
            } else {
                s->e = -1;
                if (s->m.value != 1)
                    s->m = {-1, false};
                if (s->x.value != 1)
                    s->x = {-1, false};
            }
            s->carry = oldE;
            if (s->e == 1)
                s->m = s->x = {1, false};
            break;
        }
        case EFFECT_CLC:
            s->carry = 0;
            break;
        case EFFECT_SEC:
            s->carry = 1;
            break;
        case EFFECT_NONE:
            if (FlowOf(op).changesCarry)
                s->carry = -1;
            break;
        }
        const FlagEffect effect = FlowOf(op).effect;
        s->carrySet = s->carry >= 0 && (effect == EFFECT_CLC || effect == EFFECT_SEC ||
                                        effect == EFFECT_XCE || (s->carrySet && FlowOf(op).plain));
    }

    // --- pointers in RAM ---------------------------------------------------

    // Follows what registers hold from a load of a constant (LDA, LDX, LDY
    // immediate) or of a word from a table (LDA abs,X with a 16-bit
    // accumulator, in the bank of the code) to a store of them to low RAM;
    // any other instruction forgets it. Those stores are what a jump through a pointer there may
    // have stored.
    void TrackStores(const DecodedInstruction& insn, uint32_t bank, Held held[3]) {
        const uint8_t op = insn.bytes[0];
        const uint32_t operand = insn.Operand();
        // Which register a store writes: STA, STX, STY to an absolute or
        // direct page address.
        int reg;
        switch (op) {
        case 0xA9: // lda #
        case 0xA2: // ldx #
        case 0xA0: // ldy #
            held[op == 0xA9   ? 0
                 : op == 0xA2 ? 1
                              : 2] = {int32_t(operand), insn.read == 3, NO_OFFSET};
            return;
        case 0xBD: // lda abs,x: a word of a table where the accumulator is 16 bits
            held[0] = insn.m == 0 && insn.read == 3 ? Held{-1, true, bank | operand} : Held{};
            return;
        case 0x8D:
        case 0x85:
            reg = 0;
            break;
        case 0x8E:
        case 0x86:
            reg = 1;
            break;
        case 0x8C:
        case 0x84:
            reg = 2;
            break;
        default:
            held[0] = held[1] = held[2] = {};
            return;
        }
        const Held& h = held[reg];
        if ((h.value >= 0 || h.table != NO_OFFSET) && operand < 0x2000u)
            m_pending.stores.push_back({uint16_t(operand), h});
    }

    // Tries, as guesses, the targets that code stored in the pointers of the
    // jumps through low RAM: a 16-bit constant stored to the pointer, a byte
    // stored to each of its halves, or the entries of a table of words read
    // into it (read as a jump table). Gives false where there was none left
    // to try.
    // Only the pointers whose jumps or stores changed are looked at again.
    bool FollowRamJumps() {
        bool tried = false;
        while (!m_ramDirty.empty()) {
            const uint16_t pointer = Pop(&m_ramDirty);
            const auto found = m_ramJumps.find(pointer);
            if (found != m_ramJumps.end())
                tried = FollowRamJumps(std::vector<RamJump>(found->second)) || tried;
        }
        return tried;
    }

    bool FollowRamJumps(const std::vector<RamJump>& jumps) {
        bool tried = false;
        for (const RamJump& j : jumps) {
            const uint32_t bank = j.state.pc & 0xFF0000u;
            std::vector<uint32_t> targets;
            std::vector<uint32_t> tables;
            const auto lo = m_ramStores.find(j.pointer);
            const auto hi = m_ramStores.find(uint16_t(j.pointer + 1));
            if (lo != m_ramStores.end()) {
                for (const Held& h : lo->second) {
                    if (h.table != NO_OFFSET && h.word)
                        tables.push_back(h.table);
                    else if (h.value >= 0 && h.word)
                        targets.push_back(bank | uint32_t(h.value));
                    else if (h.value >= 0 && hi != m_ramStores.end())
                        for (const Held& high : hi->second)
                            if (high.value >= 0 && !high.word && high.table == NO_OFFSET)
                                targets.push_back(bank | uint32_t(high.value) << 8 |
                                                  uint32_t(h.value));
                }
            }
            for (const uint32_t bus : targets) {
                if (!m_ramTried.insert({j.at, bus}).second)
                    continue;
                tried = true;
                uint32_t target;
                if (!ToOffset(bus, &target) || (m_marks[target] & MARK_DATA) ||
                    m_result.Kind(target) == TRACE_OPERAND)
                    continue;
                PathState s = j.state;
                s.pc = bus;
                s.guess = true;
                if (Walk({s, RUN_WEAK})) {
                    m_marks[target] |= MARK_TARGET;
                    m_tableTargets.push_back({target, bus, false, j.at, TraceRef::JUMP});
                }
            }
            for (const uint32_t table : tables) {
                if (!m_ramTried.insert({j.at, table | 0x80000000u}).second)
                    continue;
                tried = true;
                PathState s = j.state;
                s.guess = true;
                m_tableQueue.push_back({table, s, false, j.at});
            }
        }
        return tried;
    }

    // --- jump tables -----------------------------------------------------

    // Reads the entries of the table one by one while they stay plausible,
    // walking each one's target before reading the next, so that the code
    // found ends the table where it begins.
    void ReadTable(const TableRequest& t) {
        uint32_t start;
        const uint32_t bank = t.tableBus & 0xFF0000u;
        if (!ToOffset(t.tableBus, &start)) {
            Problem(&m_result.problems, TraceProblem::UNKNOWN_TARGET, t.at, t.state.pc,
                    "the table at " + Bus(t.tableBus) + " is not ROM");
            return;
        }
        const int limit = t.state.e == 1 || t.state.x.value == 1 ? 128 : 256;
        int entries = 0;
        for (int i = 0; i < limit; ++i) {
            const uint32_t address = (t.tableBus & 0xFFFFu) + uint32_t(2 * i);
            if (address + 1 > 0xFFFFu)
                break;
            uint32_t at, value;
            if (!ToOffset(bank | address, &at) || !ToOffset(bank | (address + 1), &value) ||
                value != at + 1 || !Word(at, &value))
                break;
            if (t.pushed)
                value = (value + 1) & 0xFFFFu;
            const bool sameTable = m_tableEntries.count(at) && m_tableEntries[at] == start;
            if (!sameTable) {
                bool free = true;
                for (uint32_t b = at; b < at + 2; ++b)
                    if (m_result.Kind(b) != TRACE_DATA ||
                        (m_marks[b] & (MARK_DATA | MARK_LOG_START)) ||
                        (b != start && (m_marks[b] & MARK_TARGET)))
                        free = false;
                if (!free)
                    break;
            }
            uint32_t target;
            const uint32_t targetBus = bank | value;
            if (!ToOffset(targetBus, &target) || (target >= start && target < at + 2) ||
                m_result.Kind(target) == TRACE_OPERAND || (m_marks[target] & MARK_DATA))
                break;
            PathState s = t.state;
            s.pc = targetBus;
            if (t.call) {
                s.m.fromEntry = s.x.fromEntry = true;
                s.depth = 0;
                s.balance = 0;
                s.routine = target;
            }
            if (!Walk({s, RUN_WEAK}))
                break; // not code: the table ended before this entry
            if (!sameTable) {
                m_marks[at] |= MARK_DATA;
                m_marks[at + 1] |= MARK_DATA;
                m_tableEntries[at] = start;
            }
            m_marks[target] |= MARK_TARGET;
            m_tableTargets.push_back({target, targetBus, t.call, at, TraceRef::TABLE_ENTRY});
            ++entries;
        }
        if (entries > 0)
            m_tablesRead.push_back({start, uint32_t(entries), 2, t.pushed, t.call, bank, t.at});
        if (entries == 0)
            Problem(&m_result.problems, TraceProblem::UNKNOWN_TARGET, t.at, t.state.pc,
                    "no entry of the table at " + Bus(t.tableBus) + " looks like code");
    }

    // --- the result ------------------------------------------------------

    void Alias(uint32_t offset, uint32_t bus) {
        bus &= 0xFFFFFFu;
        if (RomOffsetToBus(m_options.map, offset) != bus && !m_aliases.count(offset))
            m_aliases[offset] = bus;
    }

    void Label(uint32_t offset, uint32_t bus, uint8_t flag) {
        if (offset >= m_size || m_result.Kind(offset) != TRACE_OPCODE)
            return;
        m_result.bytes[offset] |= flag;
        Alias(offset, bus);
    }

    void Finish() {
        for (const auto& [offset, bus] : m_entryOffsets)
            Label(offset, bus, TRACE_ENTRY);
        // Targets of the instructions, from the bytes as they now stand.
        uint32_t instructions = 0, codeBytes = 0;
        for (uint32_t at = 0; at < m_size; ++at) {
            const uint8_t kind = m_result.Kind(at);
            if (kind != TRACE_DATA)
                ++codeBytes;
            if (kind != TRACE_OPCODE)
                continue;
            ++instructions;
            DecodedInstruction insn;
            Decode(m_tables, m_rom, at, m_result.M(at), m_result.X(at), &insn);
            const uint32_t pc = PcOf(at);
            if (pc != 0xFFFFFFFFu)
                AddRefs(insn, at, pc);
        }
        for (const TableTarget& t : m_tableTargets) {
            Label(t.offset, t.bus, t.call ? TRACE_CALL_TARGET : TRACE_JUMP_TARGET);
            const bool entry = t.ref == TraceRef::TABLE_ENTRY;
            // A table entry names its target only where the table stayed data,
            // a jump through RAM only where the jump stayed code.
            if (m_result.Kind(t.offset) == TRACE_OPCODE && t.from < m_size &&
                m_result.Kind(t.from) == (entry ? TRACE_DATA : TRACE_OPCODE))
                m_result.refs.push_back({t.from, t.offset, t.bus, t.ref});
        }
        std::sort(m_result.refs.begin(), m_result.refs.end(),
                  [](const TraceRef& a, const TraceRef& b) {
                      return a.to != b.to       ? a.to < b.to
                             : a.from != b.from ? a.from < b.from
                                                : a.kind < b.kind;
                  });
        m_result.refs.erase(std::unique(m_result.refs.begin(), m_result.refs.end(),
                                        [](const TraceRef& a, const TraceRef& b) {
                                            return a.to == b.to && a.from == b.from &&
                                                   a.kind == b.kind;
                                        }),
                            m_result.refs.end());
        FinishTables();
        if (std::any_of(m_extra.begin(), m_extra.end(), [](uint8_t e) { return e != 0; }))
            m_result.extra = std::move(m_extra);
        m_result.instructions = instructions;
        m_result.codeBytes = codeBytes;
        m_result.dataBytes = m_size - codeBytes;
        m_result.targetAliases.assign(m_aliases.begin(), m_aliases.end());
        std::sort(m_result.targetAliases.begin(), m_result.targetAliases.end());
    }

    // What the instruction at `offset`, run at `pc`, names: its branch,
    // jump or call target, the pointer or table it jumps through, and the
    // data its absolute or long operand reads or writes where that is ROM
    // (the data bank taken as the program bank).
    void AddRefs(const DecodedInstruction& insn, uint32_t at, uint32_t pc) {
        const OpcodeFlow& flow = FlowOf(insn.bytes[0]);
        const uint32_t operand = insn.Operand();
        auto add = [&](uint32_t bus, TraceRef::Kind kind, bool romOnly) {
            uint32_t to = NO_OFFSET;
            if (!ToOffset(bus, &to))
                to = NO_OFFSET;
            if (to != NO_OFFSET || !romOnly)
                m_result.refs.push_back({at, to, bus & 0xFFFFFFu, kind});
            return to;
        };
        switch (flow.flow) {
        case FLOW_BRANCH:
        case FLOW_JUMP:
        case FLOW_CALL: {
            const uint32_t bus = TargetAddress(flow.target, pc, insn.read, operand);
            const uint32_t target = add(bus,
                                        flow.flow == FLOW_CALL     ? TraceRef::CALL
                                        : flow.flow == FLOW_BRANCH ? TraceRef::BRANCH
                                                                   : TraceRef::JUMP,
                                        false);
            if (target != NO_OFFSET)
                Label(target, bus, flow.flow == FLOW_CALL ? TRACE_CALL_TARGET : TRACE_JUMP_TARGET);
            return;
        }
        case FLOW_JUMP_INDIRECT:
        case FLOW_JUMP_TABLE:
        case FLOW_CALL_TABLE:
            add(TargetAddress(flow.target, pc, insn.read, operand), TraceRef::POINTER, true);
            return;
        default:
            break;
        }
        if (flow.data == DATA_ABSOLUTE)
            add((pc & 0xFF0000u) | (operand & 0xFFFFu),
                flow.writes ? TraceRef::WRITE : TraceRef::READ, true);
        else if (flow.data == DATA_LONG)
            add(operand & 0xFFFFFFu, flow.writes ? TraceRef::WRITE : TraceRef::READ, true);
    }

    // The tables read, by offset, each once with the most entries read.
    void FinishTables() {
        std::vector<TraceTable>& tables = m_result.tables;
        tables = std::move(m_tablesRead);
        std::sort(tables.begin(), tables.end(), [](const TraceTable& a, const TraceTable& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.count > b.count;
        });
        tables.erase(std::unique(tables.begin(), tables.end(),
                                 [](const TraceTable& a, const TraceTable& b) {
                                     return a.offset == b.offset;
                                 }),
                     tables.end());
    }

    // The bus address at which the trace ran the instruction at `offset`:
    // its bank is that of the path that reached it first.
    uint32_t PcOf(uint32_t offset) const {
        const uint32_t canonical = RomOffsetToBus(m_options.map, offset);
        if (canonical == 0xFFFFFFFFu)
            return canonical;
        return uint32_t(m_bank[offset]) << 16 | (canonical & 0xFFFFu);
    }

    struct TableTarget {
        uint32_t offset, bus;
        bool call;
        uint32_t from;      // the table entry, or the jump through RAM
        TraceRef::Kind ref; // how `from` names it
    };

    const DecoderTables& m_tables;
    const RomBytes& m_rom;
    const TraceOptions& m_options;
    uint32_t m_size = 0;
    const std::vector<uint8_t>* m_log = nullptr;
    TraceResult m_result;
    std::vector<uint32_t> m_visited;      // StateBit()s each instruction start was reached with
    std::vector<uint32_t> m_poison;       // the same of an undone start
    std::vector<uint32_t> m_poisonStrong; // of one undone from a target of known code
    std::vector<uint8_t> m_bank;          // the program bank an instruction was reached in
    std::vector<uint32_t> m_owner;        // the routine whose path first reached an instruction
    std::vector<uint8_t> m_marks;         // Mark bits
    std::vector<uint8_t> m_extra;         // TraceExtra bits
    std::unordered_map<uint32_t, TraceWidths> m_overrides; // offset -> the user's widths
    std::vector<TraceMark> m_markTables;                   // the tables the user marked
    std::vector<TraceTable> m_tablesRead;                  // the tables read
    bool m_dependsM[256] = {};
    bool m_dependsX[256] = {};

    std::vector<Item> m_known, m_unknown;
    std::vector<Continuation> m_continuations, m_stalled;
    std::deque<TableRequest> m_tableQueue;
    std::vector<uint32_t> m_logStarts;
    std::vector<std::pair<uint32_t, uint32_t>> m_entryOffsets; // offset, bus
    std::unordered_map<uint32_t, Summary> m_summaries;
    std::unordered_map<uint32_t, uint32_t> m_tableEntries; // entry offset -> table start
    std::vector<TableTarget> m_tableTargets;
    std::unordered_map<uint16_t, std::vector<Held>> m_ramStores;   // low RAM address -> stored
    std::unordered_map<uint16_t, std::vector<RamJump>> m_ramJumps; // by pointer
    std::vector<uint16_t> m_ramDirty;                   // pointers whose jumps or stores changed
    std::set<std::pair<uint32_t, uint32_t>> m_ramTried; // jump offset, target bus or table
    std::map<uint32_t, uint32_t> m_aliases;
    Pending m_pending;
    RunKind m_runKind = RUN_ENTRY; // of the run being walked
    bool m_badTarget = false;      // its last instruction named a target that shows it wrong
    uint32_t m_firstOffset = 0;
    uint32_t m_dispatchTable = NO_OFFSET; // of the instruction stepped: as `pushed` in Walk
};

} // namespace

TraceResult Trace(const DecoderTables& tables, const RomBytes& rom, const TraceOptions& options) {
    return Tracer(tables, rom, options).Run();
}
