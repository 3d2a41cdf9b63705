/*
 * Recovers what a trace's per-byte marks imply: the places its instructions name and the jump
 * tables they use. AddTraceFacts walks the image once, decodes whole instructions with the widths
 * stored in their marks, and appends references and tables as it goes. The sorting and clipping of
 * tables has to wait until the walk is finished, since a later instruction can reveal a table that
 * starts inside an earlier one.
 */
#include "TraceFacts.h"

#include "Flow.h"
#include "MemoryMap.h"

#include <algorithm>

namespace {

// Loads, compares, arithmetic and BIT on an absolute address, plain or indexed.
constexpr uint8_t ABSOLUTE_READS[] = {0x0D, 0x19, 0x1D, 0x2C, 0x2D, 0x39, 0x3C, 0x3D, 0x4D, 0x59,
                                      0x5D, 0x6D, 0x79, 0x7D, 0xAC, 0xAD, 0xAE, 0xB9, 0xBC, 0xBD,
                                      0xBE, 0xCC, 0xCD, 0xD9, 0xDD, 0xEC, 0xED, 0xF9, 0xFD};
// Stores and read-modify-write instructions on an absolute address.
constexpr uint8_t ABSOLUTE_WRITES[] = {0x0C, 0x0E, 0x1C, 0x1E, 0x2E, 0x3E, 0x4E,
                                       0x5E, 0x6E, 0x7E, 0x8C, 0x8D, 0x8E, 0x99,
                                       0x9C, 0x9D, 0x9E, 0xCE, 0xDE, 0xEE, 0xFE};
constexpr uint8_t LONG_READS[] = {0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F,
                                  0x7F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF};
constexpr uint8_t LONG_WRITES[] = {0x8F, 0x9F};

// Turns the four lists into one array indexed by opcode. The empty initialiser sets the slots to
// 0, which is DATA_NONE, so an opcode in no list names no data.
struct DataOperands {
    DataOperand of[256] = {};
    DataOperands() {
        for (uint8_t op : ABSOLUTE_READS)
            of[op] = DATA_ABSOLUTE_READ;
        for (uint8_t op : ABSOLUTE_WRITES)
            of[op] = DATA_ABSOLUTE_WRITE;
        for (uint8_t op : LONG_READS)
            of[op] = DATA_LONG_READ;
        for (uint8_t op : LONG_WRITES)
            of[op] = DATA_LONG_WRITE;
    }
};

} // namespace

DataOperand DataOperandOf(uint8_t opcode) {
    static const DataOperands table;
    return table.of[opcode];
}

namespace {

// True when the trace holds a whole instruction at `at` as `insn` decodes it.
bool WholeAt(const DecoderTables& tables, const RomBytes& rom, const TraceResult& trace,
             uint32_t at, DecodedInstruction* insn) {
    const uint32_t size = uint32_t(trace.bytes.size());
    // `at` must be below the number of marks, as Kind indexes without a check. The kind is tested
    // first because the width bits have a meaning on opcodes alone.
    if (trace.Kind(at) != TRACE_OPCODE ||
        !Decode(tables, rom, at, trace.M(at), trace.X(at), insn) || insn->IsCut() ||
        insn->length != insn->read || at + uint32_t(insn->read) > size)
        return false;
    // The later bytes must be marked as operands too: a three-byte instruction needs the kinds 1,
    // 2, 2. Where another traced instruction starts inside it, the decode is rejected.
    for (int i = 1; i < insn->read; ++i)
        if (trace.Kind(at + uint32_t(i)) != TRACE_OPERAND)
            return false;
    return true;
}

} // namespace

void AddTraceFacts(const DecoderTables& tables, const RomBytes& rom, TraceResult* trace) {
    // Facts already present are kept as they are, so a trace that carries tables or references is
    // left unchanged.
    if (!trace->tables.empty() || !trace->refs.empty())
        return;
    const uint32_t size = uint32_t(std::min<uint64_t>(trace->bytes.size(), rom.End()));
    const RomMap map = trace->map;
    auto offsetOf = [&](uint32_t bus, uint32_t* offset) {
        return BusToRomOffset(map, bus, size, offset);
    };
    std::vector<TraceRef>& refs = trace->refs;
    DecodedInstruction insn;
    for (uint32_t at = 0; at < size; ++at) {
        if (!WholeAt(tables, rom, *trace, at, &insn))
            continue;
        const uint32_t pc = RomOffsetToBus(map, at);
        if (pc == 0xFFFFFFFFu)
            continue;
        const uint8_t opcode = insn.bytes[0];
        const OpcodeFlow& flow = FlowOf(opcode);
        const uint32_t operand = insn.Operand();
        uint32_t to;
        if ((flow.flow == FLOW_BRANCH || flow.flow == FLOW_JUMP || flow.flow == FLOW_CALL) &&
            (flow.target == TARGET_RELATIVE8 || flow.target == TARGET_RELATIVE16 ||
             flow.target == TARGET_ABSOLUTE || flow.target == TARGET_LONG)) {
            const uint32_t bus = TargetAddress(flow.target, pc, insn.length, operand);
            if (offsetOf(bus, &to))
                refs.push_back({at, to, bus,
                                flow.flow == FLOW_CALL     ? TraceRef::CALL
                                : flow.flow == FLOW_BRANCH ? TraceRef::BRANCH
                                                           : TraceRef::JUMP});
        } else if (flow.target == TARGET_TABLE) {
            // The table is read from the program bank: an operand of $9000 in an instruction at
            // $818010 gives $819000.
            const uint32_t bus = (pc & 0xFF0000u) | (operand & 0xFFFF);
            uint32_t table;
            if (!offsetOf(bus, &table))
                continue;
            refs.push_back({at, table, bus, TraceRef::READ});
            TraceTable read;
            read.offset = table;
            read.call = flow.flow == FLOW_CALL_TABLE;
            read.bank = pc & 0xFF0000u;
            read.from = at;
            // The instruction does not state the table's length, so the end is inferred: words are
            // taken until one fails a test, 256 at most.
            for (uint32_t entry = table; entry + 1 < size && read.count < 256; entry += 2) {
                const uint32_t entryBus = RomOffsetToBus(map, entry);
                // Both bytes must be unreached by code and adjacent on the bus, so a table stops
                // at the first instruction and at a break in the addresses.
                if (trace->Kind(entry) != TRACE_DATA || trace->Kind(entry + 1) != TRACE_DATA ||
                    entryBus == 0xFFFFFFFFu || RomOffsetToBus(map, entry + 1) != entryBus + 1)
                    break;
                // Low byte first: $34 $92 with the bank $81 gives $819234.
                const uint32_t targetBus =
                    read.bank |
                    uint32_t(rom.buffer[rom.base + entry] | rom.buffer[rom.base + entry + 1] << 8);
                uint32_t target;
                // Pointing at an opcode is not enough: it must also be marked as jumped to or
                // called, or a data word that happens to hit code would extend the table.
                if (!offsetOf(targetBus, &target) || trace->Kind(target) != TRACE_OPCODE ||
                    !(trace->bytes[target] & (TRACE_JUMP_TARGET | TRACE_CALL_TARGET)))
                    break;
                refs.push_back({entry, target, targetBus, TraceRef::TABLE_ENTRY});
                ++read.count;
            }
            // Without an accepted entry no table is listed, though the read reference pushed above
            // stays.
            if (read.count)
                trace->tables.push_back(read);
        } else if (const DataOperand data = DataOperandOf(opcode); data != DATA_NONE) {
            const bool isLong = data == DATA_LONG_READ || data == DATA_LONG_WRITE;
            if (!isLong && (operand & 0xFFFF) < 0x8000)
                continue; // RAM and registers in the banks code runs in
            const uint32_t bus =
                isLong ? operand & 0xFFFFFF : (pc & 0xFF0000u) | (operand & 0xFFFF);
            if (offsetOf(bus, &to))
                refs.push_back({at, to, bus,
                                data == DATA_ABSOLUTE_WRITE || data == DATA_LONG_WRITE
                                    ? TraceRef::WRITE
                                    : TraceRef::READ});
        }
    }
    // Tables in file order, none running into the next.
    std::vector<TraceTable>& found = trace->tables;
    std::sort(found.begin(), found.end(),
              [](const TraceTable& a, const TraceTable& b) { return a.offset < b.offset; });
    std::vector<TraceTable> kept;
    for (const TraceTable& t : found) {
        // Several instructions can use one table. Keeping one record per offset also makes the
        // differences below greater than zero.
        if (!kept.empty() && kept.back().offset == t.offset)
            continue;
        kept.push_back(t);
    }
    // A table at 0x1000 with 8 entries, followed by one at 0x1006, is cut to min(8, 6 / 2) = 3
    // entries.
    for (size_t i = 0; i + 1 < kept.size(); ++i)
        kept[i].count = std::min(kept[i].count, (kept[i + 1].offset - kept[i].offset) / 2);
    found = std::move(kept);
    // A table entry's reference only where the entry stays in its table.
    auto inTable = [&](uint32_t entry) {
        // The tables are sorted and no longer overlap, so the last one starting at or before the
        // entry is the sole candidate.
        auto it = std::upper_bound(found.begin(), found.end(), entry,
                                   [](uint32_t at, const TraceTable& t) { return at < t.offset; });
        return it != found.begin() && entry < (it - 1)->offset + (it - 1)->count * 2;
    };
    refs.erase(std::remove_if(refs.begin(), refs.end(),
                              [&](const TraceRef& r) {
                                  return r.kind == TraceRef::TABLE_ENTRY && !inTable(r.from);
                              }),
               refs.end());
    // TraceLabels::Build walks the references beside an index that moves forward, so it needs them
    // ascending by `to`.
    std::sort(refs.begin(), refs.end(), [](const TraceRef& a, const TraceRef& b) {
        return a.to != b.to ? a.to < b.to : a.from < b.from;
    });
}
