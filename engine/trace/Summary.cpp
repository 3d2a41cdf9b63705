#include "trace/Summary.h"

namespace trace {

Leaves JoinLeaves(Leaves a, Leaves b) {
    if (a == LEAVES_NOTHING_YET)
        return b;
    if (b == LEAVES_NOTHING_YET || a == b)
        return a;
    return LEAVES_MIXED;
}

Leaves LeavesOfE(const PathState& s) {
    if (s.eFromEntry)
        return LEAVES_ENTRY;
    return s.e == 1 ? LEAVES_8 : s.e == 0 ? LEAVES_16 : LEAVES_MIXED;
}

Leaves LeavesOf(const Flag& f) {
    if (f.fromEntry)
        return LEAVES_ENTRY;
    return f.value == 1 ? LEAVES_8 : f.value == 0 ? LEAVES_16 : LEAVES_MIXED;
}

// What a routine leaves in a width when it runs on into code that leaves
// `into`: what that code leaves, or the width as it stood where the
// routine ran on into it, if that code keeps it.
Leaves Through(Leaves into, const Flag& f) {
    return into == LEAVES_ENTRY ? LeavesOf(f) : into;
}

Leaves ThroughE(Leaves into, const PathState& s) {
    return into == LEAVES_ENTRY ? LeavesOfE(s) : into;
}

int16_t JoinBank(int16_t a, int16_t b) {
    if (a == BANK_NOTHING_YET)
        return b;
    if (b == BANK_NOTHING_YET || a == b)
        return a;
    return BANK_MIXED;
}

int16_t BankOf(const PathState& s) {
    if (s.bankFromEntry)
        return BANK_ENTRY;
    return s.dataBank >= 0 ? s.dataBank : BANK_MIXED;
}

int16_t ThroughBank(int16_t into, const PathState& s) {
    return into == BANK_ENTRY ? BankOf(s) : into;
}

// The path behind a call, after the routine returned: with the widths,
// the emulation bit and the data bank it leaves, where it leaves them set.
void ApplyLeaves(const Summary& callee, PathState* s) {
    if (callee.bank >= 0) {
        s->dataBank = callee.bank;
        s->bankFromEntry = false;
    } else if (callee.bank != BANK_ENTRY) {
        ForgetDataBank(s);
    }
    if (callee.m == LEAVES_8 || callee.m == LEAVES_16)
        s->m = {int8_t(callee.m == LEAVES_8 ? 1 : 0), false};
    if (callee.x == LEAVES_8 || callee.x == LEAVES_16)
        s->x = {int8_t(callee.x == LEAVES_8 ? 1 : 0), false};
    if (callee.e == LEAVES_8 || callee.e == LEAVES_16) {
        s->e = callee.e == LEAVES_8 ? 1 : 0;
        s->eFromEntry = false;
    }
    if (s->e == 1)
        s->m = s->x = {1, false};
}

} // namespace trace
