// Small hand-made images for the tracer's tests: bytes written at bus
// addresses of a map, traced with the invariants checked, and read back
// instruction by instruction.
#pragma once

#include "Decoder.h"
#include "MemoryMap.h"
#include "TableSet.h"
#include "Trace.h"
#include "TraceInvariants.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

inline const DecoderTables& Tables() {
    static DecoderTables* tables = [] {
        EXPECT_TRUE(LoadShippedTables());
        auto* t = new DecoderTables;
        t->Load();
        return t;
    }();
    return *tables;
}

// An image of `size` bytes under `map`, filled with `fill`, written at bus
// addresses; traced with its invariants checked.
class Program {
public:
    explicit Program(RomMap map = ROM_MAP_LOROM, size_t size = 0x10000, uint8_t fill = 0x00)
        : m_map(map), m_image(size, fill) {}

    uint32_t Offset(uint32_t bus) const {
        uint32_t offset = 0;
        EXPECT_TRUE(BusToRomOffset(m_map, bus, uint32_t(m_image.size()), &offset)) << bus;
        return offset;
    }
    void Put(uint32_t bus, std::initializer_list<int> bytes) {
        uint32_t at = Offset(bus);
        for (int b : bytes)
            m_image.at(at++) = uint8_t(b);
    }
    void Vector(TraceVector v, uint16_t address) {
        const uint32_t header = MemoryMapOf(m_map).HeaderAt();
        m_image.at(header + VECTOR_ADDRESS[v] - 0xFFC0u) = uint8_t(address);
        m_image.at(header + VECTOR_ADDRESS[v] - 0xFFC0u + 1) = uint8_t(address >> 8);
    }
    const TraceResult& Run(TraceOptions options = {}) {
        options.map = m_map;
        const RomBytes rom{m_image.data(), m_image.size(), 0};
        m_result = Trace(Tables(), rom, options);
        EXPECT_EQ(TraceInvariantFault(Tables(), rom, m_result), "");
        return m_result;
    }

    // Of the last run, at bus address `bus`:
    int Length(uint32_t bus) const {
        const uint32_t at = Offset(bus);
        if (m_result.Kind(at) != TRACE_OPCODE)
            return 0;
        int length = 1;
        while (at + uint32_t(length) < m_result.bytes.size() &&
               m_result.Kind(at + uint32_t(length)) == TRACE_OPERAND)
            ++length;
        return length;
    }
    const TraceResult& Result() const { return m_result; }
    uint8_t Flags(uint32_t bus) const { return m_result.bytes[Offset(bus)]; }
    bool IsData(uint32_t bus) const { return m_result.Kind(Offset(bus)) == TRACE_DATA; }
    std::vector<TraceProblem> Problems(TraceProblem::Kind kind) const {
        std::vector<TraceProblem> out;
        for (const TraceProblem& p : m_result.problems)
            if (p.kind == kind)
                out.push_back(p);
        return out;
    }

private:
    RomMap m_map;
    std::vector<uint8_t> m_image;
    TraceResult m_result;
};

struct Expect {
    uint32_t bus;
    int length; // 0: data
    int m, x;   // widths the instruction was read with (ignored for data)
};

inline void ExpectInstructions(const Program& p, std::initializer_list<Expect> expected) {
    for (const Expect& e : expected) {
        SCOPED_TRACE(testing::Message() << "at $" << std::hex << e.bus);
        EXPECT_EQ(p.Length(e.bus), e.length);
        if (e.length > 0) {
            EXPECT_EQ((p.Flags(e.bus) & TRACE_M8) != 0, e.m == 1);
            EXPECT_EQ((p.Flags(e.bus) & TRACE_X8) != 0, e.x == 1);
            EXPECT_EQ(p.Flags(e.bus) & TRACE_WIDTH_GUESS, 0);
        }
    }
}
