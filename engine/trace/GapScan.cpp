#include "trace/GapScan.h"

#include "Flow.h"

#include <cstring>

namespace trace {

namespace {

bool Free(const GapView& v, uint32_t at) {
    return (v.bytes[at] & TRACE_KIND_MASK) == TRACE_DATA &&
           !(v.marks && (v.marks[at] & v.dataMarks));
}

// Where the traced instruction at `at` ends its path: the flow goes on
// nowhere behind it.
bool EndsPath(const GapView& v, uint32_t at, uint32_t* next) {
    DecodedInstruction insn;
    const uint8_t flags = v.bytes[at];
    if (!Decode(*v.tables, v.rom, at, (flags & TRACE_M8) ? 1 : 0, (flags & TRACE_X8) ? 1 : 0,
                &insn))
        return false;
    *next = at + uint32_t(insn.read);
    switch (FlowOf(insn.bytes[0]).flow) {
    case FLOW_RETURN:
    case FLOW_JUMP:
    case FLOW_JUMP_INDIRECT:
    case FLOW_JUMP_TABLE:
    case FLOW_STOP:
        return true;
    default:
        return false;
    }
}

// Whether any of the eight bytes in `word` is `byte`.
bool HasByte(uint64_t word, uint8_t byte) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    const uint64_t x = word ^ (ONES * byte);
    return ((x - ONES) & ~x & (ONES << 7)) != 0;
}

} // namespace

std::vector<GapCandidate> FindGapCandidates(const GapView& v) {
    std::vector<GapCandidate> out;
    // Every offset below the size stands in the buffer.
    const uint8_t* image = v.size ? v.rom.buffer + v.rom.base : nullptr;
    uint32_t lastStart = 0xFFFFFFFFu; // the last instruction start passed
    constexpr uint64_t KINDS = 0x0101010101010101ull * TRACE_KIND_MASK;
    static_assert(TRACE_DATA == 0);
    for (uint32_t at = 0; at < v.size; ++at) {
        // Eight data bytes at a time behind data, none of them a JSR or JSL
        // opcode: no candidate among them (most of a large image's gaps).
        if (at + 8 <= v.size && (at == 0 || (v.bytes[at - 1] & TRACE_KIND_MASK) == TRACE_DATA)) {
            uint64_t kinds, ops;
            std::memcpy(&kinds, v.bytes + at, 8);
            std::memcpy(&ops, image + at, 8);
            if ((kinds & KINDS) == 0 && !HasByte(ops, 0x20) && !HasByte(ops, 0x22)) {
                at += 7;
                continue;
            }
        }
        const uint8_t kind = v.bytes[at] & TRACE_KIND_MASK;
        if (kind == TRACE_OPCODE)
            lastStart = at;
        if (kind != TRACE_DATA)
            continue;
        // Where code ends and a free byte follows: behind the end of a path?
        if (at > 0 && (v.bytes[at - 1] & TRACE_KIND_MASK) != TRACE_DATA &&
            lastStart != 0xFFFFFFFFu && Free(v, at)) {
            uint32_t next;
            if (EndsPath(v, lastStart, &next) && next == at) {
                out.push_back({at, true, lastStart});
                continue;
            }
        }
        // The opcode first: most free bytes are no call.
        const uint8_t op = image[at];
        if ((op != 0x20 && op != 0x22) || at + 3 >= v.size || !Free(v, at))
            continue;
        const uint8_t lo = image[at + 1];
        const uint8_t hi = image[at + 2];
        const uint8_t bank = image[at + 3];
        const uint32_t here = RomOffsetToBus(v.map, at);
        if (here == 0xFFFFFFFFu)
            continue;
        const uint32_t bus = op == 0x22 ? uint32_t(bank) << 16 | uint32_t(hi) << 8 | lo
                                        : (here & 0xFF0000u) | uint32_t(hi) << 8 | lo;
        uint32_t target;
        if (!BusToRomOffset(v.map, bus, v.size, &target) || !v.routine(target))
            continue;
        bool free = true;
        for (uint32_t i = 1; i < (op == 0x22 ? 4u : 3u); ++i)
            free = free && Free(v, at + i);
        if (free)
            out.push_back({at, false, target});
    }
    return out;
}

} // namespace trace
