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
//   // Optional: given instead of Instruction for an instruction of 1 to 4
//   // bytes, all of them and the next ones up to four from its opcode in
//   // the image (insn.image is set, it is not cut); the same effect.
//   bool CommonInstruction(const DecodedInstruction& insn);
//   // After an instruction that ends straight-line code (JMP, JML, RTS,
//   // RTL, JMP (a), JMP (a,X)): the separator. Sets the flags the walk goes
//   // on with (the default flags, which the sink may read anew).
//   void Separator(const DecodedInstruction& insn, int* m, int* x);
//   // After an instruction behind which the walk goes on: 0 to 99.
//   void Progress(int position);
//   // Checked after every instruction behind which the walk would go on.
//   bool Stopped();
//
// True for a sink that takes common instructions apart.
template <class Sink>
concept TakesCommonInstructions = requires(Sink& sink, const DecodedInstruction& insn) {
    sink.CommonInstruction(insn);
};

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
    // Everything behind the decode of one instruction; false ends the walk.
    // For a sink with CommonInstruction made twice, behind the common decode
    // and behind the full one, so that behind the common one the compiler
    // knows the fields it has just set (the instruction is not cut). What
    // the walk itself needs of the instruction is read before the sink
    // writes anything, so that the next decode waits for no store of it.
    auto step = [&]<bool COMMON>() __attribute__((always_inline)) {
        const uint64_t next = insn.offset + uint64_t(insn.available);
        const uint8_t opcode = insn.bytes[0];
        const uint8_t operand = insn.bytes[1];
        const uint32_t length = uint32_t(insn.length);
        const bool cut = COMMON ? false : insn.IsCut();
        // The sink's kind is known here and COMMON is not yet: the call of
        // CommonInstruction stands only where the sink has it.
        if constexpr (TakesCommonInstructions<Sink>) {
            if (COMMON ? !sink.CommonInstruction(insn) : !sink.Instruction(insn))
                return false;
        } else if (!sink.Instruction(insn)) {
            return false;
        }
        position = next;
        if (flags.Apply(opcode, operand)) {
            int defaultM = flags.M();
            int defaultX = flags.X();
            sink.Separator(insn, &defaultM, &defaultX);
            flags.SetFlags(defaultM, defaultX);
        }
        byteCount += length;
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
        if (!goOn || cut || position >= imageEnd)
            return false;
        sink.Progress(int(progress));
        return !sink.Stopped();
    };
    for (;;) {
        if constexpr (TakesCommonInstructions<Sink>) {
            if (DecodeCommon(tables, rom, position, flags.M(), flags.X(), &insn)) [[likely]] {
                if (!step.template operator()<true>())
                    break;
                continue;
            }
        }
        if (!Decode(tables, rom, position, flags.M(), flags.X(), &insn) ||
            !step.template operator()<false>())
            break;
    }
    return position;
}
