#include "trace/GapScan.h"

#include "Flow.h"

#include <algorithm>
#include <cstring>

namespace trace {

namespace {

uint8_t KindAt(const GapView& v, uint32_t at) {
    return v.bytes[at] & TRACE_KIND_MASK;
}

bool Free(const GapView& v, uint32_t at) {
    return KindAt(v, at) == TRACE_DATA && !(v.marks && (v.marks[at] & v.dataMarks));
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

// The opcode of a JSR or JSL at `at` whose bytes stand in the image, or 0.
uint8_t CallOpcode(const GapView& v, uint32_t at) {
    uint64_t position;
    if (!v.rom.Position(at, &position) || at + 3 >= v.size)
        return 0;
    const uint8_t op = v.rom.buffer[position];
    return op == 0x20 || op == 0x22 ? op : 0;
}

enum SiteKind { SITE_NONE, SITE_LIVE };

// The candidate at the data byte `at`, if any. SITE_LIVE where a later
// scan must look at `at` again though nothing around it changed: it is a
// candidate, or a free JSR or JSL whose routine may become known.
SiteKind CandidateAt(const GapView& v, uint32_t at, GapCandidate* out, bool* found) {
    *found = false;
    if (!Free(v, at))
        return SITE_NONE;
    // Where code ends and a free byte follows: behind the end of a path?
    // An instruction is at most 4 bytes, so its start is that near.
    if (at > 0 && KindAt(v, at - 1) != TRACE_DATA) {
        uint32_t start = at - 1;
        while (start > 0 && at - start < 4 && KindAt(v, start) == TRACE_OPERAND)
            --start;
        uint32_t next;
        if (KindAt(v, start) == TRACE_OPCODE && EndsPath(v, start, &next) && next == at) {
            *out = {at, true, start};
            *found = true;
            return SITE_LIVE;
        }
    }
    const uint8_t op = CallOpcode(v, at);
    if (!op)
        return SITE_NONE;
    uint64_t position;
    v.rom.Position(at, &position);
    const uint8_t lo = v.rom.buffer[position + 1], hi = v.rom.buffer[position + 2],
                  bank = v.rom.buffer[position + 3];
    const uint32_t here = RomOffsetToBus(v.map, at);
    if (here == 0xFFFFFFFFu)
        return SITE_NONE;
    const uint32_t bus = op == 0x22 ? uint32_t(bank) << 16 | uint32_t(hi) << 8 | lo
                                    : (here & 0xFF0000u) | uint32_t(hi) << 8 | lo;
    uint32_t target;
    if (!BusToRomOffset(v.map, bus, v.size, &target))
        return SITE_NONE;
    if (!v.routine(target))
        return SITE_LIVE;
    for (uint32_t i = 1; i < (op == 0x22 ? 4u : 3u); ++i)
        if (!Free(v, at + i))
            return SITE_LIVE;
    *out = {at, false, target};
    *found = true;
    return SITE_LIVE;
}

constexpr uint64_t LOW_BITS = 0x0101010101010101ull;

uint64_t Load8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Evaluates every offset of [from, to) whose byte is data, in order: the
// first of each run of data bytes may lie behind the end of a path, the
// rest only hold calls. `sites` gets the live ones.
void ScanRange(const GapView& v, uint32_t from, uint32_t to, std::vector<GapCandidate>* out,
               std::vector<uint32_t>* sites) {
    uint32_t at = from;
    const uint8_t* bytes = v.bytes;
    while (at < to) {
        // Skip traced bytes, eight at a time (each has a kind bit set).
        while (at + 8 <= to) {
            const uint64_t w = Load8(bytes + at);
            if (((w | w >> 1) & LOW_BITS) != LOW_BITS)
                break;
            at += 8;
        }
        while (at < to && (bytes[at] & TRACE_KIND_MASK) != TRACE_DATA)
            ++at;
        if (at >= to)
            break;
        // A run of data bytes from `at`.
        uint32_t end = at + 1;
        while (end < to && (bytes[end] & TRACE_KIND_MASK) == TRACE_DATA) {
            if (end + 8 <= to && (Load8(bytes + end) & (LOW_BITS * TRACE_KIND_MASK)) == 0)
                end += 8;
            else
                ++end;
        }
        GapCandidate c;
        bool found;
        if (CandidateAt(v, at, &c, &found) == SITE_LIVE)
            sites->push_back(at);
        if (found)
            out->push_back(c);
        // The rest of the run: only JSR and JSL opcodes matter.
        uint64_t position;
        if (end > at + 1 && v.rom.Position(at + 1, &position)) {
            const uint64_t stop = std::min<uint64_t>(v.rom.size, position + (end - at - 1));
            const uint8_t* rom = v.rom.buffer;
            for (uint64_t p = position; p < stop; ++p) {
                if ((rom[p] | 2) != 0x22)
                    continue;
                const uint32_t site = uint32_t(p - position) + at + 1;
                if (CandidateAt(v, site, &c, &found) == SITE_LIVE)
                    sites->push_back(site);
                if (found)
                    out->push_back(c);
            }
        }
        at = end;
    }
}

} // namespace

std::vector<GapCandidate> FindGapCandidates(const GapView& v) {
    std::vector<GapCandidate> out;
    std::vector<uint32_t> sites;
    ScanRange(v, 0, v.size, &out, &sites);
    return out;
}

std::vector<GapCandidate> GapScanner::Scan(const GapView& v) {
    std::vector<GapCandidate> out;
    std::vector<uint32_t> sites;
    if (!m_scanned || m_before.size() != v.size) {
        ScanRange(v, 0, v.size, &out, &sites);
    } else {
        // The offsets to evaluate: the live sites of the last scan, and
        // every byte a changed byte can affect (a candidate reads the 4
        // bytes before it and the 3 behind).
        std::vector<uint32_t> todo = std::move(m_sites);
        const uint8_t* now = v.bytes;
        const uint8_t* before = m_before.data();
        std::vector<std::pair<uint32_t, uint32_t>> changed;
        for (uint32_t at = 0; at < v.size;) {
            if (at + 8 <= v.size && Load8(now + at) == Load8(before + at)) {
                at += 8;
                continue;
            }
            if (now[at] == before[at]) {
                ++at;
                continue;
            }
            const uint32_t from = at >= 3 ? at - 3 : 0;
            while (at < v.size && now[at] != before[at])
                ++at;
            const uint32_t to = std::min(v.size, at + 5);
            if (!changed.empty() && changed.back().second >= from)
                changed.back().second = to;
            else
                changed.push_back({from, to});
        }
        for (const auto& [from, to] : changed)
            for (uint32_t at = from; at < to; ++at)
                todo.push_back(at);
        std::sort(todo.begin(), todo.end());
        todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
        for (const uint32_t at : todo) {
            GapCandidate c;
            bool found;
            if (CandidateAt(v, at, &c, &found) == SITE_LIVE)
                sites.push_back(at);
            if (found)
                out.push_back(c);
        }
    }
    m_before.assign(v.bytes, v.bytes + v.size);
    m_sites = std::move(sites);
    m_scanned = true;
    return out;
}

} // namespace trace
