// The tracer's entry points: the vectors of the header (RESET and the native
// ones first), --entry, the starts of a code/data log, and the user's marks
// and width overrides.
#include "trace/Tracer.h"

#include "Flow.h"

#include <algorithm>

namespace trace {

PathState Tracer::EntryState(uint32_t bus, TraceWidths w, int8_t e) {
    PathState s;
    s.pc = bus & 0xFFFFFFu;
    s.e = e;
    s.carry = -1;
    s.m = {e == 1 ? int8_t(1) : int8_t(w.m < 0 ? -1 : (w.m ? 1 : 0)), false};
    s.x = {e == 1 ? int8_t(1) : int8_t(w.x < 0 ? -1 : (w.x ? 1 : 0)), false};
    return s;
}

void Tracer::AddEntry(const TraceEntry& entry, int8_t e, bool late) {
    m_result.entries.push_back(entry);
    uint32_t offset;
    if (!ToOffset(entry.bus, &offset)) {
        Problem(&m_result.problems, TraceProblem::OUTSIDE_ROM, NO_OFFSET, entry.bus,
                "entry " + Bus(entry.bus) + (entry.vector != VECTOR_NONE ? " (a vector)" : "") +
                    " is not ROM");
        return;
    }
    m_entryOffsets.push_back({offset, entry.bus});
    uint8_t first;
    if (entry.vector != VECTOR_NONE && Byte(offset, &first))
        m_handler[entry.vector] = first != 0x00 && first != 0x02 && first != 0xFF;
    Item item{EntryState(entry.bus, entry.widths, e), RUN_ENTRY};
    if (entry.vector == VECTOR_EMULATION_RESET)
        item.state.dataBank = 0; // as the CPU leaves it after a reset
    if (late)
        m_late.push_back(item);
    else
        Push(item);
}

void Tracer::AddEntries() {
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
            // RESET first; the other emulation vectors last, so that a
            // handler they share with a native vector is read as the
            // native one runs it, not with emulation widths.
            AddEntry(entry, emulation ? 1 : 0, emulation && v != VECTOR_EMULATION_RESET);
        }
    }
    for (const TraceEntry& entry : m_options.entries)
        AddEntry(entry, 0);
    AddMarks();
    // The worklists are stacks: the first entry is to be walked first.
    std::reverse(m_known.begin(), m_known.end());
    std::reverse(m_unknown.begin(), m_unknown.end());
    std::reverse(m_late.begin(), m_late.end());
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
            const TraceWidths w = LogWidths(flags);
            if (!Decode(m_tables, m_rom, at, w.m, w.x, &insn))
                break;
            free = at + uint32_t(insn.read);
            m_marks[at] |= MARK_LOG_START;
            m_logStarts.push_back(at);
        }
    }
}

void Tracer::AddMarks() {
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
            // Its start is a fact about widths as an override is.
            if (!(m_marks[mark.start] & MARK_OVERRIDE)) {
                m_marks[mark.start] |= MARK_OVERRIDE;
                m_overrides[mark.start] = mark.widths;
            }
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

void Tracer::ReadMarkedTable(const TraceMark& mark) {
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
        Enter(&s, target);
        if (Walk({s, RUN_STRONG})) {
            m_marks[target] |= MARK_TARGET;
            m_tableTargets.push_back({target, bus, false, at, TraceRef::TABLE_ENTRY});
        }
    }
    m_tablesRead.push_back(table);
}

bool Tracer::AddSa1Entries() {
    if (m_options.map != ROM_MAP_SA1)
        return false;
    // The words a vector register may hold: 16-bit constants stored at its
    // low byte, and every pair of bytes stored to its two halves.
    auto words = [&](uint32_t low) {
        std::vector<uint32_t> found;
        if (const std::vector<StoredValue>* at = m_ram.At(low))
            for (const StoredValue& v : *at)
                if (!v.table && !v.indexed && v.size == 2)
                    found.push_back(v.value & 0xFFFFu);
        std::vector<uint8_t> lo, hi;
        m_ram.Bytes(low, &lo);
        m_ram.Bytes(low + 1, &hi);
        for (uint8_t l : lo)
            for (uint8_t h : hi)
                found.push_back(uint32_t(l) | uint32_t(h) << 8);
        return found;
    };
    struct Vector {
        uint32_t reg;
        const char* name;
        int8_t e; // the SA-1 starts in emulation mode, as the main CPU does
    };
    static constexpr Vector VECTORS[] = {
        {0x002203, "SA1_RESET", 1}, {0x002205, "SA1_NMI", -1}, {0x002207, "SA1_IRQ", -1}};
    bool added = false;
    for (const Vector& v : VECTORS)
        for (uint32_t address : words(v.reg)) {
            if (std::find(m_sa1Vectors.begin(), m_sa1Vectors.end(), address) != m_sa1Vectors.end())
                continue;
            m_sa1Vectors.push_back(address);
            TraceEntry entry;
            entry.bus = address; // bank $00, as the SA-1 takes its vectors
            entry.name = v.name;
            entry.widths = v.e == 1 ? TraceWidths{1, 1} : TraceWidths{};
            m_result.entries.push_back(entry);
            uint32_t offset;
            if (!ToOffset(entry.bus, &offset)) {
                Problem(&m_result.problems, TraceProblem::OUTSIDE_ROM, NO_OFFSET, entry.bus,
                        "the SA-1's " + std::string(v.name + 4) + " vector " + Bus(entry.bus) +
                            " is not ROM");
                continue;
            }
            m_entryOffsets.push_back({offset, entry.bus});
            Item item{EntryState(entry.bus, entry.widths, v.e), RUN_ENTRY};
            item.state.sa1 = true;
            Push(item);
            added = true;
        }
    return added;
}

} // namespace trace
