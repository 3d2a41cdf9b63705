// Scores a trace against what the assembler says the bytes are (Ca65Debug.h):
// of the real instructions, how many it found at the right offset with the
// right length; of what it calls code, how much really is; and how many
// immediates of width-governed instructions it read at the right width.
// Also the tracer's fixtures: ca65 programs assembled in the build.
#pragma once

#include "Ca65Debug.h"
#include "Trace.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct TraceScore {
    size_t realInstructions = 0; // in the debug information
    size_t found = 0;            // of those, traced at the same offset with the same length
    size_t tracedInstructions = 0;
    size_t tracedRight = 0;      // traced instructions that are real ones, offset and length
    size_t tracedBytes = 0;      // bytes of traced instructions
    size_t tracedBytesRight = 0; // of those, bytes of real instructions
    size_t immediates = 0;       // real width-governed immediates the trace has as opcodes
    size_t immediatesRight = 0;  // of those, at the right length

    double Coverage() const { return Ratio(found, realInstructions); }
    double Precision() const { return Ratio(tracedRight, tracedInstructions); }
    double BytePrecision() const { return Ratio(tracedBytesRight, tracedBytes); }
    double WidthAccuracy() const { return Ratio(immediatesRight, immediates); }
    std::string Text() const {
        char text[320];
        std::snprintf(text, sizeof text,
                      "coverage %.2f %% (%zu of %zu instructions), precision %.2f %% (%zu of %zu; "
                      "bytes %.2f %%), widths %.2f %% (%zu of %zu immediates)",
                      100 * Coverage(), found, realInstructions, 100 * Precision(), tracedRight,
                      tracedInstructions, 100 * BytePrecision(), 100 * WidthAccuracy(),
                      immediatesRight, immediates);
        return text;
    }

private:
    static double Ratio(size_t a, size_t b) { return b ? double(a) / double(b) : 1.0; }
};

// The length of the traced instruction at `offset`, or 0 where none starts.
inline int TracedLength(const TraceResult& trace, size_t offset) {
    if (offset >= trace.bytes.size() || trace.Kind(uint32_t(offset)) != TRACE_OPCODE)
        return 0;
    int length = 1;
    while (offset + size_t(length) < trace.bytes.size() &&
           trace.Kind(uint32_t(offset + size_t(length))) == TRACE_OPERAND)
        ++length;
    return length;
}

// True for the opcodes whose immediate is as wide as the accumulator (M) or
// the index registers (X).
inline bool IsWidthGovernedImmediate(uint8_t opcode) {
    switch (opcode) {
    case 0x09:
    case 0x29:
    case 0x49:
    case 0x69:
    case 0x89:
    case 0xA9:
    case 0xC9:
    case 0xE9:
    case 0xA0:
    case 0xA2:
    case 0xC0:
    case 0xE0:
        return true;
    default:
        return false;
    }
}

// `image` holds the ROM's bytes behind any copier header, as the trace saw them.
inline TraceScore ScoreTrace(const ca65dbg::DebugInfo& info, const TraceResult& trace,
                             const std::vector<uint8_t>& image) {
    TraceScore score;
    std::vector<uint8_t> realLength(trace.bytes.size(), 0); // at each real opcode
    for (const ca65dbg::Instruction& insn : info.Instructions()) {
        ++score.realInstructions;
        if (insn.offset < realLength.size())
            realLength[insn.offset] = insn.length;
        const int length = TracedLength(trace, insn.offset);
        if (length == insn.length)
            ++score.found;
        if (length > 0 && insn.offset < image.size() &&
            IsWidthGovernedImmediate(image[insn.offset])) {
            ++score.immediates;
            if (length == insn.length)
                ++score.immediatesRight;
        }
    }
    const auto& real = info.Bytes();
    for (size_t at = 0; at < trace.bytes.size(); ++at) {
        const uint8_t kind = trace.Kind(uint32_t(at));
        if (kind == TRACE_DATA)
            continue;
        ++score.tracedBytes;
        const uint8_t expected =
            kind == TRACE_OPCODE ? ca65dbg::BYTE_OPCODE : ca65dbg::BYTE_OPERAND;
        if (at < real.size() && real[at] == expected)
            ++score.tracedBytesRight;
        if (kind == TRACE_OPCODE) {
            ++score.tracedInstructions;
            if (realLength[at] != 0 && realLength[at] == TracedLength(trace, at))
                ++score.tracedRight;
        }
    }
    return score;
}

// A ROM of the tracer's fixtures, as the build assembles it from
// tests/fixtures/trace into ZOVA_TRACE_FIXTURE_DIR.
struct TraceFixture {
    const char* name;
    const char* file; // in the fixture folder, with its debug file NAME.dbg beside it
    RomMap map;
    uint32_t copierHeader;
};

inline constexpr TraceFixture TRACE_FIXTURES[] = {
    {"lorom", "lorom.sfc", ROM_MAP_LOROM, 0},       {"hirom", "hirom.sfc", ROM_MAP_HIROM, 0},
    {"fastrom", "fastrom.smc", ROM_MAP_LOROM, 512}, {"stress", "stress.sfc", ROM_MAP_HIROM, 0},
    {"machine", "machine.sfc", ROM_MAP_LOROM, 0},   {"objects", "objects.sfc", ROM_MAP_LOROM, 0},
    {"homebrew", "homebrew.sfc", ROM_MAP_HIROM, 0}, {"game", "game.sfc", ROM_MAP_LOROM, 0},
    {"cputest", "cputest.sfc", ROM_MAP_LOROM, 0},
};

// A fixture read: the whole file, the image behind its copier header, and
// its debug information.
struct LoadedFixture {
    std::vector<uint8_t> file;
    std::vector<uint8_t> image;
    ca65dbg::DebugInfo info;
    std::string error; // why Load failed
    RomBytes Rom() const { return {file.data(), file.size(), int64_t(file.size() - image.size())}; }
};

inline bool LoadTraceFixture(const std::string& dir, const TraceFixture& fixture,
                             LoadedFixture* out) {
    const std::string path = dir + "/" + fixture.file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out->error = "cannot read " + path;
        return false;
    }
    out->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (out->file.size() < fixture.copierHeader) {
        out->error = path + " is shorter than its copier header";
        return false;
    }
    out->image.assign(out->file.begin() + fixture.copierHeader, out->file.end());
    return out->info.Load(dir + "/" + fixture.name + ".dbg", out->file.size(), fixture.copierHeader,
                          &out->error);
}
