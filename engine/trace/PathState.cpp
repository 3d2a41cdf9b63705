#include "trace/PathState.h"

#include "Flow.h"

#include <algorithm>

namespace trace {

// One of the 27 combinations of M, X and E, each known or not: the bit
// of a path's state among those an instruction start was reached with.
uint32_t StateBit(const PathState& s) {
    return 1u << ((s.m.value + 1) * 9 + (s.x.value + 1) * 3 + (s.e + 1));
}

void TrackDataBank(const DecodedInstruction& insn, int32_t a, PathState* s) {
    const uint8_t op = insn.bytes[0];
    auto push = [s](int32_t byte, bool entry) {
        s->pushed[1] = s->pushed[0];
        s->pushed[0] = int16_t(byte);
        s->pushedEntry[1] = s->pushedEntry[0];
        s->pushedEntry[0] = entry;
    };
    auto forgetPushed = [s] {
        s->pushed[0] = s->pushed[1] = -1;
        s->pushedEntry[0] = s->pushedEntry[1] = false;
    };
    switch (op) {
    case 0x4B: // phk
        push(int32_t(s->pc >> 16 & 0xFFu), false);
        return;
    case 0x8B: // phb
        push(s->dataBank, s->bankFromEntry);
        return;
    case 0xF4: // pea: the high byte first, the low one on top
        forgetPushed();
        s->pushed[1] = insn.bytes[2];
        s->pushed[0] = insn.bytes[1];
        return;
    case 0x48: // pha
        if (insn.m) {
            push(a >= 0 ? a & 0xFF : -1, false);
        } else {
            forgetPushed();
            s->pushed[1] = int16_t(a >= 0 ? a >> 8 & 0xFF : -1);
            s->pushed[0] = int16_t(a >= 0 ? a & 0xFF : -1);
        }
        return;
    case 0xAB: // plb
        s->dataBank = s->pushed[0];
        s->bankFromEntry = s->pushedEntry[0];
        s->pushed[0] = s->pushed[1];
        s->pushedEntry[0] = s->pushedEntry[1];
        s->pushed[1] = -1;
        s->pushedEntry[1] = false;
        return;
    case 0x44: // mvp
    case 0x54: // mvn
        s->dataBank = insn.bytes[1];
        s->bankFromEntry = false;
        return;
    case 0x1B: // tcs
    case 0x9A: // txs
    case 0x83: // sta d,s
        forgetPushed();
        return;
    default:
        break;
    }
    const OpcodeFlow& flow = FlowOf(op);
    if (flow.stack != STACK_NONE || flow.flow == FLOW_CALL || flow.flow == FLOW_CALL_TABLE ||
        flow.flow == FLOW_RETURN || flow.flow == FLOW_INTERRUPT)
        forgetPushed();
}

void ForgetDataBank(PathState* s) {
    s->dataBank = -1;
    s->bankFromEntry = false;
}

// A path entering the routine at `routine`: its widths are those it was
// entered with, its stack its own.
void EnterRoutine(PathState* s, uint32_t routine) {
    s->m.fromEntry = s->x.fromEntry = s->eFromEntry = true;
    s->bankFromEntry = true; // the caller's, known or not
    s->depth = 0;
    s->balance = 0;
    s->routine = routine;
    s->returnIn = -1;
    s->returnPushed = false;
    s->returnStep = 0;
    s->fact = NO_OFFSET;
}

// What the instruction does to the widths, the emulation and carry bits and
// the PHP stack of the path.
void ApplyFlagEffect(const DecodedInstruction& insn, PathState* s) {
    const uint8_t op = insn.bytes[0];
    const uint8_t operand = insn.bytes[1];
    switch (FlowOf(op).effect) {
    case EFFECT_REP:
    case EFFECT_SEP: {
        // SEP sets the bits its operand names, REP clears them; in
        // emulation mode M and X stay set.
        const int8_t set = FlowOf(op).effect == EFFECT_SEP ? 1 : 0;
        if (set || s->e != 1) {
            if (operand & STATUS_M)
                s->m = {set, false};
            if (operand & STATUS_X)
                s->x = {set, false};
        }
        if (operand & 1)
            s->carry = set;
        break;
    }
    case EFFECT_PHP:
        if (s->depth == PHP_DEPTH) {
            std::copy(s->stack + 1, s->stack + PHP_DEPTH, s->stack);
            --s->depth;
        }
        s->stack[s->depth].m = s->m;
        s->stack[s->depth].x = s->x;
        ++s->depth;
        break;
    case EFFECT_PLP:
        if (s->depth > 0) {
            --s->depth;
            s->m = s->stack[s->depth].m;
            s->x = s->stack[s->depth].x;
        } else {
            s->m = s->x = {-1, false};
        }
        if (s->e == 1)
            s->m = s->x = {1, false};
        s->carry = -1;
        break;
    case EFFECT_XCE: {
        const int8_t oldE = s->e;
        s->eFromEntry = false;
        if (s->carry >= 0) {
            s->e = s->carry;
        } else {
            s->e = -1;
            if (s->m.value != 1)
                s->m = {-1, false};
            if (s->x.value != 1)
                s->x = {-1, false};
        }
        s->carry = oldE;
        if (s->e == 1)
            s->m = s->x = {1, false};
        break;
    }
    case EFFECT_CLC:
        s->carry = 0;
        break;
    case EFFECT_SEC:
        s->carry = 1;
        break;
    case EFFECT_NONE:
        if (FlowOf(op).changesCarry)
            s->carry = -1;
        break;
    }
    const FlagEffect effect = FlowOf(op).effect;
    const bool setsCarry = effect == EFFECT_CLC || effect == EFFECT_SEC || effect == EFFECT_XCE ||
                           ((effect == EFFECT_REP || effect == EFFECT_SEP) && (operand & 1));
    s->carrySet = s->carry >= 0 && (setsCarry || (s->carrySet && FlowOf(op).plain));
    // Widths the code sets itself: no longer those the user gave.
    if (effect == EFFECT_PLP || effect == EFFECT_XCE ||
        ((effect == EFFECT_REP || effect == EFFECT_SEP) && (operand & (STATUS_M | STATUS_X))))
        s->fact = NO_OFFSET;
}

// A routine that pulls its return address into a register (PLA, PLX or
// PLY of 16 bits, nothing pushed since its entry), steps it by
// increments or CLC and ADC #, and pushes it back before its RTS,
// returns behind as many bytes of inline arguments (none, balanced).
// Anything else it does with that address (another pull, a change of
// the register, a call, pushing something else) means it returns where
// the trace cannot tell: then it gives false.
bool TrackReturnAddress(const DecodedInstruction& insn, PathState* s) {
    if (s->routine == NO_OFFSET)
        return true;
    bool kept = true;
    const uint8_t op = insn.bytes[0];
    const OpcodeFlow& flow = FlowOf(op);
    auto lost = [&] {
        kept = false;
        s->returnIn = -1;
        s->returnPushed = false;
    };
    const int reg = op == 0x68 ? 0 : op == 0xFA ? 1 : op == 0x7A ? 2 : -1;
    const int width = reg == 0 ? insn.m : insn.x; // 1: 8 bits
    if (flow.stack == STACK_PULL) {
        if (s->balance > 0 && !(s->returnIn >= 0 && !s->returnPushed))
            return kept;
        if (s->returnIn < 0 && s->balance == 0 && reg >= 0 && width == 0) {
            s->returnIn = int8_t(reg);
            s->returnStep = 0;
            s->returnPushed = false;
        } else {
            lost();
        }
        return kept;
    }
    if (s->returnIn < 0 || s->returnPushed)
        return kept;
    const uint8_t bit = uint8_t(1u << s->returnIn);
    if (flow.stack == STACK_PUSH) {
        const int pushedReg = op == 0x48 ? 0 : op == 0xDA ? 1 : op == 0x5A ? 2 : -1;
        if (pushedReg == s->returnIn && s->balance == -1 && (pushedReg == 0 ? insn.m : insn.x) == 0)
            s->returnPushed = true;
        else
            lost();
        return kept;
    }
    if (flow.flow != FLOW_NEXT && flow.flow != FLOW_RETURN) {
        lost(); // a call, or a branch or jump (a loop steps it unknown times)
        return kept;
    }
    // Steps: INC A, INX, INY (one on), DEC A, DEX, DEY (one back), and ADC #
    // with the carry known.
    const int stepOf = (op == 0x1A && s->returnIn == 0) || (op == 0xE8 && s->returnIn == 1) ||
                               (op == 0xC8 && s->returnIn == 2)
                           ? 1
                       : (op == 0x3A && s->returnIn == 0) || (op == 0xCA && s->returnIn == 1) ||
                               (op == 0x88 && s->returnIn == 2)
                           ? -1
                           : 0;
    if (stepOf != 0) {
        s->returnStep = int16_t(s->returnStep + stepOf);
    } else if (op == 0x69 && s->returnIn == 0 && s->carry >= 0 && insn.read == 3) {
        s->returnStep = int16_t(s->returnStep + int(insn.Operand()) + s->carry);
    } else if ((flow.changes & bit) || flow.effect == EFFECT_XCE ||
               (flow.effect != EFFECT_NONE && flow.effect != EFFECT_CLC &&
                flow.effect != EFFECT_SEC &&
                (insn.bytes[1] & (s->returnIn ? STATUS_X : STATUS_M)))) {
        lost(); // the register changed, or its width did
    }
    if (s->returnStep < 0 || s->returnStep > 64)
        lost();
    return kept;
}

KnownFlags KnownAfter(const DecodedInstruction& insn) {
    const uint8_t op = insn.bytes[0];
    if ((op != 0xA9 && op != 0xA2 && op != 0xA0) || insn.read < 2 || insn.read > 3)
        return {};
    const uint32_t value = insn.Operand();
    const uint32_t sign = insn.read == 2 ? 0x80u : 0x8000u;
    return {int8_t(value == 0), int8_t((value & sign) != 0)};
}

// 1 where the branch `op` is always taken with these flags, 0 where
// never, -1 where it depends on what is not known. A conditional
// branch's bits 7 and 6 name the flag it tests (N, V, C, Z), bit 5 the
// value that takes it.
int BranchTaken(uint8_t op, const KnownFlags& k, const PathState& s) {
    if ((op & 0x1F) != 0x10)
        return -1;
    // A carry known from far back decides no branch: code keeps the
    // way it does not take for other callers and other states.
    const int8_t flags[4] = {k.negative, -1, s.carrySet ? s.carry : int8_t(-1), k.zero};
    const int8_t flag = flags[op >> 6];
    return flag < 0 ? -1 : flag == ((op >> 5) & 1);
}

} // namespace trace
