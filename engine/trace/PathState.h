// The state a path of the trace carries: the register widths (known, and
// whether still the routine's entry widths), the emulation and carry bits,
// what PHP pushed, the routine it runs in and what it did with that
// routine's return address; and the facts of one instruction on it.
#pragma once

#include "Decoder.h"

#include <cstdint>

namespace trace {

constexpr uint32_t NO_OFFSET = 0xFFFFFFFFu;
constexpr int PHP_DEPTH = 8;

// A width as a path knows it: 1 = 8 bits, 0 = 16 bits, -1 unknown, and
// whether it is still the one the current routine was entered with.
struct Flag {
    int8_t value = -1;
    bool fromEntry = false;
    bool assumed = false; // the value is one the trace assumed, not one it knows
};

struct PathState {
    uint32_t pc = 0; // bus address
    Flag m, x;
    int8_t e = 0;                 // 1 emulation, 0 native, -1 unknown
    int8_t carry = -1;            // for XCE
    bool carrySet = false;        // the carry was set or cleared a few plain instructions ago
    uint8_t depth = 0;            // entries on `stack`
    int16_t balance = 0;          // pushes minus pulls since the routine's entry
    uint32_t routine = NO_OFFSET; // offset of the routine's entry, if the path is in one
    bool guess = false;           // rests on a guess: reached from no known path
    bool sa1 = false;             // the SA-1 CPU runs it (from the vectors its main CPU set)
    bool eFromEntry = false;      // the emulation bit is still the one the routine was entered with
    // A return address the routine pulled into a register (0 A, 1 X, 2 Y),
    // by how much it stepped it, and whether it pushed it back.
    int8_t returnIn = -1;
    bool returnPushed = false;
    int16_t returnStep = 0;
    // The instruction start whose widths the user gave (a width override,
    // the start of a code mark) while the path still runs with them: a path
    // that runs into what is not code from there stops and says so.
    uint32_t fact = NO_OFFSET;
    // The data bank, where the path set it from a known value (-1: not
    // known), and the known bytes on top of the stack that a PLB may pull
    // into it (top first, -1: not known).
    int16_t dataBank = -1;
    int16_t pushed[2] = {-1, -1};
    // The data bank is still the one the routine was entered with (known
    // or not), and which of the pushed bytes a PHB pushed while it was.
    bool bankFromEntry = false;
    bool pushedEntry[2] = {false, false};
    struct {
        Flag m, x;
    } stack[PHP_DEPTH]; // what PHP pushed, as far as the widths go
};

// One of the 27 combinations of M, X and E, each known or not: the bit
// of a path's state among those an instruction start was reached with.
uint32_t StateBit(const PathState& s);

// A path entering the routine at `routine`: its widths are those it was
// entered with, its stack its own.
void EnterRoutine(PathState* s, uint32_t routine);

// What the instruction does to the widths, the emulation and carry bits and
// the PHP stack of the path.
void ApplyFlagEffect(const DecodedInstruction& insn, PathState* s);

// What the instruction does to the data bank and the bytes PLB would
// pull: PHK, PHB, PEA and PHA (of `a`, the constant A holds, or -1) push
// known bytes, PLB pulls one into the bank (the entry bank again where a
// PHB pushed it while it was), MVN and MVP leave their
// destination bank there; anything else that moves the stack forgets what
// it held, and a call or return what the path knew of the bank's pushes.
void TrackDataBank(const DecodedInstruction& insn, int32_t a, PathState* s);

// A path that no longer knows its data bank, nor that it is its routine's
// entry bank.
void ForgetDataBank(PathState* s);

// A routine that pulls its return address into a register (PLA, PLX or
// PLY of 16 bits, nothing pushed since its entry), steps it by
// increments or CLC and ADC #, and pushes it back before its RTS,
// returns behind as many bytes of inline arguments (none, balanced).
// Anything else it does with that address (another pull, a change of
// the register, a call, pushing something else) means it returns where
// the trace cannot tell: then it gives false.
bool TrackReturnAddress(const DecodedInstruction& insn, PathState* s);

// The zero and negative flags as the instruction before left them, where
// it loaded a register with a constant; -1 where not known.
struct KnownFlags {
    int8_t zero = -1;
    int8_t negative = -1;
};
KnownFlags KnownAfter(const DecodedInstruction& insn);

// 1 where the branch `op` is always taken with these flags, 0 where
// never, -1 where it depends on what is not known. A conditional
// branch's bits 7 and 6 name the flag it tests (N, V, C, Z), bit 5 the
// value that takes it.
int BranchTaken(uint8_t op, const KnownFlags& k, const PathState& s);

} // namespace trace
