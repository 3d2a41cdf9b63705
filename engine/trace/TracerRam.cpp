// The tracer's jumps and calls through RAM, tried with what code stored there.
#include "trace/Tracer.h"

#include "Flow.h"

#include <algorithm>

namespace trace {

bool Tracer::FollowRamJumps() {
    bool tried = false;
    std::vector<std::pair<size_t, uint32_t>> jumps; // index, address changed
    while (!m_ramDirty.empty()) {
        const uint32_t at = Pop(&m_ramDirty);
        // A table reads up to 256 bytes on from its start, a pointer or
        // RAM code up to 4.
        for (const auto& [index, reach] :
             {std::pair{&m_ramTableIndex, 0xFFu}, std::pair{&m_ramJumpIndex, 3u}})
            for (auto it = index->lower_bound(at >= reach ? at - reach : 0);
                 it != index->end() && it->first <= at; ++it)
                jumps.push_back({it->second, at});
    }
    std::sort(jumps.begin(), jumps.end());
    jumps.erase(std::unique(jumps.begin(), jumps.end()), jumps.end());
    for (const auto& [index, changed] : jumps)
        if (index < m_ramJumpsSeen)
            tried = FollowRamJump(RamJump(m_ramJumps[index]), changed) || tried;
    for (; m_ramJumpsSeen < m_ramJumps.size(); ++m_ramJumpsSeen)
        tried = FollowRamJump(RamJump(m_ramJumps[m_ramJumpsSeen]), trace::RamImage::ALL) || tried;
    return tried;
}

void Tracer::RamCodeTargets(uint32_t bus, std::vector<uint32_t>* targets) const {
    uint32_t source;
    if (m_ram.CopiedFrom(bus, &source)) {
        targets->push_back(source);
        return;
    }
    std::vector<uint8_t> opcodes, lo, hi, bank;
    m_ram.Bytes(bus, &opcodes);
    if (opcodes.size() != 1)
        return;
    const uint8_t op = opcodes[0];
    const bool isLong = op == 0x5C || op == 0x22;
    if (!isLong && op != 0x4C && op != 0x20)
        return;
    m_ram.Bytes(bus + 1, &lo);
    m_ram.Bytes(bus + 2, &hi);
    if (isLong)
        m_ram.Bytes(bus + 3, &bank);
    else
        bank.push_back(uint8_t(bus >> 16));
    std::vector<uint32_t> words;
    for (const uint8_t l : lo)
        for (const uint8_t h : hi)
            words.push_back(uint32_t(h) << 8 | l);
    Combine(words, bank, targets);
}

void Tracer::LongTablesCopied(uint32_t pointer, std::vector<uint32_t>* tables) const {
    const std::vector<StoredValue>* first = m_ram.At(pointer);
    if (!first)
        return;
    // Whether the byte `k` of the pointer may hold the byte `k` of an entry
    // of `table`: a load of the table at `table + j` stored at `pointer + j`,
    // at most `k` bytes before, wide enough to reach it.
    auto copied = [&](uint32_t table, uint32_t k) {
        for (uint32_t j = 0; j <= k; ++j)
            if (const std::vector<StoredValue>* at = m_ram.At(pointer + j))
                for (const StoredValue& v : *at)
                    if (v.table && !v.indexed && v.value == table + j && v.size > k - j)
                        return true;
        return false;
    };
    for (const StoredValue& v : *first)
        if (v.table && !v.indexed && (v.value & 0xFFFFu) <= 0xFFFDu && copied(v.value, 1) &&
            copied(v.value, 2) &&
            std::find(tables->begin(), tables->end(), v.value) == tables->end())
            tables->push_back(v.value);
}

bool Tracer::FollowRamJump(const RamJump& j, uint32_t changed) {
    bool tried = false;
    std::vector<uint32_t> words, tables, targets, longTables;
    const uint8_t programBank = uint8_t(j.state.pc >> 16);
    switch (j.kind) {
    case RamJump::POINTER:
    case RamJump::TABLE:
        m_ram.Words(j.pointer, j.kind == RamJump::TABLE, &words, &tables, changed);
        Combine(words, {programBank}, &targets);
        break;
    case RamJump::LONG_POINTER: {
        std::vector<uint8_t> banks;
        m_ram.Words(j.pointer, false, &words, &tables);
        m_ram.Bytes(j.pointer + 2, &banks);
        tables.clear();
        Combine(words, banks, &targets);
        LongTablesCopied(j.pointer, &longTables);
        break;
    }
    case RamJump::CODE:
        RamCodeTargets(j.pointer, &targets);
        break;
    }
    for (const uint32_t bus : targets) {
        if (!m_ramTried.insert(uint64_t(j.at) << 32 | bus).second)
            continue;
        tried = true;
        ++m_ramCandidates[j.at];
        uint32_t target;
        if (!ToOffset(bus, &target) || (m_marks[target] & MARK_DATA) ||
            m_result.Kind(target) == TRACE_OPERAND)
            continue;
        PathState s = j.state;
        s.pc = bus;
        s.guess = true;
        if (j.call)
            Enter(&s, target);
        if (Walk({s, RUN_WEAK})) {
            m_marks[target] |= MARK_TARGET;
            m_tableTargets.push_back(
                {target, bus, j.call, j.at, j.call ? TraceRef::CALL : TraceRef::JUMP});
        }
    }
    for (const uint32_t table : tables) {
        if (!m_ramTried.insert(uint64_t(j.at) << 32 | table | 0x80000000u).second)
            continue;
        tried = true;
        ++m_ramCandidates[j.at];
        PathState s = j.state;
        s.guess = true;
        m_tableQueue.push_back({table, s, j.call, j.at});
    }
    for (const uint32_t table : longTables) {
        if (!m_ramTried.insert(uint64_t(j.at) << 32 | table | 0x80000000u).second)
            continue;
        tried = true;
        ++m_ramCandidates[j.at];
        // Each of the pointer's three bytes loaded from the same entry of
        // the table: as plain a use of it as a jump through a table of
        // words, so its entries are walked as such a table's are.
        m_tableQueue.push_back({table, j.state, j.call, j.at, false, 3});
    }
    return tried;
}

} // namespace trace
