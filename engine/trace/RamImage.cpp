/*
 * Gathers, for each address, the set of values that may stand there; a later store adds to the set
 * and does not replace what is in it. Store and Copy fill the image, and At, Words, Bytes and
 * CopiedFrom read it, with the address looked up brought to its canonical form first so that
 * mirrors share one entry. Direct and indexed stores are kept in separate maps, and single bytes
 * are paired into words only when Words asks.
 */
#include "trace/RamImage.h"

#include <algorithm>

namespace trace {

uint32_t CanonicalRam(uint32_t bus) {
    bus &= 0xFFFFFFu;
    const uint32_t bank = bus >> 16;
    const uint32_t address = bus & 0xFFFFu;
    // Banks with bit 6 set ($40-$7F, $C0-$FF) pass unchanged, so a canonical address stays what it
    // is when converted again. Of the others, $800012 becomes $7E0012 and $3F4200 becomes $004200.
    if ((bank & 0x40) != 0)
        return bus;
    if (address < 0x2000)
        return 0x7E0000u | address;
    if (address < 0x6000)
        return address;
    return bus;
}

bool IsWorkRam(uint32_t bus) {
    const uint32_t canonical = CanonicalRam(bus);
    const uint32_t bank = canonical >> 16;
    return bank == 0x7E || bank == 0x7F;
}

bool RamImage::Add(std::vector<StoredValue>* values, StoredValue v) {
    const std::size_t same = std::size_t(std::count_if(
        values->begin(), values->end(), [&](const StoredValue& w) { return w.size == v.size; }));
    // The limit counts values of the same size, so a full set of words does not keep bytes out. A
    // full list and a duplicate both give false.
    if (same >= (v.size == 2 ? MAX_WORDS : MAX_BYTES) ||
        std::find(values->begin(), values->end(), v) != values->end())
        return false;
    values->push_back(v);
    return true;
}

bool RamImage::Store(uint32_t bus, StoredValue v) {
    const uint32_t at = CanonicalRam(bus);
    return Add(v.indexed ? &m_indexed[at] : &m_direct[at], v);
}

void RamImage::Copy(uint32_t destination, uint32_t source, uint32_t length) {
    const Block block{CanonicalRam(destination), source & 0xFFFFFFu, length};
    for (const Block& b : m_copies)
        if (b.destination == block.destination && b.source == block.source &&
            b.length == block.length)
            return;
    // Once 256 different blocks are held, further ones are dropped and CopiedFrom will not find
    // them.
    if (m_copies.size() < 256)
        m_copies.push_back(block);
}

const std::vector<StoredValue>* RamImage::At(uint32_t bus) const {
    const auto found = m_direct.find(CanonicalRam(bus));
    return found == m_direct.end() ? nullptr : &found->second;
}

void RamImage::Words(uint32_t bus, bool indexed, std::vector<uint32_t>* words,
                     std::vector<uint32_t>* tables, uint32_t changed) const {
    const uint32_t at = CanonicalRam(bus);
    auto fromWords = [&](const std::vector<StoredValue>& values,
                         const std::vector<StoredValue>* high) {
        // A constant byte gives words only with constant bytes at the next address: $23 here with
        // $80 and $81 there gives $8023 and $8123.
        for (const StoredValue& v : values) {
            if (v.table && v.size == 2)
                tables->push_back(v.value);
            else if (!v.table && v.size == 2)
                words->push_back(v.value & 0xFFFFu);
            else if (!v.table && high)
                for (const StoredValue& h : *high)
                    if (!h.table && h.size == 1)
                        words->push_back((h.value & 0xFFu) << 8 | (v.value & 0xFFu));
        }
    };
    auto highOf = [](const std::map<uint32_t, std::vector<StoredValue>>& map, uint32_t address) {
        const auto found = map.find(address);
        return found == map.end() ? nullptr : &found->second;
    };
    uint32_t first = at, last = indexed ? at + 0xFF : at;
    if (changed != ALL) {
        // A word that starts at the changed byte or the one before.
        const uint32_t c = CanonicalRam(changed);
        // With an indexed base of $7E1000 and a change at $7E1005, this leaves $7E1004-$7E1005, of
        // which the even-distance test below keeps $7E1004.
        first = std::max(first, c - 1);
        last = std::min(last, c);
    }
    for (auto it = m_direct.lower_bound(first); it != m_direct.end() && it->first <= last; ++it)
        if (!indexed || ((it->first - at) & 1) == 0)
            fromWords(it->second, highOf(m_direct, it->first + 1));
    // The subtraction is unsigned, so a change below the base wraps to a large number and fails
    // the test too.
    if (indexed && (changed == ALL || CanonicalRam(changed) - at < 2))
        if (const auto* values = highOf(m_indexed, at))
            fromWords(*values, highOf(m_indexed, at + 1));
    // The results were appended, so this sorts whatever the caller's vectors already held along
    // with them.
    std::sort(words->begin(), words->end());
    words->erase(std::unique(words->begin(), words->end()), words->end());
    std::sort(tables->begin(), tables->end());
    tables->erase(std::unique(tables->begin(), tables->end()), tables->end());
}

void RamImage::Bytes(uint32_t bus, std::vector<uint8_t>* bytes) const {
    if (const auto* values = At(bus))
        for (const StoredValue& v : *values)
            if (!v.table)
                bytes->push_back(uint8_t(v.value));
    const uint32_t at = CanonicalRam(bus);
    // A word stored one address below has its high byte here: $8123 stored at $7E0010 gives $81 at
    // $7E0011.
    if (const auto* below = At(at - 1))
        for (const StoredValue& v : *below)
            if (!v.table && v.size == 2)
                bytes->push_back(uint8_t(v.value >> 8));
    std::sort(bytes->begin(), bytes->end());
    bytes->erase(std::unique(bytes->begin(), bytes->end()), bytes->end());
}

bool RamImage::CopiedFrom(uint32_t bus, uint32_t* source) const {
    const uint32_t at = CanonicalRam(bus);
    // The first recorded block that covers the address wins. An offset that would carry the source
    // past the end of its bank does not match: from $08FFF0, byte $0F is found but byte $10 is
    // not.
    for (const Block& b : m_copies)
        if (at >= b.destination && at - b.destination < b.length &&
            ((b.source & 0xFFFFu) + (at - b.destination)) <= 0xFFFFu) {
            *source = b.source + (at - b.destination);
            return true;
        }
    return false;
}

} // namespace trace
