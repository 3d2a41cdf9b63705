// Listing lines written from a plan made once per opcode and flag pair:
// everything but the offset digits, the instruction's bytes and what its
// operand placeholders name is the same for every line of that opcode under
// those flags, so a run copies the plan's image and fills in the rest.
// The lines are those of WriteListingLine, for the four notations.
#pragma once

#include "Decoder.h"

#include <bit>
#include <cstdint>
#include <cstring>

struct LinePlan {
    enum Kind : uint8_t { PLAIN, RELATIVE8, RELATIVE16, BLOCK_MOVE, UNPLANNED };
    static constexpr int IMAGE = 64;
    static constexpr int SCRATCH = 60; // behind every line: unused holes write here

    uint8_t length;            // of the line
    uint8_t exportLength;      // of its export text: up to its first 0xA0, 0 when none
    uint8_t trimmedLength;     // of the export text without the blanks at its end
    Kind kind;                 // UNPLANNED: written by WriteListingLine instead
    uint8_t instructionLength; // 1 to 4 bytes, immediate-width rule applied
    uint8_t holeCount;
    uint8_t holeAt[3];   // line positions of the operand's placeholders
    uint8_t holeByte[3]; // the instruction byte each shows, within its length
};

namespace line_plan_detail {

// The two digits of WriteHex2 as the low 16 bits of a word, first digit
// lowest (the byte order of a little-endian load).
inline uint64_t HexPair(uint8_t value) {
    uint16_t pair;
    std::memcpy(&pair, HEX_PAIRS.text + 2 * value, 2);
    return pair;
}

} // namespace line_plan_detail

// Room a listing line needs, written from a plan or the long way.
constexpr int LISTING_LINE_ROOM =
    LISTING_LINE_BUFFER > LinePlan::IMAGE ? LISTING_LINE_BUFFER : LinePlan::IMAGE;

class LinePlans {
public:
    // Plans every opcode under the four flag pairs from loaded tables.
    void Build(const DecoderTables& tables);
    const LinePlan& Plan(int opcode, int m, int x) const { return m_plans[Index(opcode, m, x)]; }

    // Index of the plan of `opcode` under the flags, for WriteBytes.
    static int Index(int opcode, int m, int x) {
        return (((m & 1) << 1) | (x & 1)) << 8 | (opcode & 0xFF);
    }
    const LinePlan& PlanAt(int index) const { return m_plans[index]; }

    // The listing line of the instruction whose bytes stand at `b` (four of
    // them readable; only the plan's instruction length of them used), at
    // file offset `offset`, under the plan at `index`, which is not
    // UNPLANNED, in notation 0 to 3. `out` has room for LinePlan::IMAGE
    // bytes. Gives the length.
    [[gnu::always_inline]] int WriteBytes(const uint8_t* b, int index, uint32_t offset,
                                          unsigned notation, char* out) const {
        using namespace line_plan_detail;
        const LinePlan& plan = m_plans[index];
        std::memcpy(out, m_images[index], LinePlan::IMAGE);
        WriteLineOffset(out, offset, notation);
        WriteHex2(out + 9, b[0]);
        if constexpr (std::endian::native == std::endian::little) {
            // Positions 12 to 19 as one word: the byte columns where the
            // instruction has bytes, the plan's blanks elsewhere.
            static constexpr uint64_t COLUMN_MASKS[5] = {0, 0, 0xFFFF, 0xFFFF00FFFF,
                                                         0xFFFF00FFFF00FFFF};
            const uint64_t mask = COLUMN_MASKS[plan.instructionLength];
            uint64_t hex = HexPair(b[1]) | HexPair(b[2]) << 24 | HexPair(b[3]) << 48;
            uint64_t columns;
            std::memcpy(&columns, m_images[index] + 12, 8);
            columns = (columns & ~mask) | (hex & mask);
            std::memcpy(out + 12, &columns, 8);
        } else {
            for (int column = 1; column < plan.instructionLength; ++column)
                WriteHex2(out + 9 + 3 * column, b[column]);
        }
        switch (plan.kind) {
        case LinePlan::PLAIN:
            WriteHex2(out + plan.holeAt[0], b[plan.holeByte[0]]);
            WriteHex2(out + plan.holeAt[1], b[plan.holeByte[1]]);
            WriteHex2(out + plan.holeAt[2], b[plan.holeByte[2]]);
            break;
        case LinePlan::RELATIVE8:
        case LinePlan::RELATIVE16: {
            int32_t displacement = plan.kind == LinePlan::RELATIVE8
                                       ? int32_t(int8_t(b[1]))
                                       : int32_t(int16_t(uint16_t(b[1] | (b[2] << 8))));
            uint32_t target = offset + plan.instructionLength + uint32_t(displacement);
            for (int h = 0; h < plan.holeCount; ++h)
                WriteOffsetDigits(out + plan.holeAt[h], target, 4, notation);
            break;
        }
        case LinePlan::BLOCK_MOVE:
            for (int h = 0; h < plan.holeCount; ++h) {
                WriteHex2(out + plan.holeAt[h], b[2]);
                WriteHex2(out + plan.holeAt[h] + 4, b[1]);
            }
            break;
        case LinePlan::UNPLANNED:
            break;
        }
        return plan.length;
    }

    // The same for a decoded instruction that is not cut by the image's end.
    int Write(const DecodedInstruction& insn, unsigned notation, char* out) const {
        return WriteBytes(insn.bytes, Index(insn.bytes[0], insn.m, insn.x), uint32_t(insn.offset),
                          notation, out);
    }

    // The listing line of any decoded instruction in any notation: from its
    // plan where there is one, else the long way (WriteListingLine). `out`
    // has room for LISTING_LINE_ROOM bytes. Gives the length of what `part`
    // names: the whole line, its export text (what stands before its first
    // 0xA0, or nothing when it has none), or that without the blanks at its
    // end. For a planned line these are where the plan's filler starts,
    // which no byte or offset moves.
    enum class Part { Whole, Export, ExportTrimmed };
    [[gnu::always_inline]] int WriteLine(const DecoderTables& tables,
                                         const DecodedInstruction& insn, unsigned notation,
                                         char* out, Part part = Part::Whole) const {
        const int index =
            insn.info ? tables.IndexOf(insn.info) : Index(insn.bytes[0], insn.m, insn.x);
        if (notation <= OFFSET_LOROM && !insn.IsCut() && m_plans[index].kind != LinePlan::UNPLANNED)
            [[likely]] {
            const int length = WriteBytes(insn.image ? insn.image : insn.bytes, index,
                                          uint32_t(insn.offset), notation, out);
            return part == Part::Whole    ? length
                   : part == Part::Export ? m_plans[index].exportLength
                                          : m_plans[index].trimmedLength;
        }
        const int length = WriteListingLine(tables, insn, notation, out);
        return part == Part::Whole    ? length
               : part == Part::Export ? ExportLength(out, length)
                                      : TrimmedLength(out, ExportLength(out, length));
    }
    // The length of the `length` characters at `line` without the blanks at their end.
    static int TrimmedLength(const char* line, int length) {
        while (length > 0 && line[length - 1] == ' ')
            --length;
        return length;
    }
    // The length of the export text of the `length` characters at `line`.
    static int ExportLength(const char* line, int length) {
        const void* filler = std::memchr(line, 0xA0, size_t(length > 0 ? length : 0));
        return filler ? int(static_cast<const char*>(filler) - line) : 0;
    }

private:
    alignas(64) char m_images[1024][LinePlan::IMAGE];
    LinePlan m_plans[1024];
};
