// How each 65816 instruction moves the flow of control and the status bits
// that govern operand widths. The format tables say how an instruction is
// written; these facts about the processor say what it does, for the walks
// that follow code (the trace) rather than reading every byte in turn.
#pragma once

#include <array>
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

// What an instruction does to the stack, counted in pushes and pulls of
// registers or values (whatever their width).
enum StackEffect : uint8_t {
    STACK_NONE,
    STACK_PUSH, // PHA PHX PHY PHP PHB PHD PHK PEA PEI PER
    STACK_PULL, // PLA PLX PLY PLP PLB PLD
};

// The data an instruction's operand names, where it names a fixed address.
enum DataOperand : uint8_t {
    DATA_NONE,
    DATA_ABSOLUTE, // a 16-bit address in the data bank (abs, abs,X, abs,Y)
    DATA_LONG,     // a 24-bit address (long, long,X)
    DATA_BLOCK,    // MVN, MVP: a destination bank, then a source bank
};

// Which register an instruction loads or stores, for the walks that follow
// values through registers.
enum RegisterUse : uint8_t {
    REG_NONE,
    REG_LOAD_A,     // LDA
    REG_LOAD_X,     // LDX
    REG_LOAD_Y,     // LDY
    REG_STORE_A,    // STA
    REG_STORE_X,    // STX
    REG_STORE_Y,    // STY
    REG_STORE_ZERO, // STZ
};

struct OpcodeFlow {
    FlowKind flow;
    TargetKind target;
    FlagEffect effect;
    StackEffect stack = STACK_NONE;
    DataOperand data = DATA_NONE;
    RegisterUse reg = REG_NONE;
    bool writes = false;       // the data operand is written (stores, read-modify-write)
    bool changesCarry = false; // the carry after it is not the carry before
    // Touches no flag and no register the flow depends on: the instructions
    // that stand between a CLC or SEC and the XCE or branch that tests it in
    // setup code (SEI, CLI, NOP, CLD, SED, pushes of registers, stores).
    bool plain = false;
    // Leaves A, X and Y as they are (flag and stack operations, stores,
    // compares, branches): what a register holds lives on past it.
    bool keepsRegisters = false;
    uint8_t changes = 0; // REG_BIT_A, REG_BIT_X, REG_BIT_Y: the registers it changes
};

constexpr uint8_t REG_BIT_A = 0x01;
constexpr uint8_t REG_BIT_X = 0x02;
constexpr uint8_t REG_BIT_Y = 0x04;

// The flow, target and flag effect of every opcode.
extern const std::array<OpcodeFlow, 256> OPCODE_FLOWS;
inline const OpcodeFlow& FlowOf(uint8_t opcode) {
    return OPCODE_FLOWS[opcode];
}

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
