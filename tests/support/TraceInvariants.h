// What every trace result must hold, whatever the image: one kind per byte,
// no instruction overlapping another, operand bytes right behind their
// opcode, every instruction decoding to its recorded length under its
// recorded widths, and counts that add up.
#pragma once

#include "Decoder.h"
#include "Trace.h"

#include <string>

// The checks walk every image byte; in a fuzz build they carry no coverage
// instrumentation of their own (which would cost more than the trace and
// guide the fuzzer by nothing but the result's shape).
#if defined(__clang__)
#define ZOVA_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define ZOVA_NO_COVERAGE
#endif

// Empty when `trace` of `rom` holds; else what does not.
ZOVA_NO_COVERAGE inline std::string
TraceInvariantFault(const DecoderTables& tables, const RomBytes& rom, const TraceResult& trace) {
    const uint64_t size = rom.End();
    if (trace.bytes.size() != size)
        return "one byte kind per image byte expected";
    uint32_t instructions = 0, codeBytes = 0;
    for (uint64_t at = 0; at < size;) {
        const uint8_t kind = trace.Kind(uint32_t(at));
        if (kind == TRACE_OPERAND || kind == 3)
            return "an operand byte without its opcode at " + std::to_string(at);
        if (kind == TRACE_DATA) {
            if (trace.bytes[at] != TRACE_DATA)
                return "flags on a data byte at " + std::to_string(at);
            ++at;
            continue;
        }
        DecodedInstruction insn;
        if (!Decode(tables, rom, at, trace.M(uint32_t(at)), trace.X(uint32_t(at)), &insn))
            return "no instruction decodes at " + std::to_string(at);
        if (insn.IsCut() || at + uint64_t(insn.read) > size)
            return "an instruction cut by the image's end at " + std::to_string(at);
        for (int i = 1; i < insn.read; ++i)
            if (trace.bytes[at + uint64_t(i)] != TRACE_OPERAND)
                return "operand byte " + std::to_string(i) + " of the instruction at " +
                       std::to_string(at) + " is not marked as one";
        if (at + uint64_t(insn.read) < size &&
            trace.Kind(uint32_t(at + uint64_t(insn.read))) == TRACE_OPERAND)
            return "the instruction at " + std::to_string(at) + " is longer than it decodes";
        ++instructions;
        codeBytes += uint32_t(insn.read);
        at += uint64_t(insn.read);
    }
    if (trace.instructions != instructions || trace.codeBytes != codeBytes ||
        trace.dataBytes != size - codeBytes)
        return "counts do not match the bytes";
    for (size_t i = 1; i < trace.targetAliases.size(); ++i)
        if (trace.targetAliases[i - 1].first >= trace.targetAliases[i].first)
            return "aliases not sorted by offset, or one offset twice";
    for (const auto& [offset, bus] : trace.targetAliases)
        if (offset >= size || trace.Kind(offset) != TRACE_OPCODE)
            return "an alias for a byte that is no instruction start";
    for (size_t i = 1; i < trace.tables.size(); ++i)
        if (trace.tables[i - 1].offset >= trace.tables[i].offset)
            return "tables not sorted by offset, or one table twice";
    for (size_t i = 1; i < trace.refs.size(); ++i) {
        const TraceRef& a = trace.refs[i - 1];
        const TraceRef& b = trace.refs[i];
        if (a.to > b.to || (a.to == b.to && a.from > b.from))
            return "references not sorted by target and source";
    }
    for (const TraceRef& ref : trace.refs) {
        if (ref.from >= size || (ref.to != 0xFFFFFFFFu && ref.to >= size))
            return "a reference outside the image";
        if (trace.Kind(ref.from) != (ref.kind == TraceRef::TABLE_ENTRY ? TRACE_DATA : TRACE_OPCODE))
            return "a reference from " + std::to_string(ref.from) +
                   " that is not an instruction start (or a table entry that is code)";
    }
    if (!trace.extra.empty() && trace.extra.size() != size)
        return "extra bits not one per image byte";
    for (uint64_t at = 0; at < trace.extra.size(); ++at)
        if (trace.Guessed(uint32_t(at)) && trace.Kind(uint32_t(at)) == TRACE_DATA)
            return "a data byte marked as guessed code at " + std::to_string(at);
    return {};
}
