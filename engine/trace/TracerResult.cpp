// The tracer's result: entry and target labels, aliases, every instruction's
// references and the tables read.
#include "trace/Tracer.h"

#include "Flow.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace trace {

namespace {

// Sorts `refs` by `to` (none, NO_OFFSET, last), keeping the order of those
// with the same: a radix sort of 12 bits a pass over keys below `size` + 1.
void SortByTarget(std::vector<TraceRef>* refs, uint32_t size) {
    constexpr int BITS = 12;
    constexpr uint32_t BUCKETS = 1u << BITS;
    auto key = [size](const TraceRef& r) { return r.to < size ? r.to : size; };
    std::vector<TraceRef> other(refs->size());
    std::vector<uint32_t> count(BUCKETS);
    for (int shift = 0; shift < 32 && (uint64_t(size) >> shift) != 0; shift += BITS) {
        std::fill(count.begin(), count.end(), 0u);
        for (const TraceRef& r : *refs)
            ++count[(key(r) >> shift) & (BUCKETS - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : count)
            sum += std::exchange(c, sum);
        for (const TraceRef& r : *refs)
            other[count[(key(r) >> shift) & (BUCKETS - 1)]++] = r;
        refs->swap(other);
    }
}

} // namespace

void Tracer::Alias(uint32_t offset, uint32_t bus) {
    bus &= 0xFFFFFFu;
    if (RomOffsetToBus(m_options.map, offset) != bus && !m_aliases.count(offset))
        m_aliases[offset] = bus;
}

void Tracer::Label(uint32_t offset, uint32_t bus, uint8_t flag) {
    if (offset >= m_size || m_result.Kind(offset) != TRACE_OPCODE)
        return;
    m_result.bytes[offset] |= flag;
    Alias(offset, bus);
}

namespace {

// Whether none of the eight bytes from `p` has a bit of `mask` set.
bool NoneSet(const uint8_t* p, uint8_t mask) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return (word & (0x0101010101010101ull * mask)) == 0;
}

} // namespace

void Tracer::Finish() {
    FindMixedEntryBanks();
    for (const auto& [offset, bus] : m_entryOffsets)
        Label(offset, bus, TRACE_ENTRY);
    // Targets of the instructions, from the bytes as they now stand: eight
    // bytes' kinds at a time, decoding only the instructions that can name
    // something.
    uint32_t instructions = 0, codeBytes = 0;
    constexpr uint64_t LOW = 0x0101010101010101ull;
    const uint8_t* bytes = m_result.bytes.data();
    auto instruction = [&](uint32_t at) {
        uint8_t op;
        if (!Byte(at, &op) || !m_names[op])
            return;
        DecodedInstruction insn;
        Decode(m_tables, m_rom, at, m_result.M(at), m_result.X(at), &insn);
        const uint32_t pc = PcOf(at);
        if (pc != 0xFFFFFFFFu)
            AddRefs(insn, at, pc);
    };
    uint32_t at = 0;
    for (; at + 8 <= m_size; at += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + at, 8);
        const uint64_t low = w & LOW, high = (w >> 1) & LOW;
        codeBytes += uint32_t(((low | high) * LOW) >> 56); // the sum of the eight 0-or-1 bytes
        for (uint64_t starts = low & ~high; starts; starts &= starts - 1) {
            ++instructions;
            instruction(at + uint32_t(std::countr_zero(starts)) / 8);
        }
    }
    for (; at < m_size; ++at) {
        const uint8_t kind = m_result.Kind(at);
        codeBytes += kind != TRACE_DATA;
        if (kind == TRACE_OPCODE) {
            ++instructions;
            instruction(at);
        }
    }
    // In file order of `from` (an instruction's in order of kind), then
    // the table entries' in theirs: a stable sort by `to` gives (to, from,
    // kind).
    std::vector<TraceRef> entries;
    for (const TableTarget& t : m_tableTargets) {
        Label(t.offset, t.bus, t.call ? TRACE_CALL_TARGET : TRACE_JUMP_TARGET);
        // A table entry names its target where the table stayed data; a
        // jump through RAM names only its pointer, not what was found there.
        if (t.ref == TraceRef::TABLE_ENTRY && m_result.Kind(t.offset) == TRACE_OPCODE &&
            t.from < m_size && m_result.Kind(t.from) == TRACE_DATA)
            entries.push_back({t.from, t.offset, t.bus, t.ref});
    }
    auto byFrom = [](const TraceRef& a, const TraceRef& b) {
        return a.from != b.from ? a.from < b.from : a.kind < b.kind;
    };
    std::sort(entries.begin(), entries.end(), byFrom);
    std::vector<TraceRef>& refs = m_result.refs;
    const size_t own = refs.size();
    refs.insert(refs.end(), entries.begin(), entries.end());
    std::inplace_merge(refs.begin(), refs.begin() + ptrdiff_t(own), refs.end(), byFrom);
    SortByTarget(&refs, m_size);
    refs.erase(std::unique(refs.begin(), refs.end(),
                           [](const TraceRef& a, const TraceRef& b) {
                               return a.to == b.to && a.from == b.from && a.kind == b.kind;
                           }),
               refs.end());
    FinishTables();
    // What the jumps through RAM found, in their problems' words.
    for (TraceProblem& p : m_result.problems) {
        if (p.kind == TraceProblem::CONFLICT || !m_ramJumpAt.count(p.offset))
            continue;
        const uint32_t tried = m_ramCandidates.count(p.offset) ? m_ramCandidates[p.offset] : 0;
        p.text += tried ? "; followed as a guess to " + std::to_string(tried) +
                              " address(es) code stored there"
                        : "; no store of a constant reaches it";
    }
    bool extra = false;
    at = 0;
    for (; at + 8 <= m_size && !extra; at += 8)
        extra = !NoneSet(&m_extra[at], 0xFF);
    for (; at < m_size && !extra; ++at)
        extra = m_extra[at] != 0;
    if (extra)
        m_result.extra = std::move(m_extra);
    m_result.instructions = instructions;
    m_result.codeBytes = codeBytes;
    m_result.dataBytes = m_size - codeBytes;
    m_result.targetAliases.assign(m_aliases.begin(), m_aliases.end());
    std::sort(m_result.targetAliases.begin(), m_result.targetAliases.end());
}

void Tracer::AddRefs(const DecodedInstruction& insn, uint32_t at, uint32_t pc) {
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
    if (flow.data == DATA_ABSOLUTE) {
        const uint16_t bank = m_dataBank[at];
        // A bank the routine was entered with counts only where every
        // entry brought the same one.
        const auto entry = m_entryBanks.find(Owner(at));
        const bool mixed =
            (bank & DATA_BANK_FROM_ENTRY) && entry != m_entryBanks.end() && entry->second.mixed;
        if ((bank & DATA_BANK_KNOWN) && !mixed)
            add(uint32_t(bank & 0xFFu) << 16 | (operand & 0xFFFFu),
                flow.writes ? TraceRef::WRITE : TraceRef::READ, true);
    } else if (flow.data == DATA_BLOCK) {
        const auto move = m_blockMoves.find(at);
        if (move == m_blockMoves.end())
            return;
        if (move->second.first != NO_OFFSET)
            add(move->second.first, TraceRef::READ, true);
        if (move->second.second != NO_OFFSET)
            add(move->second.second, TraceRef::WRITE, true);
    } else if (flow.data == DATA_LONG)
        add(operand & 0xFFFFFFu, flow.writes ? TraceRef::WRITE : TraceRef::READ, true);
}

void Tracer::FinishTables() {
    std::vector<TraceTable>& tables = m_result.tables;
    tables = std::move(m_tablesRead);
    std::sort(tables.begin(), tables.end(), [](const TraceTable& a, const TraceTable& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.count > b.count;
    });
    tables.erase(
        std::unique(tables.begin(), tables.end(),
                    [](const TraceTable& a, const TraceTable& b) { return a.offset == b.offset; }),
        tables.end());
}

uint32_t Tracer::PcOf(uint32_t offset) const {
    const uint32_t canonical = RomOffsetToBus(m_options.map, offset);
    if (canonical == 0xFFFFFFFFu)
        return canonical;
    return uint32_t(m_bank[offset]) << 16 | (canonical & 0xFFFFu);
}

} // namespace trace
