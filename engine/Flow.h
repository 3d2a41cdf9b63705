// How each 65816 instruction moves the flow of control and the status bits
// that govern operand widths. The format tables say how an instruction is
// written; these facts about the processor say what it does, for the walks
// that follow code (the trace) rather than reading every byte in turn.
#pragma once

#include <cstdint>

enum FlowKind : uint8_t {
    FLOW_NEXT,          // falls through to the next instruction
    FLOW_BRANCH,        // conditional: the target or the next instruction
    FLOW_JUMP,          // BRA, BRL, JMP abs, JML long: always to the target
    FLOW_JUMP_INDIRECT, // JMP (abs), JML [abs]: through a pointer in bank 0
    FLOW_JUMP_TABLE,    // JMP (abs,X): through a table of 16-bit pointers in the bank
    FLOW_CALL,          // JSR abs, JSL long: to the target, then on after it
    FLOW_CALL_TABLE,    // JSR (abs,X): through a table in the bank, then on after it
    FLOW_RETURN,        // RTS, RTL, RTI
    FLOW_STOP,          // STP: nothing follows
    FLOW_INTERRUPT,     // BRK, COP: a software interrupt (returns behind its signature byte)
};

// Where an instruction's target comes from, for the kinds that have one.
enum TargetKind : uint8_t {
    TARGET_NONE,
    TARGET_RELATIVE8,    // the bank of the instruction, next PC + signed 8-bit displacement
    TARGET_RELATIVE16,   // the same with a signed 16-bit displacement (BRL, PER)
    TARGET_ABSOLUTE,     // the bank of the instruction, the 16-bit operand
    TARGET_LONG,         // the 24-bit operand
    TARGET_POINTER,      // a 16-bit pointer read at bank 0, the 16-bit operand (JMP (abs))
    TARGET_POINTER_LONG, // a 24-bit pointer read at bank 0, the 16-bit operand (JML [abs])
    TARGET_TABLE,        // a 16-bit pointer read at the instruction's bank, operand + X
};

// What an instruction does to the status bits that set operand widths.
enum FlagEffect : uint8_t {
    EFFECT_NONE,
    EFFECT_REP, // clears the bits its operand names (M 0x20, X 0x10)
    EFFECT_SEP, // sets them
    EFFECT_PHP, // pushes the status byte
    EFFECT_PLP, // pulls it back
    EFFECT_XCE, // swaps carry and emulation: emulation mode forces M and X to 8 bits
    EFFECT_CLC, // clears carry (CLC; XCE enters native mode)
    EFFECT_SEC, // sets carry (SEC; XCE enters emulation mode)
};

struct OpcodeFlow {
    FlowKind flow;
    TargetKind target;
    FlagEffect effect;
};

// The flow, target and flag effect of every opcode.
const OpcodeFlow& FlowOf(uint8_t opcode);

// The status bits REP and SEP name.
constexpr uint8_t STATUS_M = 0x20;
constexpr uint8_t STATUS_X = 0x10;

// The bus address an instruction at bus address `pc` of `length` bytes
// names with its operand `operand` (the little-endian value of its operand
// bytes) for a target kind that is computed, not read from memory:
// relative, absolute or long. The program counter wraps inside its bank.
// For the pointer and table kinds it gives the address of the pointer
// (without X). 0xFFFFFFFF for TARGET_NONE.
uint32_t TargetAddress(TargetKind kind, uint32_t pc, int length, uint32_t operand);

// The bus address behind an instruction at `pc` of `length` bytes: the
// program counter wraps inside the bank, never into the next one.
inline uint32_t NextPc(uint32_t pc, int length) {
    return (pc & 0xFF0000u) | ((pc + uint32_t(length)) & 0xFFFFu);
}
