/*
 * A table of 256 entries, built at compile time, answers what an opcode does to control flow and
 * to the status bits behind operand widths. A caller looks up the entry with FlowOf, then hands
 * its target kind to TargetAddress with the instruction's address, length and operand. No state
 * changes at run time, so calls may come in any order.
 */
#include "Flow.h"

#include <array>

namespace {

constexpr std::array<OpcodeFlow, 256> BuildFlows() {
    std::array<OpcodeFlow, 256> flows{};
    // Every opcode starts as plain fall-through, so one without an assignment below counts as
    // having no target and no flag effect.
    for (auto& f : flows)
        f = {FLOW_NEXT, TARGET_NONE, EFFECT_NONE};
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
    // The flow stays FLOW_NEXT although a target is given: the address is data for the stack, so
    // test the flow kind before following a target.
    flows[0x62] = {FLOW_NEXT, TARGET_RELATIVE16, EFFECT_NONE};            // PER: pushes an address
    // From here only the effect is set; flow and target keep the defaults from the loop.
    flows[0xC2].effect = EFFECT_REP;
    flows[0xE2].effect = EFFECT_SEP;
    flows[0x08].effect = EFFECT_PHP;
    flows[0x28].effect = EFFECT_PLP;
    flows[0xFB].effect = EFFECT_XCE;
    flows[0x18].effect = EFFECT_CLC;
    flows[0x38].effect = EFFECT_SEC;
    return flows;
}

constexpr std::array<OpcodeFlow, 256> FLOWS = BuildFlows();

} // namespace

const OpcodeFlow& FlowOf(uint8_t opcode) {
    return FLOWS[opcode];
}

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
