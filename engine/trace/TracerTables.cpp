// The tracer's jump tables, read one entry at a time while they stay plausible.
#include "trace/Tracer.h"

#include "Flow.h"

namespace trace {

// Entries of a table that proved code before the later ones are trusted.
static constexpr int TRUSTED_AFTER = 2;

void Tracer::ReadTable(const TableRequest& t) {
    uint32_t start;
    const uint32_t bank = t.tableBus & 0xFF0000u;
    if (!ToOffset(t.tableBus, &start)) {
        Problem(&m_result.problems, TraceProblem::UNKNOWN_TARGET, t.at, t.state.pc,
                "the table at " + Bus(t.tableBus) + " is not ROM");
        return;
    }
    // A long table's entries are three bytes: a word and its bank.
    const uint32_t size = t.entrySize == 3 ? 3u : 2u;
    const int limit = int((t.state.e == 1 || t.state.x.value == 1 ? 256u : 512u) / size);
    int entries = 0;
    for (int i = 0; i < limit; ++i) {
        const uint32_t address = (t.tableBus & 0xFFFFu) + size * uint32_t(i);
        if (address + size - 1 > 0xFFFFu)
            break;
        uint32_t at, value, last;
        uint8_t entryBank = uint8_t(bank >> 16);
        if (!ToOffset(bank | address, &at) || !ToOffset(bank | (address + size - 1), &last) ||
            last != at + size - 1 || !Word(at, &value) || (size == 3 && !Byte(at + 2, &entryBank)))
            break;
        if (t.pushed)
            value = (value + 1) & 0xFFFFu;
        const bool sameTable = m_tableEntries.count(at) && m_tableEntries[at] == start;
        if (!sameTable) {
            bool free = true;
            for (uint32_t b = at; b < at + size; ++b)
                if (m_result.Kind(b) != TRACE_DATA || (m_marks[b] & (MARK_DATA | MARK_LOG_START)) ||
                    (b != start && (m_marks[b] & MARK_TARGET)))
                    free = false;
            if (!free)
                break;
        }
        uint32_t target;
        const uint32_t targetBus = uint32_t(entryBank) << 16 | value;
        if (!ToOffset(targetBus, &target) || (target >= start && target < at + size) ||
            m_result.Kind(target) == TRACE_OPERAND || (m_marks[target] & MARK_DATA))
            break;
        PathState s = t.state;
        s.pc = targetBus;
        if (t.call)
            Enter(&s, target);
        // Once the first entries of a table a known path uses proved
        // code, the table is one: a later entry that runs REP or SEP of no
        // bits or WDM (a test of the processor, say) is still an entry.
        if (!Walk({s, RUN_WEAK, false, false, !t.state.guess && entries >= TRUSTED_AFTER}))
            break; // not code: the table ended before this entry
        if (!sameTable) {
            for (uint32_t b = at; b < at + size; ++b)
                m_marks[b] |= MARK_DATA;
            m_tableEntries[at] = start;
        }
        m_marks[target] |= MARK_TARGET;
        m_tableTargets.push_back({target, targetBus, t.call, at, TraceRef::TABLE_ENTRY});
        ++entries;
    }
    if (entries > 0)
        m_tablesRead.push_back(
            {start, uint32_t(entries), uint8_t(size), t.pushed, t.call, bank, t.at});
    if (entries == 0)
        Problem(&m_result.problems, TraceProblem::UNKNOWN_TARGET, t.at, t.state.pc,
                "no entry of the table at " + Bus(t.tableBus) + " looks like code");
}

bool Tracer::ReadTableBehindCall(const Continuation& c) {
    const auto found = m_ramJumpOfRoutine.find(c.callee);
    if (found == m_ramJumpOfRoutine.end())
        return false;
    const RamJump& j = m_ramJumps[found->second];
    if (j.kind != RamJump::POINTER && j.kind != RamJump::LONG_POINTER)
        return false;
    // A JMP (abs) stays in the routine's bank: the table behind a call
    // from another bank would not name the code it jumps to.
    if (j.kind == RamJump::POINTER && (j.state.pc >> 16) != (c.state.pc >> 16))
        return false;
    TableRequest t;
    t.tableBus = c.state.pc;
    // The entries run in the caller's routine (they return from it), with
    // the widths the jump had.
    t.state = c.state;
    ForgetDataBank(&t.state); // the routine may have set another
    t.state.m = j.state.m;
    t.state.x = j.state.x;
    t.state.e = j.state.e;
    t.state.carry = j.state.carry;
    t.state.guess = true;
    t.call = false;
    t.at = j.at;
    const size_t before = m_tablesRead.size();
    ReadTable(t);
    return m_tablesRead.size() != before;
}

} // namespace trace
