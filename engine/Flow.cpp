#include "Flow.h"

#include <array>
#include <cstddef>

namespace {

// The accumulator instructions of the eight groups ORA AND EOR ADC STA LDA
// CMP SBC (the group is bits 5-7) in all their modes: the opcodes whose
// low two bits are 1, or 3 but for the 0x0B column, and the (dp) column.
constexpr bool Alu(int op) {
    return (op & 0x03) == 1 || ((op & 0x03) == 3 && (op & 0x0F) != 0x0B) || (op & 0x1F) == 0x12;
}

constexpr std::array<OpcodeFlow, 256> BuildFlows() {
    std::array<OpcodeFlow, 256> flows{};
    for (auto& f : flows)
        f = {FLOW_NEXT, TARGET_NONE, EFFECT_NONE, STACK_NONE, DATA_NONE, REG_NONE, false, false};
    // Conditional branches: BPL BMI BVC BVS BCC BCS BNE BEQ.
    for (uint8_t op : {uint8_t(0x10), uint8_t(0x30), uint8_t(0x50), uint8_t(0x70), uint8_t(0x90),
                       uint8_t(0xB0), uint8_t(0xD0), uint8_t(0xF0)})
        flows[op] = {FLOW_BRANCH, TARGET_RELATIVE8, EFFECT_NONE};
    flows[0x80] = {FLOW_JUMP, TARGET_RELATIVE8, EFFECT_NONE};             // BRA
    flows[0x82] = {FLOW_JUMP, TARGET_RELATIVE16, EFFECT_NONE};            // BRL
    flows[0x4C] = {FLOW_JUMP, TARGET_ABSOLUTE, EFFECT_NONE};              // JMP abs
    flows[0x5C] = {FLOW_JUMP, TARGET_LONG, EFFECT_NONE};                  // JML long
    flows[0x6C] = {FLOW_JUMP_INDIRECT, TARGET_POINTER, EFFECT_NONE};      // JMP (abs)
    flows[0xDC] = {FLOW_JUMP_INDIRECT, TARGET_POINTER_LONG, EFFECT_NONE}; // JML [abs]
    flows[0x7C] = {FLOW_JUMP_TABLE, TARGET_TABLE, EFFECT_NONE};           // JMP (abs,X)
    flows[0x20] = {FLOW_CALL, TARGET_ABSOLUTE, EFFECT_NONE};              // JSR abs
    flows[0x22] = {FLOW_CALL, TARGET_LONG, EFFECT_NONE};                  // JSL long
    flows[0xFC] = {FLOW_CALL_TABLE, TARGET_TABLE, EFFECT_NONE};           // JSR (abs,X)
    flows[0x60] = {FLOW_RETURN, TARGET_NONE, EFFECT_NONE};                // RTS
    flows[0x6B] = {FLOW_RETURN, TARGET_NONE, EFFECT_NONE};                // RTL
    flows[0x40] = {FLOW_RETURN, TARGET_NONE, EFFECT_NONE};                // RTI
    flows[0xDB] = {FLOW_STOP, TARGET_NONE, EFFECT_NONE};                  // STP
    flows[0x00] = {FLOW_INTERRUPT, TARGET_NONE, EFFECT_NONE};             // BRK
    flows[0x02] = {FLOW_INTERRUPT, TARGET_NONE, EFFECT_NONE};             // COP
    flows[0x62] = {FLOW_NEXT, TARGET_RELATIVE16, EFFECT_NONE};            // PER: pushes an address
    flows[0xC2].effect = EFFECT_REP;
    flows[0xE2].effect = EFFECT_SEP;
    flows[0x08].effect = EFFECT_PHP;
    flows[0x28].effect = EFFECT_PLP;
    flows[0xFB].effect = EFFECT_XCE;
    flows[0x18].effect = EFFECT_CLC;
    flows[0x38].effect = EFFECT_SEC;
    for (const int op : {0x48, 0xDA, 0x5A, 0x08, 0x8B, 0x0B, 0x4B, 0xF4, 0xD4, 0x62})
        flows[std::size_t(op)].stack = STACK_PUSH;
    for (const int op : {0x68, 0xFA, 0x7A, 0x28, 0xAB, 0x2B})
        flows[std::size_t(op)].stack = STACK_PULL;
    // Absolute operands (abs, abs,X, abs,Y) of the instructions that read or
    // write data; JMP and JSR name code and stand above.
    for (const int op :
         {0x0C, 0x0D, 0x0E, 0x1C, 0x2C, 0x2D, 0x2E, 0x4D, 0x4E, 0x6D, 0x6E, 0x8C, 0x8D,
          0x8E, 0x9C, 0xAC, 0xAD, 0xAE, 0xCC, 0xCD, 0xCE, 0xEC, 0xED, 0xEE, 0x1D, 0x1E,
          0x3C, 0x3D, 0x3E, 0x5D, 0x5E, 0x7D, 0x7E, 0x9D, 0x9E, 0xBC, 0xBD, 0xDD, 0xDE,
          0xFD, 0xFE, 0x19, 0x39, 0x59, 0x79, 0x99, 0xB9, 0xBE, 0xD9, 0xF9})
        flows[std::size_t(op)].data = DATA_ABSOLUTE;
    for (const int op : {0x0F, 0x2F, 0x4F, 0x6F, 0x8F, 0xAF, 0xCF, 0xEF, 0x1F, 0x3F, 0x5F, 0x7F,
                         0x9F, 0xBF, 0xDF, 0xFF})
        flows[std::size_t(op)].data = DATA_LONG;
    flows[0x44].data = flows[0x54].data = DATA_BLOCK;
    // Stores and read-modify-write instructions write their operand.
    for (const int op : {0x8C, 0x8D, 0x8E, 0x9C, 0x9D, 0x9E, 0x99, 0x8F, 0x9F, 0x0C, 0x1C, 0x0E,
                         0x1E, 0x2E, 0x3E, 0x4E, 0x5E, 0x6E, 0x7E, 0xCE, 0xDE, 0xEE, 0xFE})
        flows[std::size_t(op)].writes = true;
    // Loads and stores of A, X and Y with an immediate, direct page,
    // absolute or long operand (unindexed, or indexed by the other register).
    for (const int op : {0xA9, 0xA5, 0xAD, 0xAF, 0xBD, 0xB9, 0xBF, 0xB5})
        flows[std::size_t(op)].reg = REG_LOAD_A;
    for (const int op : {0xA2, 0xA6, 0xAE, 0xBE, 0xB6})
        flows[std::size_t(op)].reg = REG_LOAD_X;
    for (const int op : {0xA0, 0xA4, 0xAC, 0xBC, 0xB4})
        flows[std::size_t(op)].reg = REG_LOAD_Y;
    for (const int op : {0x85, 0x8D, 0x8F, 0x95, 0x9D, 0x99, 0x9F})
        flows[std::size_t(op)].reg = REG_STORE_A;
    for (const int op : {0x86, 0x8E, 0x96})
        flows[std::size_t(op)].reg = REG_STORE_X;
    for (const int op : {0x84, 0x8C, 0x94})
        flows[std::size_t(op)].reg = REG_STORE_Y;
    for (const int op : {0x64, 0x9C, 0x74, 0x9E})
        flows[std::size_t(op)].reg = REG_STORE_ZERO;
    // The carry: ADC, SBC and the compares in all their modes, the shifts
    // and rotates, and whatever sets the status or the emulation bit.
    for (int op = 0; op < 256; ++op) {
        const int group = op >> 5;
        if (Alu(op) && (group == 3 || group == 6 || group == 7))
            flows[std::size_t(op)].changesCarry = true;
    }
    for (const int op : {0xE0, 0xE4, 0xEC, 0xC0, 0xC4, 0xCC, 0x06, 0x0A, 0x0E, 0x16, 0x1E,
                         0x46, 0x4A, 0x4E, 0x56, 0x5E, 0x26, 0x2A, 0x2E, 0x36, 0x3E, 0x66,
                         0x6A, 0x6E, 0x76, 0x7E, 0x18, 0x38, 0x28, 0xC2, 0xE2, 0xFB, 0x40})
        flows[std::size_t(op)].changesCarry = true;
    for (const int op : {0x78, 0x58, 0xEA, 0xD8, 0xF8, 0x4B, 0x8B, 0x0B, 0x48, 0xDA, 0x5A, 0x9C,
                         0x8D, 0x8F, 0x85, 0x64})
        flows[std::size_t(op)].plain = true;
    for (const int op :
         {0x18, 0x38, 0x58, 0x78, 0xD8, 0xF8, 0xB8, 0xEA, 0x08, 0x28, 0x48, 0xDA, 0x5A, 0x8B, 0x0B,
          0x4B, 0xF4, 0xD4, 0x62, 0xCB, 0xC2, 0xE2, 0x81, 0x83, 0x85, 0x87, 0x8D, 0x8F, 0x91, 0x92,
          0x93, 0x95, 0x97, 0x99, 0x9D, 0x9F, 0x86, 0x8E, 0x96, 0x84, 0x8C, 0x94, 0x64, 0x74, 0x9C,
          0x9E, 0xC1, 0xC3, 0xC5, 0xC7, 0xC9, 0xCD, 0xCF, 0xD1, 0xD2, 0xD3, 0xD5, 0xD7, 0xD9, 0xDD,
          0xDF, 0xE0, 0xE4, 0xEC, 0xC0, 0xC4, 0xCC, 0x24, 0x2C, 0x34, 0x3C, 0x89})
        flows[std::size_t(op)].keepsRegisters = true;
    for (auto& f : flows)
        if (f.flow == FLOW_BRANCH)
            f.keepsRegisters = true;
    // The registers each instruction changes: ORA, AND, EOR, ADC, LDA and
    // SBC in all their modes, the accumulator's shifts, increments and
    // transfers, the pulls, and MVN and MVP (which change all three).
    for (int op = 0; op < 256; ++op) {
        const int group = op >> 5;
        if (Alu(op) && group != 4 && group != 6)
            flows[std::size_t(op)].changes = REG_BIT_A;
    }
    for (const int op : {0x0A, 0x4A, 0x2A, 0x6A, 0x1A, 0x3A, 0x8A, 0x98, 0x7B, 0x3B, 0xEB, 0x68})
        flows[std::size_t(op)].changes = REG_BIT_A;
    for (const int op : {0xA2, 0xA6, 0xAE, 0xB6, 0xBE, 0xAA, 0xBA, 0xBB, 0xE8, 0xCA, 0xFA})
        flows[std::size_t(op)].changes = REG_BIT_X;
    for (const int op : {0xA0, 0xA4, 0xAC, 0xB4, 0xBC, 0xA8, 0x9B, 0xC8, 0x88, 0x7A})
        flows[std::size_t(op)].changes = REG_BIT_Y;
    flows[0x44].changes = flows[0x54].changes = REG_BIT_A | REG_BIT_X | REG_BIT_Y;
    return flows;
}

} // namespace

constexpr std::array<OpcodeFlow, 256> OPCODE_FLOWS = BuildFlows();

uint32_t TargetAddress(TargetKind kind, uint32_t pc, int length, uint32_t operand) {
    const uint32_t bank = pc & 0xFF0000u;
    const uint32_t next = NextPc(pc, length);
    switch (kind) {
    case TARGET_RELATIVE8:
        // The casts sign-extend the displacement, and the mask keeps the sum inside the bank. With
        // pc 0x01FFFE, length 2 and operand 0xFE, next is 0x010000 and the result 0x01FFFE, not
        // 0x00FFFE.
        return bank | ((next + uint32_t(int32_t(int8_t(uint8_t(operand))))) & 0xFFFFu);
    case TARGET_RELATIVE16:
        return bank | ((next + uint32_t(int32_t(int16_t(uint16_t(operand))))) & 0xFFFFu);
    case TARGET_ABSOLUTE:
    case TARGET_TABLE:
        return bank | (operand & 0xFFFFu);
    case TARGET_LONG:
        return operand & 0xFFFFFFu;
    case TARGET_POINTER:
    case TARGET_POINTER_LONG:
        // No bank is added because these pointers lie in bank 0, whichever bank the instruction
        // runs in.
        return operand & 0xFFFFu;
    case TARGET_NONE:
        break;
    }
    return 0xFFFFFFFFu;
}
