#include "TraceRows.h"

#include "Flow.h"
#include "LinePlan.h"
#include "MemoryMap.h"
#include "Operand.h"
#include "SinkBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Asks the system to back the block at `data` with large pages where it
// can: the rows of a whole ROM fill tens of MiB, and taking so much fresh
// memory from the system 4 KiB at a time costs more than building the rows
// in it. Only a hint; the block stays as it is without it.
void AdviseLargePages(const void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE = uintptr_t(2) << 20;
    const uintptr_t from = (uintptr_t(data) + LARGE - 1) & ~(LARGE - 1);
    const uintptr_t to = (uintptr_t(data) + bytes) & ~(LARGE - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

constexpr uint32_t BYTES_PER_ROW = 16;
constexpr int COMMENT_COLUMN = 40;
// Callers or readers a cross-reference note names before it counts the rest.
constexpr size_t XREF_NAMES = 4;
// Longest label name written into an operand; a longer one leaves the
// operand as it stands.
constexpr size_t OPERAND_NAME_MAX = 256;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool Printable(uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// Eight bytes at once: the top bit of each byte of the result is set
// where that byte of `word` is 0 / printable.
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr uint64_t TOPS = 0x8080808080808080u;
uint64_t ZeroBytes(uint64_t word) {
    return ~(((word & LOW7) + LOW7) | word | LOW7);
}
uint64_t PrintableBytes(uint64_t word) {
    // Below 0x80, at least 0x20 (so that 0x60 added reaches the top bit),
    // and not 0x7F.
    const uint64_t atLeast = (word & LOW7) + 0x6060606060606060u;
    return atLeast & ~word & ~ZeroBytes(word ^ LOW7) & TOPS;
}
// The top bits of the eight bytes as bits 0 to 7.
uint32_t ByteMask(uint64_t tops) {
    return uint32_t(((tops >> 7) * 0x0102040810204080u) >> 56);
}

} // namespace

bool WholeTracedInstruction(const TraceWriteInput& in, int64_t at, int64_t end,
                            DecodedInstruction* insn) {
    const TraceResult& trace = *in.trace;
    const int64_t traced = int64_t(trace.bytes.size());
    if (at >= traced || trace.Kind(uint32_t(at)) != TRACE_OPCODE ||
        !Decode(*in.tables, in.rom, uint64_t(at), trace.M(uint32_t(at)), trace.X(uint32_t(at)),
                insn) ||
        insn->IsCut() || insn->length != insn->read || at + insn->read > end)
        return false;
    for (int i = 1; i < insn->read; ++i)
        if (at + i >= traced || trace.Kind(uint32_t(at + i)) != TRACE_OPERAND)
            return false;
    return true;
}

namespace {

// The image offset that a branch, jump or call names, or NO_INDEX.
uint32_t CodeTarget(const MemoryMap& memory, uint32_t romSize, const DecodedInstruction& insn) {
    // Per opcode: the kind of target a branch, jump or call names, or
    // TARGET_NONE for the others (one test for most instructions).
    static const struct Named {
        TargetKind kind[256];
        Named() {
            for (int opcode = 0; opcode < 256; ++opcode) {
                const OpcodeFlow& flow = FlowOf(uint8_t(opcode));
                const bool moves =
                    flow.flow == FLOW_BRANCH || flow.flow == FLOW_JUMP || flow.flow == FLOW_CALL;
                const bool direct = flow.target == TARGET_RELATIVE8 ||
                                    flow.target == TARGET_RELATIVE16 ||
                                    flow.target == TARGET_ABSOLUTE || flow.target == TARGET_LONG;
                kind[opcode] = moves && direct ? flow.target : TARGET_NONE;
            }
        }
    } NAMED;
    const TargetKind kind = NAMED.kind[insn.bytes[0]];
    if (kind == TARGET_NONE)
        return NO_INDEX;
    const uint32_t pc = memory.OffsetToBus(uint32_t(insn.offset));
    if (pc == 0xFFFFFFFFu)
        return NO_INDEX;
    const uint32_t named = TargetAddress(kind, pc, insn.length, insn.Operand());
    uint32_t offset;
    return memory.BusToOffset(named, romSize, &offset) ? offset : NO_INDEX;
}

bool IsRoutine(const TraceLabel& label, const TraceResult& trace) {
    switch (label.kind) {
    case TraceLabelKind::ROUTINE:
    case TraceLabelKind::VECTOR:
    case TraceLabelKind::ENTRY:
        return true;
    case TraceLabelKind::GIVEN:
        return label.offset < trace.bytes.size() &&
               (trace.bytes[label.offset] & (TRACE_CALL_TARGET | TRACE_ENTRY));
    default:
        return false;
    }
}

// Which CPU a routine of an SA-1 cartridge runs on, as the trace found it:
// code reached from the SA-1's own vectors (written to its registers by the
// main CPU) runs on the SA-1. Null for the other maps, where there is one.
const char* CpuNote(const TraceLabel& label, const TraceResult& trace) {
    if (trace.map != ROM_MAP_SA1 || !IsRoutine(label, trace))
        return nullptr;
    return trace.Sa1(label.offset) ? "runs on the SA-1 CPU" : "runs on the main CPU";
}

bool IsDataLabel(const TraceLabel& label, const TraceResult& trace) {
    switch (label.kind) {
    case TraceLabelKind::DATA:
    case TraceLabelKind::TABLE:
        return true;
    case TraceLabelKind::GIVEN:
        return label.offset < trace.bytes.size() && trace.Kind(label.offset) == TRACE_DATA;
    default:
        return false;
    }
}

bool CallsRoutine(TraceRef::Kind kind) {
    return kind == TraceRef::CALL || kind == TraceRef::TABLE_ENTRY;
}

// The references that a cross-reference note of label `index` counts: the
// calls of a routine, the reads and writes of the data from the label up to
// the next one.
template <class Each> void EachReferrer(const TraceWriteInput& in, size_t index, Each each) {
    const std::vector<TraceLabel>& labels = in.labels->All();
    const TraceLabel& label = labels[index];
    const std::vector<TraceRef>& refs = in.trace->refs;
    const bool routine = IsRoutine(label, *in.trace);
    const uint32_t end = routine
                             ? label.offset + 1
                             : (index + 1 < labels.size() ? labels[index + 1].offset : 0xFFFFFFFFu);
    auto it = std::lower_bound(refs.begin(), refs.end(), label.offset,
                               [](const TraceRef& r, uint32_t at) { return r.to < at; });
    for (; it != refs.end() && it->to < end; ++it)
        if (routine ? CallsRoutine(it->kind) : NamesDataByLabel(*in.trace, *it))
            if (!each(*it))
                return;
}

// The image offset a table entry names, or NO_INDEX; `value` receives the
// entry's own value, `bus` the address it names.
uint32_t TableEntryTarget(const TraceWriteInput& in, const TraceTable& table, int64_t at,
                          uint32_t* value, uint32_t* bus) {
    const uint8_t* bytes = in.rom.buffer + (in.rom.base + at);
    const bool isLong = table.entrySize == 3;
    *value = isLong ? uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16)
                    : uint32_t(bytes[0] | bytes[1] << 8);
    *bus =
        isLong ? *value : (table.bank & 0xFF0000u) | ((*value + (table.minusOne ? 1 : 0)) & 0xFFFF);
    uint32_t target;
    return BusToRomOffset(in.trace->map, *bus, uint32_t(in.rom.End()), &target) ? target : NO_INDEX;
}

// Which CODE labels can be cheap locals. ca65 scopes a cheap local between
// two other labels (an assignment such as `name := * + 1` counts as one,
// and a cheap local needs such a label before it); here a bank's segment
// ends a scope too, so that the four digits of the address tell the locals
// of one scope apart. A label whose references do not all lie in its scope
// becomes a plain one, which can split the scope of others: repeated until
// nothing changes.
// What the build tells the choice of cheap locals: the references to
// labels, by row, the labels a table sends to, and whether any label could
// be a local at all (its LABEL row flagged ROW_LOCAL, to be confirmed).
struct LocalUses {
    std::vector<std::pair<uint32_t, uint32_t>> uses; // (row, label)
    std::vector<uint32_t> tableTargets;              // labels
    std::vector<uint32_t> bounds;                    // the SEGMENT and LABEL rows
    bool any = false;
};

void ChooseLocals(const LocalUses& found, TraceRows::Parts& parts) {
    std::vector<TraceRow>& rows = parts.rows;
    const std::vector<std::pair<uint32_t, uint32_t>>& uses = found.uses;
    for (uint32_t label : found.tableTargets)
        if (parts.labelRows[label] != NO_INDEX)
            rows[parts.labelRows[label]].flags |= ROW_TABLE_TARGET;
    const bool any = found.any;
    if (!any)
        return;
    // Scopes change only at SEGMENT and LABEL rows: each use is placed
    // once after the last of them before it.
    const std::vector<uint32_t>& bounds = found.bounds;
    auto boundOf = [&](uint32_t row) {
        return uint32_t(std::upper_bound(bounds.begin(), bounds.end(), row) - bounds.begin() - 1);
    };
    std::vector<std::pair<uint32_t, uint32_t>> placed; // (bound of the use, bound of the label)
    placed.reserve(uses.size());
    for (const auto& [row, label] : uses)
        if (parts.labelRows[label] != NO_INDEX && row > bounds.front())
            placed.push_back({boundOf(row), boundOf(parts.labelRows[label])});
    // The rounds work on a copy of what they need of each bound row.
    enum : uint8_t { IS_LABEL = 1, LOCAL = 2, TABLE_TARGET = 4 };
    std::vector<uint8_t> state(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i) {
        const TraceRow& row = rows[bounds[i]];
        state[i] = uint8_t((row.kind == TraceRowKind::LABEL ? IS_LABEL : 0) |
                           ((row.flags & ROW_LOCAL) ? LOCAL : 0) |
                           ((row.flags & ROW_TABLE_TARGET) ? TABLE_TARGET : 0));
    }
    std::vector<uint32_t> scope(bounds.size());
    constexpr int ROUNDS = 16;
    bool settled = false;
    for (int round = 0; round <= ROUNDS && !settled; ++round) {
        bool changed = false;
        uint32_t current = 0;
        bool seen = false; // a plain label came before
        for (size_t i = 0; i < bounds.size(); ++i) {
            uint8_t& bound = state[i];
            if ((bound & LOCAL) && (!seen || (bound & TABLE_TARGET))) {
                // A cheap local needs a plain label before it; the places a
                // table sends to keep plain labels.
                bound &= uint8_t(~LOCAL);
                changed = true;
            }
            if (!(bound & LOCAL)) {
                seen |= (bound & IS_LABEL) != 0;
                ++current;
            }
            scope[i] = current;
        }
        for (const auto& [use, home] : placed)
            if ((state[home] & LOCAL) && scope[use] != scope[home]) {
                state[home] &= uint8_t(~LOCAL);
                changed = true;
            }
        settled = !changed;
    }
    // Still changing after ROUNDS rounds: no locals at all.
    for (size_t i = 0; i < bounds.size(); ++i)
        if (!settled || !(state[i] & LOCAL))
            rows[bounds[i]].flags &= uint8_t(~ROW_LOCAL);
}

struct Builder {
    const TraceWriteInput& in;
    const TraceResult& trace;
    const std::vector<TraceLabel>& labels;
    const std::vector<TraceComment>& comments;
    const std::vector<TraceTable>& tables;
    TraceRows::Parts& out;
    const MemoryMap& memory = MemoryMapOf(trace.map);
    // The sizes, counted once (the searches ask for them on every byte).
    const size_t labelCount = labels.size(), commentCount = comments.size(),
                 tableCount = tables.size();
    std::vector<std::pair<uint32_t, uint32_t>> dataRefs{}; // (from, to) by from
    std::vector<uint64_t> hasLabel{};                      // a bit per image byte with a label
    LocalUses locals{};
    size_t label = 0, comment = 0, table = 0, dataRef = 0;
    int lastClass = 0; // 1 code, 2 data, 0 none yet in the segment
    int64_t nextOpcode = 0;

    void Push(TraceRowKind kind, int64_t offset, uint32_t length, uint32_t index, uint8_t flags = 0,
              uint16_t inside = 0) {
        TraceRow row;
        row.offset = int32_t(offset);
        row.length = length;
        row.kind = kind;
        row.flags = flags;
        row.inside = inside;
        row.index = index;
        if (kind == TraceRowKind::SEGMENT || kind == TraceRowKind::LABEL)
            locals.bounds.push_back(uint32_t(out.rows.size()));
        out.rows.push_back(row);
    }
    bool LabelAt(int64_t at) const {
        return label < labelCount && int64_t(labels[label].offset) == at;
    }
    bool CommentAt(int64_t at) const {
        return comment < commentCount && int64_t(comments[comment].offset) == at;
    }
    // Where a run of data bytes from `at` must end: at the segment's end,
    // the next label, comment, instruction start or table.
    int64_t DataLimit(int64_t at, int64_t end) const {
        int64_t limit = end;
        if (label < labelCount)
            limit = std::min<int64_t>(limit, labels[label].offset);
        if (comment < commentCount)
            limit = std::min<int64_t>(limit, comments[comment].offset);
        if (table < tableCount && int64_t(tables[table].offset) > at)
            limit = std::min<int64_t>(limit, tables[table].offset);
        return limit;
    }
    // WholeTracedInstruction, its common case in one test of the kinds of
    // the instruction's bytes.
    bool WholeInstruction(int64_t at, int64_t end, DecodedInstruction* insn) const {
        const uint8_t* kinds = trace.bytes.data();
        const int64_t traced = int64_t(trace.bytes.size());
        if (at >= traced || (kinds[at] & TRACE_KIND_MASK) != TRACE_OPCODE)
            return false;
        const int m = (kinds[at] & TRACE_M8) ? 1 : 0, x = (kinds[at] & TRACE_X8) ? 1 : 0;
        if (at + 4 > traced || !DecodeCommon(*in.tables, in.rom, uint64_t(at), m, x, insn))
            return WholeTracedInstruction(in, at, end, insn);
        // Decoded whole: an opcode, then operand bytes up to its length.
        static constexpr uint8_t KEEP[5][4] = {
            {}, {3, 0, 0, 0}, {3, 3, 0, 0}, {3, 3, 3, 0}, {3, 3, 3, 3}};
        static constexpr uint8_t WANT[5][4] = {
            {},
            {TRACE_OPCODE, 0, 0, 0},
            {TRACE_OPCODE, TRACE_OPERAND, 0, 0},
            {TRACE_OPCODE, TRACE_OPERAND, TRACE_OPERAND, 0},
            {TRACE_OPCODE, TRACE_OPERAND, TRACE_OPERAND, TRACE_OPERAND}};
        uint32_t word, keep, want;
        std::memcpy(&word, kinds + at, 4);
        std::memcpy(&keep, KEEP[insn->read], 4);
        std::memcpy(&want, WANT[insn->read], 4);
        return (word & keep) == want && at + insn->read <= end;
    }
    // The first instruction start behind data byte `at` (INT64_MAX when
    // none is): kept from one data row to the next, so that each run of
    // data is scanned once however many rows it makes.
    int64_t NextOpcode(int64_t at) {
        if (nextOpcode > at)
            return nextOpcode;
        const uint8_t* kinds = trace.bytes.data();
        const int64_t traced = int64_t(trace.bytes.size());
        int64_t next = at + 1;
        // Eight bytes at a time: a byte's kind bits are TRACE_OPCODE where
        // they, taken apart and turned by it, give a zero byte.
        constexpr uint64_t ONES = 0x0101010101010101u;
        static_assert(TRACE_KIND_MASK == 3 && TRACE_OPCODE == 1);
        for (; next + 8 <= traced; next += 8) {
            uint64_t word;
            std::memcpy(&word, kinds + next, 8);
            const uint64_t turned = (word & (ONES * TRACE_KIND_MASK)) ^ ONES;
            if ((turned - ONES) & ~turned & (ONES * 0x80))
                break;
        }
        while (next < traced && (kinds[next] & TRACE_KIND_MASK) != TRACE_OPCODE)
            ++next;
        nextOpcode = next < traced ? next : INT64_MAX;
        return nextOpcode;
    }
    const uint8_t* Bytes(int64_t at) const { return in.rom.buffer + (in.rom.base + at); }
    // The bytes from `at` to `limit` are all data (no instruction start).
    int64_t SameRun(int64_t at, int64_t limit) const {
        const uint8_t* p = Bytes(at);
        const int64_t most = std::min<int64_t>(limit - at, FILL_MAX);
        int64_t n = 1;
        while (n < most && p[n] == p[0])
            ++n;
        return n;
    }
    // The length of a text at `at` (its zero included), or 0.
    int64_t TextRun(int64_t at, int64_t limit) const {
        const uint8_t* p = Bytes(at);
        const int64_t most = limit - at;
        int64_t n = 0;
        while (n < most && Printable(p[n]))
            ++n;
        const bool ended = n < most && p[n] == 0;
        if (ended && n >= int64_t(TEXT_MIN_ENDED))
            return n + 1;
        return n >= int64_t(TEXT_MIN) ? n : 0;
    }
    // The bytes of a DATA row at `at`: up to BYTES_PER_ROW, ending where a
    // fill or a text starts. The places where one could start are found
    // for the whole row at once (a fill needs two equal bytes, a text four
    // printable ones, after a byte that differs or is not printable), and
    // only those are looked at closer.
    int64_t DataRow(int64_t at, int64_t limit) const {
        const uint8_t* p = Bytes(at);
        const int64_t count = std::min<int64_t>(BYTES_PER_ROW, limit - at);
        // Bytes enough to tell a start at any place of the row.
        constexpr int64_t LOOK = BYTES_PER_ROW + TEXT_MIN_ENDED;
        const int64_t seen = std::min<int64_t>(LOOK, limit - at);
        uint32_t printable = 0, same = 0; // bit i: p[i] printable; p[i] == p[i + 1]
        if (limit - at > 24) {
            // The common case: 24 bytes (and one behind), eight at a time.
            for (int k = 0; k < 24; k += 8) {
                uint64_t word, next;
                std::memcpy(&word, p + k, 8);
                std::memcpy(&next, p + k + 1, 8);
                same |= ByteMask(ZeroBytes(word ^ next)) << k;
                printable |= ByteMask(PrintableBytes(word)) << k;
            }
        } else {
            for (int64_t i = 0; i < seen; ++i)
                printable |= uint32_t(Printable(p[i])) << i;
            for (int64_t i = 0; i + 1 < seen; ++i)
                same |= uint32_t(p[i] == p[i + 1]) << i;
        }
        static_assert(TEXT_MIN_ENDED == 4 && TEXT_MIN_ENDED <= TEXT_MIN && FILL_MIN >= 2);
        const uint32_t fillStart = same & ~(same << 1);
        const uint32_t textStart =
            printable & (printable >> 1) & (printable >> 2) & (printable >> 3) & ~(printable << 1);
        // Places 1 to count - 1.
        uint32_t starts = (fillStart | textStart) & ((uint32_t(1) << count) - 2);
        while (starts) {
            const int64_t i = std::countr_zero(starts);
            starts &= starts - 1;
            if (p[i] != p[i - 1] && SameRun(at + i, limit) >= int64_t(FILL_MIN))
                return i;
            if (Printable(p[i]) && !Printable(p[i - 1]) && TextRun(at + i, limit))
                return i;
        }
        return count;
    }
    // The table entry at `at`, if one starts there: its table's index.
    bool TableEntryAt(int64_t at, int64_t end, uint32_t* index) {
        while (table < tableCount && int64_t(tables[table].offset) + int64_t(tables[table].count) *
                                                                         tables[table].entrySize <=
                                         at)
            ++table;
        if (table >= tableCount || int64_t(tables[table].offset) > at)
            return false;
        const TraceTable& t = tables[table];
        const int64_t size = t.entrySize;
        if ((at - t.offset) % size != 0 || at + size > end ||
            at + size > int64_t(trace.bytes.size()))
            return false;
        for (int64_t i = 0; i < size; ++i)
            if (trace.Kind(uint32_t(at + i)) != TRACE_DATA)
                return false;
        *index = uint32_t(table);
        return true;
    }

    // The label an instruction's operand names, and the distance from it:
    // a branch, jump or call target's own label; for data the label at or
    // before it, within DATA_LABEL_REACH or its table, whose address and the
    // distance give the data's.
    void OperandLabel(const DecodedInstruction& insn, TraceRow* row) {
        const int64_t at = int64_t(insn.offset);
        row->index = NO_INDEX;
        const uint32_t target = CodeTarget(memory, uint32_t(in.rom.End()), insn);
        if (target != NO_INDEX) {
            if (!(hasLabel[target >> 6] >> (target & 63) & 1))
                return;
            const size_t found = in.labels->AtOrBefore(target);
            if (found < labelCount && labels[found].offset == target)
                row->index = uint32_t(found);
            return;
        }
        while (dataRef < dataRefs.size() && dataRefs[dataRef].first < at)
            ++dataRef;
        if (dataRef >= dataRefs.size() || dataRefs[dataRef].first != at)
            return;
        // An address operand: absolute, long, or the pointer or table of an
        // indirect jump (not the banks of a block move).
        const OpcodeFlow& flow = FlowOf(insn.bytes[0]);
        if (flow.data != DATA_ABSOLUTE && flow.data != DATA_LONG &&
            flow.flow != FLOW_JUMP_INDIRECT && flow.flow != FLOW_JUMP_TABLE &&
            flow.flow != FLOW_CALL_TABLE)
            return;
        const uint32_t data = dataRefs[dataRef].second;
        const size_t found = in.labels->AtOrBefore(data);
        if (found >= labelCount)
            return;
        const uint32_t base = labels[found].offset;
        const uint32_t distance = data - base;
        const RomMap map = trace.map;
        if ((distance > DATA_LABEL_REACH && !InTable(base, data)) ||
            RomOffsetToBus(map, data) == 0xFFFFFFFFu ||
            RomOffsetToBus(map, base) + distance != RomOffsetToBus(map, data))
            return;
        row->index = uint32_t(found);
        row->inside = uint16_t(distance);
        row->flags |= ROW_DATA_OPERAND;
    }
    // True when a table the trace followed starts at `start` and holds `at`.
    bool InTable(uint32_t start, uint32_t at) const {
        auto it = std::lower_bound(tables.begin(), tables.end(), start,
                                   [](const TraceTable& t, uint32_t s) { return t.offset < s; });
        return it != tables.end() && it->offset == start &&
               at < start + uint64_t(it->count) * it->entrySize && at - start <= 0xFFFF;
    }

    void Segment(size_t index) {
        const TraceSegment& segment = out.segments[index];
        Push(TraceRowKind::SEGMENT, segment.start, 0, uint32_t(index));
        lastClass = 0;
        int64_t at = segment.start;
        while (at < segment.end) {
            if (at < 0) {
                // The copier header: bytes only.
                const int64_t limit = std::min<int64_t>(segment.end, 0);
                const int64_t run = SameRun(at, limit);
                if (run >= int64_t(FILL_MIN)) {
                    Push(TraceRowKind::FILL, at, uint32_t(run), 0);
                    at += run;
                } else {
                    // Up to 16 bytes, ending where a fill starts.
                    int64_t count = 1;
                    while (count < int64_t(BYTES_PER_ROW) && at + count < limit &&
                           SameRun(at + count, limit) < int64_t(FILL_MIN))
                        ++count;
                    Push(TraceRowKind::DATA, at, uint32_t(count), 0);
                    at += count;
                }
                continue;
            }
            TraceRow row;
            row.offset = int32_t(at);
            DecodedInstruction insn;
            uint32_t tableIndex;
            if (WholeInstruction(at, segment.end, &insn)) {
                row.kind = TraceRowKind::INSTRUCTION;
                row.length = uint32_t(insn.read);
                OperandLabel(insn, &row);
                if (trace.bytes[uint32_t(at)] & TRACE_WIDTH_GUESS)
                    row.flags |= ROW_WIDTH_GUESS;
                if (trace.Guessed(uint32_t(at)))
                    row.flags |= ROW_GUESSED;
            } else if (TableEntryAt(at, segment.end, &tableIndex)) {
                row.kind = TraceRowKind::TABLE_ENTRY;
                row.length = tables[tableIndex].entrySize;
                row.index = tableIndex;
                uint32_t value, bus;
                const uint32_t target = TableEntryTarget(in, tables[tableIndex], at, &value, &bus);
                const size_t named =
                    target == NO_INDEX ? labelCount : in.labels->AtOrBefore(target);
                if (named < labelCount && labels[named].offset == target)
                    locals.tableTargets.push_back(uint32_t(named));
            } else {
                // Comments and labels end data rows; those at `at` come first.
                const size_t savedLabel = label, savedComment = comment;
                if (LabelAt(at))
                    ++label;
                while (CommentAt(at))
                    ++comment;
                int64_t limit = DataLimit(at, segment.end);
                label = savedLabel;
                comment = savedComment;
                limit = std::min(limit, NextOpcode(at));
                const int64_t run = SameRun(at, limit);
                const int64_t text = run >= int64_t(FILL_MIN) ? 0 : TextRun(at, limit);
                if (run >= int64_t(FILL_MIN)) {
                    row.kind = TraceRowKind::FILL;
                    row.length = uint32_t(run);
                } else if (text > 0) {
                    row.kind = TraceRowKind::TEXT;
                    // A long text goes on in rows of TEXT_MAX characters; the
                    // zero stays with the last.
                    row.length = uint32_t(text <= int64_t(TEXT_MAX) + 1 ? text : TEXT_MAX);
                } else {
                    row.kind = TraceRowKind::DATA;
                    row.length = uint32_t(DataRow(at, limit));
                }
            }
            Introduce(row);
            if (row.kind == TraceRowKind::INSTRUCTION && row.index != NO_INDEX)
                locals.uses.push_back({uint32_t(out.rows.size()), row.index});
            out.rows.push_back(row);
            at += row.length;
        }
    }

    // The rows before a content row: blank, comments, cross-references, labels.
    void Introduce(const TraceRow& row) {
        const int64_t at = row.offset;
        const int64_t end = at + row.length;
        const int cls = row.kind == TraceRowKind::INSTRUCTION ? 1 : 2;
        const bool labelled = LabelAt(at);
        const bool routine = labelled && IsRoutine(labels[label], trace);
        const bool block = labelled && IsDataLabel(labels[label], trace);
        if (lastClass != 0 && (routine || block || cls != lastClass))
            Push(TraceRowKind::BLANK, at, 0, 0);
        lastClass = cls;
        // The note of who calls or reads, then the user's own words right
        // above the label they are about.
        if (routine || block) {
            bool any = false;
            EachReferrer(in, label, [&](const TraceRef&) {
                any = true;
                return false;
            });
            if (any || CpuNote(labels[label], trace))
                Push(TraceRowKind::XREF, at, 0, uint32_t(label));
        }
        while (comment < commentCount && int64_t(comments[comment].offset) < end)
            Push(TraceRowKind::COMMENT, at, 0, uint32_t(comment++));
        if (labelled) {
            out.labelRows[label] = uint32_t(out.rows.size());
            // A branch or jump target at an instruction may be a cheap local.
            const bool candidate =
                labels[label].kind == TraceLabelKind::CODE && row.kind == TraceRowKind::INSTRUCTION;
            locals.any |= candidate;
            Push(TraceRowKind::LABEL, at, 0, uint32_t(label++), candidate ? ROW_LOCAL : 0);
        }
        while (label < labelCount && int64_t(labels[label].offset) < end) {
            out.labelRows[label] = uint32_t(out.rows.size());
            Push(TraceRowKind::LABEL, at, 0, uint32_t(label), 0,
                 uint16_t(labels[label].offset - uint32_t(at)));
            ++label;
        }
    }
};

} // namespace

size_t TraceRows::RowOf(int64_t offset) const {
    auto it = std::upper_bound(m_parts.rows.begin(), m_parts.rows.end(), offset,
                               [](int64_t at, const TraceRow& r) { return at < r.offset; });
    if (it == m_parts.rows.begin())
        return Size();
    const TraceRow& row = *(it - 1);
    if (row.length == 0 || offset >= int64_t(row.offset) + row.length)
        return Size();
    return size_t(it - m_parts.rows.begin() - 1);
}

size_t TraceRows::FirstRowOf(int64_t offset) const {
    const size_t row = RowOf(offset);
    if (row == Size())
        return row;
    auto it = std::lower_bound(m_parts.rows.begin(), m_parts.rows.begin() + ptrdiff_t(row),
                               m_parts.rows[row].offset,
                               [](const TraceRow& r, int64_t at) { return r.offset < at; });
    return size_t(it - m_parts.rows.begin());
}

uint8_t TraceLabelShape(const TraceLabel& label, const TraceResult& trace) {
    return uint8_t((IsRoutine(label, trace) ? 1 : 0) | (IsDataLabel(label, trace) ? 2 : 0) |
                   (label.kind == TraceLabelKind::CODE ? 4 : 0));
}

TraceRows BuildTraceRows(const TraceWriteInput& in) {
    TraceRows rows;
    TraceRows::Parts& parts = rows.m_parts;
    parts.segments = TraceSegments(in.trace->map, in.rom, in.span);
    static const std::vector<TraceComment> none;
    const std::vector<TraceLabel>& labels = in.labels->All();
    parts.labelRows.assign(labels.size(), NO_INDEX);
    // At most about one row per two bytes of code (pages never written are
    // not taken from the system); fewer for data. Only the span's part
    // inside the file counts.
    const int64_t first = std::max<int64_t>(in.span.start, -in.rom.base);
    const int64_t end = std::min<int64_t>(in.span.end, int64_t(in.rom.End()));
    parts.rows.reserve(size_t(std::max<int64_t>(end - first, 0) / 2) + 64);
    AdviseLargePages(parts.rows.data(), parts.rows.capacity() * sizeof(TraceRow));
    Builder b{in, *in.trace, labels, in.comments ? *in.comments : none, in.trace->tables, parts};
    b.hasLabel.assign(size_t(in.rom.End() / 64 + 1), 0);
    for (const TraceLabel& label : labels)
        if (label.offset < in.rom.End())
            b.hasLabel[label.offset >> 6] |= uint64_t(1) << (label.offset & 63);
    for (const TraceRef& ref : in.trace->refs)
        if (NamesDataByLabel(*in.trace, ref))
            b.dataRefs.push_back({ref.from, ref.to});
    std::sort(b.dataRefs.begin(), b.dataRefs.end());
    const int64_t start = std::max<int64_t>(in.span.start, 0);
    b.label = size_t(
        std::lower_bound(labels.begin(), labels.end(), start,
                         [](const TraceLabel& l, int64_t at) { return int64_t(l.offset) < at; }) -
        labels.begin());
    b.comment = size_t(
        std::lower_bound(b.comments.begin(), b.comments.end(), start,
                         [](const TraceComment& c, int64_t at) { return int64_t(c.offset) < at; }) -
        b.comments.begin());
    for (size_t i = 0; i < parts.segments.size(); ++i)
        b.Segment(i);
    ChooseLocals(b.locals, parts);
    return rows;
}

// ---- Rendering ----------------------------------------------------------------

namespace {

// Text gathered into a string, with the Room/Commit of SinkBuffer.
class StringOut {
public:
    char* Room(size_t need = 256) {
        if (m_text.size() < m_used + need)
            m_text.resize(std::max(m_used + need, m_text.size() * 2));
        return m_text.data() + m_used;
    }
    void Commit(const char* end) { m_used = size_t(end - m_text.data()); }
    std::string Take() {
        m_text.resize(m_used);
        m_used = 0;
        return std::move(m_text);
    }

private:
    std::string m_text;
    size_t m_used = 0;
};

char* Put(char* p, std::string_view text) {
    return PutText(p, text);
}

// A long text in pieces, each within one Room.
template <class Out> void PutLong(Out& out, std::string_view text) {
    constexpr size_t CHUNK = 512;
    for (size_t from = 0; from < text.size(); from += CHUNK) {
        const std::string_view piece = text.substr(from, CHUNK);
        char* p = out.Room(piece.size());
        p = Put(p, piece);
        out.Commit(p);
    }
}

char* PutByteList(char* p, const uint8_t* bytes, uint32_t count) {
    p = Put(p, ".byte ");
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            *p++ = ',';
        *p++ = '$';
        WriteHex2(p, bytes[i]);
        p += 2;
    }
    return p;
}

// A text row's bytes: printable runs in quotes, a quote, a backslash and
// the zero as numbers.
char* PutTextBytes(char* p, const uint8_t* bytes, uint32_t count) {
    p = Put(p, ".byte ");
    bool quoted = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        const bool plain = Printable(c) && c != '"' && c != '\\';
        if (plain && !quoted) {
            if (i)
                *p++ = ',';
            *p++ = '"';
            quoted = true;
        } else if (!plain) {
            if (quoted) {
                *p++ = '"';
                quoted = false;
            }
            if (i)
                *p++ = ',';
            *p++ = '$';
            WriteHex2(p, c);
            p += 2;
            continue;
        }
        *p++ = char(c);
    }
    if (quoted)
        *p++ = '"';
    return p;
}

// Each line of `text` as "; " and the line ("\n" between lines; a last
// empty line dropped), control characters but tabs as blanks, so that the
// comment cannot end early or hold a byte an assembler refuses.
template <class Out> void PutComment(Out& out, std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    constexpr size_t CHUNK = 512;
    for (size_t start = 0;;) {
        const size_t stop = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, stop - start);
        char* p = out.Room(8);
        *p++ = ';';
        if (!line.empty())
            *p++ = ' ';
        out.Commit(p);
        for (size_t from = 0; from < line.size(); from += CHUNK) {
            const std::string_view piece = line.substr(from, CHUNK);
            p = out.Room(piece.size());
            for (char c : piece)
                *p++ = (uint8_t(c) < 0x20 && c != '\t') || c == 0x7F ? ' ' : c;
            out.Commit(p);
        }
        p = out.Room(1);
        *p++ = '\n';
        out.Commit(p);
        if (stop >= text.size())
            break;
        start = stop + 1;
    }
}

} // namespace

struct TraceRowRenderer::Impl {
    const TraceWriteInput& in;
    const TraceRows& rows;
    const TraceRowStyle style;
    const std::vector<TraceLabel>& labels;
    const RomMap map;
    const MemoryMap& memory;
    Ca65Forms forms;
    // Per addressing mode: the length of its operand text in the text style
    // (what stands before the template's first filler), -1 until first asked.
    int8_t operandLength[256];
    // Per opcode and flag pair (the index of DecoderTables::Info): the text
    // style's instruction line behind the address, made on first use. Every
    // line of the opcode under the flags is the plan's image with the
    // instruction's bytes in their columns and in the operand's holes.
    struct TextPlan {
        static constexpr int IMAGE = 64;
        static constexpr int SCRATCH = 60; // unused holes write here, behind every line
        enum State : uint8_t { UNMADE, PLANNED, LONG_WAY };
        State state = UNMADE;
        uint8_t length = 0;
        uint8_t read = 0;
        uint8_t holeAt[3] = {SCRATCH, SCRATCH, SCRATCH};
        uint8_t holeByte[3] = {};
        char image[IMAGE];
    };
    std::unique_ptr<TextPlan[]> textPlans{new TextPlan[1024]};
    const TextPlan& TextPlanOf(const DecodedInstruction& insn) {
        TextPlan& plan = textPlans[size_t(in.tables->IndexOf(insn.info))];
        if (plan.state == TextPlan::UNMADE) [[unlikely]]
            MakeTextPlan(plan, insn);
        return plan;
    }
    void MakeTextPlan(TextPlan& plan, const DecodedInstruction& insn);
    int m = -1, x = -1;             // the widths the ca65 directives last set
    std::vector<uint32_t> routines; // indices of the routine labels

    Impl(const TraceWriteInput& input, const TraceRows& r, TraceRowStyle s)
        : in(input), rows(r), style(s), labels(input.labels->All()), map(input.trace->map),
          memory(MemoryMapOf(map)), forms(*input.tables) {
        std::memset(operandLength, -1, sizeof operandLength);
        for (size_t i = 0; i < labels.size(); ++i)
            if (IsRoutine(labels[i], *in.trace))
                routines.push_back(uint32_t(i));
    }

    bool Ca65() const { return style == TraceRowStyle::CA65; }
    uint32_t Bus(uint32_t offset) const { return memory.OffsetToBus(offset); }
    bool InSpan(size_t label) const { return rows.LabelRow(label) != NO_INDEX; }
    // A label as its row and the references in the span write it.
    std::string_view Name(size_t label, char (&local)[8]) const {
        const uint32_t row = rows.LabelRow(label);
        if (row == NO_INDEX || !(rows[row].flags & ROW_LOCAL))
            return labels[label].name;
        local[0] = '@';
        local[1] = 'L';
        PutHex(local + 2, Bus(labels[label].offset) & 0xFFFF, 4);
        return std::string_view(local, 6);
    }
    char* PutName(char* p, size_t label) const {
        char local[8];
        return Put(p, Name(label, local));
    }

    template <class Out> void Render(Out& out, size_t index);
    template <class Out> void Instruction(Out& out, const TraceRow& row);
    template <class Out> void Data(Out& out, int64_t offset, const uint8_t* bytes, uint32_t count);
    template <class Out> void Xref(Out& out, size_t label);
    template <class Out> void TableEntry(Out& out, const TraceRow& row);
    template <class Out> void Directives(Out& out, int wantM, int wantX);

    char* Address(char* p, int64_t offset) const;
    // The text style's line of an instruction whose operand names no label,
    // up to the end of its widths, from its opcode's plan (made now where it
    // is not yet); null where the opcode has none.
    char* PlannedText(char* line, const DecodedInstruction& insn, int64_t offset);
    // The length of the text of `mode`'s operands (their digits never hold
    // the filler), or -1 when it is not known for every instruction.
    int OperandLength(int mode);
    static char* TextWidths(char* p, const DecodedInstruction& insn) {
        std::memcpy(p, "\tM:0 X:0", 8);
        p[3] = char('0' + (insn.m & 1));
        p[7] = char('0' + (insn.x & 1));
        return p + 8;
    }
    // What an instruction line says of its row's flags, at its end.
    char* Flags(char* p, const TraceRow& row) const {
        if (row.flags & ROW_WIDTH_GUESS)
            p = Put(p, Ca65() ? " width assumed" : " ?");
        if (row.flags & ROW_GUESSED)
            p = Put(p, Ca65() ? " guessed" : " G");
        return p;
    }
    // The plan's line with the instruction's bytes at `bytes` (four of them
    // readable, the plan's `read` of them used) filled in.
    static char* FillTextPlan(char* p, const TextPlan& plan, const uint8_t* bytes);
    // The instruction's bytes in four columns of three, then a tab.
    static char* ByteColumns(char* p, const DecodedInstruction& insn) {
        for (int i = 0; i < 4; ++i) {
            if (i < insn.read) {
                WriteHex2(p, insn.bytes[i]);
                p[2] = ' ';
            } else {
                std::memset(p, ' ', 3);
            }
            p += 3;
        }
        p[-1] = '\t';
        return p;
    }
    // Where a directive line's text starts: the indent in ca65, the address
    // in the text.
    char* LineStart(char* p, int64_t offset) const {
        if (Ca65()) {
            std::memset(p, ' ', 8);
            return p + 8;
        }
        p = Address(p, offset);
        *p++ = ' ';
        return p;
    }
    static char* Comment(char* line, char* p, int64_t offset);
    // The operand's label expression into `text` (room for OPERAND_ROOM),
    // or null when the operand is written as it stands.
    static constexpr size_t OPERAND_ROOM = OPERAND_NAME_MAX + 64;
    char* Operand(const DecodedInstruction& insn, const TraceRow& row, char* text) const;
};

// "BB/AAAA:" under a map notation ("--/----:" for a byte the map does not
// show), the listing's offset text otherwise;
// copier header bytes as "-" and their distance from the image.
char* TraceRowRenderer::Impl::Address(char* p, int64_t offset) const {
    if (offset < 0) {
        *p++ = '-';
        p = PutHex(p, uint64_t(-offset), 6);
    } else if (in.notation == OFFSET_HIROM || in.notation == OFFSET_LOROM) {
        // A byte the map does not show (beyond its size, or in a hole) has
        // no address to write.
        WriteLineBusAddress(p, memory, uint64_t(offset));
        p += 7;
    } else if (WriteLineOffset(p, uint32_t(offset), in.notation)) {
        p += 7;
    } else {
        p = PutHex(p, uint64_t(offset), 6);
    }
    *p++ = ':';
    return p;
}

int TraceRowRenderer::Impl::OperandLength(int mode) {
    if (mode < 0 || mode > 255 || in.notation > OFFSET_LOROM)
        return -1;
    if (operandLength[mode] < 0) {
        char text[OPERAND_BUFFER];
        const OperandTemplate& tmpl = in.tables->Template(mode);
        static constexpr uint8_t ZEROS[4] = {};
        ExpandOperand(tmpl, mode, ZEROS, 0, 0, in.notation, text);
        int length = 0;
        while (length < tmpl.imageLength && uint8_t(text[length]) != 0xA0)
            ++length;
        operandLength[mode] = int8_t(length);
    }
    return operandLength[mode];
}

// A plan for the modes whose operand shows instruction bytes as they are
// (not a relative target, not a block move's banks).
void TraceRowRenderer::Impl::MakeTextPlan(TextPlan& plan, const DecodedInstruction& insn) {
    plan.state = TextPlan::LONG_WAY;
    const int length = OperandLength(insn.mode);
    if (length < 0 || insn.mode == MODE_BLOCK_MOVE || insn.mode == MODE_REL8 ||
        insn.mode == MODE_REL16 || insn.read < 1 || insn.read > 4)
        return;
    const OperandTemplate& tmpl = in.tables->Template(insn.mode);
    const OpcodeInfo& info = *insn.info;
    const int operandAt = 12 + info.mnemonicLength + 1;
    if (operandAt + length + 8 > TextPlan::SCRATCH)
        return;
    char* p = plan.image;
    std::memset(p, ' ', TextPlan::IMAGE);
    p[11] = '\t';
    p = Put(p + 12, std::string_view(info.mnemonic, size_t(info.mnemonicLength)));
    int holes = 0;
    if (length) {
        *p++ = ' ';
        p = Put(p, std::string_view(tmpl.image, size_t(length)));
        for (int h = 0; h < tmpl.holeCount; ++h) {
            if (tmpl.holeAt[h] + 2 > length)
                continue;
            if (holes == 3 || tmpl.holeByte[h] >= insn.read)
                return;
            plan.holeAt[holes] = uint8_t(operandAt + tmpl.holeAt[h]);
            plan.holeByte[holes] = tmpl.holeByte[h];
            ++holes;
        }
    }
    p = TextWidths(p, insn);
    plan.length = uint8_t(p - plan.image);
    plan.read = uint8_t(insn.read);
    plan.state = TextPlan::PLANNED;
}

char* TraceRowRenderer::Impl::FillTextPlan(char* p, const TextPlan& plan, const uint8_t* bytes) {
    const uint8_t* const b = bytes;
    std::memcpy(p, plan.image, TextPlan::IMAGE);
    if constexpr (std::endian::native == std::endian::little) {
        // Positions 0 to 7 and 8 to 11 as words: the byte columns where
        // the instruction has bytes, the plan's blanks elsewhere.
        static constexpr uint64_t LOW[5] = {0, 0xFFFF, 0xFFFF00FFFF, 0xFFFF00FFFF00FFFF,
                                            0xFFFF00FFFF00FFFF};
        static constexpr uint32_t HIGH[5] = {0, 0, 0, 0, 0xFFFF00};
        using line_plan_detail::HexPair;
        uint64_t low;
        uint32_t high;
        std::memcpy(&low, p, 8);
        std::memcpy(&high, p + 8, 4);
        const uint64_t hexLow = HexPair(b[0]) | HexPair(b[1]) << 24 | HexPair(b[2]) << 48;
        const uint32_t hexHigh = uint32_t(HexPair(b[3]) << 8);
        low = (low & ~LOW[plan.read]) | (hexLow & LOW[plan.read]);
        high = (high & ~HIGH[plan.read]) | (hexHigh & HIGH[plan.read]);
        std::memcpy(p, &low, 8);
        std::memcpy(p + 8, &high, 4);
    } else {
        for (int i = 0; i < plan.read; ++i)
            WriteHex2(p + 3 * i, b[i]);
    }
    WriteHex2(p + plan.holeAt[0], b[plan.holeByte[0]]);
    WriteHex2(p + plan.holeAt[1], b[plan.holeByte[1]]);
    WriteHex2(p + plan.holeAt[2], b[plan.holeByte[2]]);
    return p + plan.length;
}

char* TraceRowRenderer::Impl::PlannedText(char* line, const DecodedInstruction& insn,
                                          int64_t offset) {
    const TextPlan& plan = TextPlanOf(insn);
    if (plan.state != TextPlan::PLANNED || plan.read != insn.read)
        return nullptr;
    char* p = Address(line, offset);
    *p++ = ' ';
    return FillTextPlan(p, plan, insn.bytes);
}

// Padding to the comment column, "; " and the file offset (image offset,
// or the header's "-" distance).
char* TraceRowRenderer::Impl::Comment(char* line, char* p, int64_t offset) {
    if (p < line + COMMENT_COLUMN) {
        std::memset(p, ' ', size_t(line + COMMENT_COLUMN - p));
        p = line + COMMENT_COLUMN;
    } else if (p[-1] != ' ') {
        *p++ = ' ';
    }
    p = Put(p, "; ");
    if (offset < 0) {
        *p++ = '-';
        offset = -offset;
    }
    return PutHex(p, uint64_t(offset), 6);
}

template <class Out>
void TraceRowRenderer::Impl::Data(Out& out, int64_t offset, const uint8_t* bytes, uint32_t count) {
    char* line = out.Room();
    char* p = PutByteList(LineStart(line, offset), bytes, count);
    if (Ca65())
        p = Comment(line, p, offset);
    *p++ = '\n';
    out.Commit(p);
}

template <class Out> void TraceRowRenderer::Impl::Directives(Out& out, int wantM, int wantX) {
    if (wantM == m && wantX == x)
        return;
    char* p = out.Room();
    if (wantM != m)
        p = Put(p, wantM ? ".a8\n" : ".a16\n");
    if (wantX != x)
        p = Put(p, wantX ? ".i8\n" : ".i16\n");
    out.Commit(p);
    m = wantM;
    x = wantX;
}

// "+$hhhhhh" or "-$hhhhhh" for a difference not 0: what a long operand or
// entry adds to its label's address (a mirror).
char* PutDifference(char* p, int64_t difference) {
    if (difference == 0)
        return p;
    *p++ = difference < 0 ? '-' : '+';
    *p++ = '$';
    return PutHex(p, uint64_t(difference < 0 ? -difference : difference), 6);
}

// The operand by its label. A branch, jump or call target by the label at
// it; data by the label at or before it and the distance (`dat_C08120+3`).
// In ca65 it is written so that ca65 encodes the operand's own bytes (the
// label's address is its bus address under the map, and it must be defined
// in the source): an absolute operand through .loword, a long one with the
// difference to a mirror, a branch only where ca65 reaches the same byte.
char* TraceRowRenderer::Impl::Operand(const DecodedInstruction& insn, const TraceRow& row,
                                      char* text) const {
    if (row.index == NO_INDEX || labels[row.index].name.size() > OPERAND_NAME_MAX)
        return nullptr;
    const size_t label = row.index;
    const bool data = (row.flags & ROW_DATA_OPERAND) != 0;
    const uint32_t distance = data ? row.inside : 0;
    char* p = text;
    auto name = [&](char* at) {
        at = PutName(at, label);
        if (distance) {
            *at++ = '+';
            at = PutDecimal(at, distance);
        }
        return at;
    };
    if (!Ca65())
        return name(p);
    if (!InSpan(label))
        return nullptr;
    const uint32_t target = labels[label].offset + distance;
    const uint32_t address = Bus(target);
    const uint32_t operand = insn.Operand();
    const TargetKind kind =
        data ? (insn.length == 4 ? TARGET_LONG : TARGET_ABSOLUTE) : FlowOf(insn.bytes[0]).target;
    switch (kind) {
    case TARGET_RELATIVE8:
    case TARGET_RELATIVE16: {
        // ca65 counts the displacement without the bank's wrap.
        const uint32_t pc = Bus(uint32_t(insn.offset));
        const int64_t displacement =
            kind == TARGET_RELATIVE8
                ? int64_t(int8_t(insn.bytes[1]))
                : int64_t(int16_t(uint16_t(insn.bytes[1] | (insn.bytes[2] << 8))));
        const int64_t reached = int64_t(pc & 0xFFFF) + insn.length + displacement;
        if (address != TargetAddress(kind, pc, insn.length, operand) ||
            reached != int64_t(address & 0xFFFF))
            return nullptr;
        return name(p);
    }
    case TARGET_ABSOLUTE:
        // Any mirror of the byte shares the low 16 bits.
        if (insn.length != 3 || (address & 0xFFFF) != (operand & 0xFFFF))
            return nullptr;
        p = Put(p, ".loword(");
        p = name(p);
        *p++ = ')';
        return p;
    case TARGET_LONG:
        if (insn.length != 4)
            return nullptr;
        return PutDifference(name(p), int64_t(operand) - int64_t(address));
    default:
        return nullptr;
    }
}

template <class Out> void TraceRowRenderer::Impl::Instruction(Out& out, const TraceRow& row) {
    const TraceResult& trace = *in.trace;
    DecodedInstruction insn;
    const uint8_t kindBits = trace.bytes[uint32_t(row.offset)];
    const int wantM = (kindBits & TRACE_M8) ? 1 : 0, wantX = (kindBits & TRACE_X8) ? 1 : 0;
    const uint64_t at = uint64_t(row.offset) + uint64_t(in.rom.base);
    if (row.index == NO_INDEX && at + 4 <= in.rom.size) [[likely]] {
        // The line from its plan, straight from the image's bytes.
        const uint8_t* bytes = in.rom.buffer + at;
        if (Ca65()) {
            char* line = out.Room(OPERAND_ROOM + 96);
            char* p =
                wantM == m && wantX == x ? forms.WritePlannedBytes(line, bytes, m, x) : nullptr;
            if (p) [[likely]] {
                p = Flags(Comment(line, p, row.offset), row);
                *p++ = '\n';
                out.Commit(p);
                return;
            }
        } else {
            const TextPlan& plan =
                textPlans[size_t(in.tables->IndexOf(&in.tables->Info(bytes[0], wantM, wantX)))];
            if (plan.state == TextPlan::PLANNED && plan.read == row.length) [[likely]] {
                char* line = out.Room(OPERAND_ROOM + 96);
                char* p = Address(line, row.offset);
                *p++ = ' ';
                p = FillTextPlan(p, plan, bytes);
                p = Flags(p, row);
                *p++ = '\n';
                out.Commit(p);
                return;
            }
        }
    }
    if (!DecodeCommon(*in.tables, in.rom, uint64_t(row.offset), wantM, wantX, &insn)) [[unlikely]]
        Decode(*in.tables, in.rom, uint64_t(row.offset), wantM, wantX, &insn);
    if (row.index == NO_INDEX && !Ca65()) {
        // No label in the operand: a plan made now.
        char* line = out.Room(OPERAND_ROOM + 96);
        if (char* p = PlannedText(line, insn, row.offset)) {
            p = Flags(p, row);
            *p++ = '\n';
            out.Commit(p);
            return;
        }
    }
    char expression[OPERAND_ROOM];
    char* end = Operand(insn, row, expression);
    const std::string_view named =
        end ? std::string_view(expression, size_t(end - expression)) : std::string_view();
    if (Ca65()) {
        if (!forms.Writable(insn)) {
            Data(out, row.offset, insn.bytes, uint32_t(insn.read));
            return;
        }
        Directives(out, insn.m, insn.x);
        char* line = out.Room(OPERAND_ROOM + 96);
        char* p;
        if (end) {
            *end = 0;
            p = forms.Write(line, insn, expression);
        } else {
            // Padded to the linear writer's column, which is before ours.
            p = forms.WritePadded(line, insn);
        }
        p = Flags(Comment(line, p, row.offset), row);
        *p++ = '\n';
        out.Commit(p);
        return;
    }
    char* p = out.Room(OPERAND_ROOM + 96);
    p = Address(p, row.offset);
    *p++ = ' ';
    p = ByteColumns(p, insn);
    const OpcodeInfo& info = *insn.info;
    p = Put(p, std::string_view(info.mnemonic, size_t(info.mnemonicLength)));
    if (end && !(row.flags & ROW_DATA_OPERAND)) {
        // A branch, jump or call target: the label is the operand.
        *p++ = ' ';
        p = Put(p, named);
    } else {
        char text[OPERAND_BUFFER];
        const OperandTemplate& tmpl = in.tables->Template(insn.mode);
        ExpandOperand(tmpl, insn.mode, insn.bytes, 0, insn.Next(), in.notation, text);
        int length = 0;
        while (length < tmpl.imageLength && uint8_t(text[length]) != 0xA0)
            ++length;
        if (length) {
            *p++ = ' ';
            std::string_view operand(text, size_t(length));
            // A data operand's address ("$hhhh", after any '(' or '[') by its label.
            const size_t dollar = end ? operand.find('$') : std::string_view::npos;
            if (dollar != std::string_view::npos) {
                size_t digits = dollar + 1;
                while (digits < operand.size() && IsHexDigit(operand[digits]))
                    ++digits;
                p = Put(p, operand.substr(0, dollar));
                p = Put(p, named);
                p = Put(p, operand.substr(digits));
            } else {
                p = Put(p, operand);
            }
        }
    }
    p = Flags(TextWidths(p, insn), row);
    *p++ = '\n';
    out.Commit(p);
}

// An entry by its target's label (less one for an RTS table), a long one
// with the difference to a mirror; else its value.
template <class Out> void TraceRowRenderer::Impl::TableEntry(Out& out, const TraceRow& row) {
    const TraceTable& table = in.trace->tables[row.index];
    const bool isLong = table.entrySize == 3;
    uint32_t value, bus;
    const uint32_t target = TableEntryTarget(in, table, row.offset, &value, &bus);
    char* line = out.Room(OPERAND_ROOM + 64);
    char* p = LineStart(line, row.offset);
    p = Put(p, isLong ? ".faraddr " : ".addr ");
    const size_t label = target == NO_INDEX ? labels.size() : in.labels->AtOrBefore(target);
    bool named = false;
    if (label < labels.size() && labels[label].offset == target &&
        labels[label].name.size() <= OPERAND_NAME_MAX && (!Ca65() || InSpan(label))) {
        const uint32_t address = Bus(target);
        if (isLong) {
            p = PutDifference(PutName(p, label), int64_t(value) - int64_t(address));
            named = true;
        } else if ((address & 0xFFFF) == (bus & 0xFFFF)) {
            p = PutName(p, label);
            if (table.minusOne)
                p = Put(p, "-1");
            named = true;
        }
    }
    if (!named) {
        *p++ = '$';
        p = PutHex(p, value, isLong ? 6 : 4);
    }
    if (Ca65())
        p = Comment(line, p, row.offset);
    *p++ = '\n';
    out.Commit(p);
}

template <class Out> void TraceRowRenderer::Impl::Xref(Out& out, size_t label) {
    const bool routine = IsRoutine(labels[label], *in.trace);
    std::vector<uint32_t> names; // label indices, or bus addresses with the top bit set
    bool read = false, written = false;
    EachReferrer(in, label, [&](const TraceRef& ref) {
        read |= ref.kind == TraceRef::READ;
        written |= ref.kind == TraceRef::WRITE;
        // The routine that holds the referrer, else the label before it.
        auto it = std::upper_bound(routines.begin(), routines.end(), ref.from,
                                   [&](uint32_t at, uint32_t l) { return at < labels[l].offset; });
        uint32_t who;
        if (ref.kind != TraceRef::TABLE_ENTRY && it != routines.begin())
            who = *(it - 1);
        else if (size_t before = in.labels->AtOrBefore(ref.from); before < labels.size())
            who = uint32_t(before);
        else
            who = 0x80000000u | (Bus(ref.from) & 0xFFFFFF);
        names.push_back(who);
        return true;
    });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string text = routine           ? "called from "
                       : written && read ? "read and written by "
                       : written         ? "written by "
                                         : "read by ";
    for (size_t i = 0; i < names.size() && i < XREF_NAMES; ++i) {
        if (i)
            text += ", ";
        if (names[i] & 0x80000000u) {
            char digits[8] = {'$'};
            PutHex(digits + 1, names[i] & 0xFFFFFF, 6);
            text.append(digits, 7);
        } else {
            text += labels[names[i]].name;
        }
    }
    if (names.size() > XREF_NAMES)
        text += " and " + std::to_string(names.size() - XREF_NAMES) + " more";
    if (const char* cpu = CpuNote(labels[label], *in.trace))
        text = names.empty() ? std::string(cpu) : text + "; " + cpu;
    PutComment(out, text);
}

template <class Out> void TraceRowRenderer::Impl::Render(Out& out, size_t index) {
    const TraceRow& row = rows[index];
    switch (row.kind) {
    case TraceRowKind::SEGMENT:
        if (Ca65()) {
            char* p = out.Room();
            p = Put(p, "\n.segment \"");
            p = Put(p, rows.Segments()[row.index].name);
            p = Put(p, "\"\n");
            out.Commit(p);
        }
        break;
    case TraceRowKind::BLANK: {
        char* p = out.Room(1);
        *p++ = '\n';
        out.Commit(p);
        break;
    }
    case TraceRowKind::COMMENT:
        PutComment(out, (*in.comments)[row.index].text);
        break;
    case TraceRowKind::XREF:
        Xref(out, row.index);
        break;
    case TraceRowKind::LABEL: {
        char local[8];
        PutLong(out, Name(row.index, local));
        char* p = out.Room(32);
        if (row.inside) {
            p = Put(p, Ca65() ? " := * + " : " = *+");
            p = PutDecimal(p, row.inside);
        } else {
            *p++ = ':';
        }
        *p++ = '\n';
        out.Commit(p);
        break;
    }
    case TraceRowKind::INSTRUCTION:
        Instruction(out, row);
        break;
    case TraceRowKind::DATA:
        Data(out, row.offset, in.rom.buffer + (in.rom.base + row.offset), row.length);
        break;
    case TraceRowKind::FILL:
    case TraceRowKind::TEXT: {
        const uint8_t* bytes = in.rom.buffer + (in.rom.base + row.offset);
        // A text byte takes up to five characters (",$22" after a quoted
        // run, with its closing quote); a fill, one line whatever its length.
        char* line = out.Room((row.kind == TraceRowKind::TEXT ? 5 * size_t(row.length) : 0) + 96);
        char* p = line;
        p = LineStart(p, row.offset);
        if (row.kind == TraceRowKind::FILL) {
            p = Put(p, ".res ");
            p = PutDecimal(p, row.length);
            p = Put(p, ", $");
            WriteHex2(p, bytes[0]);
            p += 2;
        } else {
            p = PutTextBytes(p, bytes, row.length);
        }
        if (Ca65())
            p = Comment(line, p, row.offset);
        *p++ = '\n';
        out.Commit(p);
        break;
    }
    case TraceRowKind::TABLE_ENTRY:
        TableEntry(out, row);
        break;
    }
}

TraceRowRenderer::TraceRowRenderer(const TraceWriteInput& input, const TraceRows& rows,
                                   TraceRowStyle style)
    : m_impl(new Impl(input, rows, style)) {}

TraceRowRenderer::~TraceRowRenderer() {
    delete m_impl;
}

std::string TraceRowRenderer::Render(size_t row) {
    StringOut out;
    m_impl->Render(out, row);
    return out.Take();
}

bool TraceRowRenderer::RenderAll(Ca65Sink& sink) {
    SinkBuffer out(sink);
    const size_t count = m_impl->rows.Size();
    for (size_t row = 0; row < count && out.Ok(); ++row)
        m_impl->Render(out, row);
    return out.Flush();
}
