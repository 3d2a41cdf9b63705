// The linear walk: decodes a resolved range instruction by instruction,
// follows M and X as a run does, and hands every instruction and every
// separator to a sink. The listing in the window, zova-dis's output and the
// ca65 source are all sinks of this one walk.
#pragma once

#include "Decoder.h"
#include "Range.h"

#include <cstdint>

// A sink is any class with these members; the walk is a template over it,
// so each call is a direct one that the compiler can inline:
//
//   // One decoded instruction, in the order of the image. False ends the
//   // walk at once: the instruction's effects on the flags are not applied.
//   bool Instruction(const DecodedInstruction& insn);
//   // After an instruction that ends straight-line code (JMP, JML, RTS,
//   // RTL, JMP (a), JMP (a,X)): the separator. Sets the flags the walk goes
//   // on with (the default flags, which the sink may read anew).
//   void Separator(const DecodedInstruction& insn, int* m, int* x);
//   // After an instruction behind which the walk goes on: 0 to 99.
//   void Progress(int position);
//   // Checked after every instruction behind which the walk would go on.
//   bool Stopped();
//
// The first instruction is always decoded before any end test. The walk
// ends when the range is used up, at the image's end (an instruction cut by
// it is the last one), when the sink stops it, or when no byte stands at the
// start. Gives the offset just behind the last byte read.
template <class Sink>
uint64_t WalkLinear(const DecoderTables& tables, const RomBytes& rom, const ResolvedRange& range,
                    int m, int x, Sink& sink) {
    FlagTracker flags;
    flags.Reset(m, x);
    const uint64_t imageEnd = rom.End();
    const uint32_t start = uint32_t(range.First());
    const uint32_t endValue = uint32_t(range.end);
    const double scale = range.scale;
    uint32_t byteCount = 0;
    uint32_t opcodeCount = 0;
    uint64_t position = range.First();
    DecodedInstruction insn;
    while (Decode(tables, rom, position, flags.M(), flags.X(), &insn)) {
        if (!sink.Instruction(insn))
            break;
        position = insn.offset + uint64_t(insn.available);
        if (flags.Apply(insn.bytes[0], insn.bytes[1])) {
            int defaultM = flags.M();
            int defaultX = flags.X();
            sink.Separator(insn, &defaultM, &defaultX);
            flags.SetFlags(defaultM, defaultX);
        }
        byteCount += uint32_t(insn.length);
        opcodeCount += 1;

        // All comparisons unsigned 32-bit, as the range was typed.
        const uint32_t lastRead = uint32_t(position) - 1;
        bool goOn;
        double progress;
        switch (range.mode) {
        case RANGE_END_OFFSET:
            goOn = lastRead < endValue;
            progress = double(lastRead - start) * scale;
            break;
        case RANGE_BYTE_COUNT:
            goOn = byteCount < endValue;
            progress = double(byteCount) * scale;
            break;
        default:
            goOn = opcodeCount < endValue;
            progress = double(opcodeCount) * scale;
            break;
        }
        if (!goOn || insn.IsCut() || position >= imageEnd)
            break;
        sink.Progress(int(progress));
        if (sink.Stopped())
            break;
    }
    return position;
}
