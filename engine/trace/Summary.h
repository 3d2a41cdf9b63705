// What the trace knows of a routine from its returns: the widths and the
// emulation bit it leaves, how it treats its return address, the states
// behind its calls and the routines that run on into its code.
#pragma once

#include "trace/PathState.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trace {

// What a routine leaves in one width on its returns.
enum Leaves : uint8_t {
    LEAVES_NOTHING_YET, // no return seen
    LEAVES_ENTRY,       // what it was entered with
    LEAVES_8,
    LEAVES_16,
    LEAVES_MIXED, // different on different returns, or unknown
};

// The join of what two returns leave: the same, or LEAVES_MIXED.
Leaves JoinLeaves(Leaves a, Leaves b);
// What a path leaves in a width, and in the emulation bit (as a width: 8
// bits in emulation mode, 16 in native mode).
Leaves LeavesOf(const Flag& f);
Leaves LeavesOfE(const PathState& s);

// What a routine leaves in the data bank on its returns: a bank (0-255),
// or one of these.
constexpr int16_t BANK_NOTHING_YET = -3; // no return seen
constexpr int16_t BANK_ENTRY = -2;       // the bank it was entered with
constexpr int16_t BANK_MIXED = -1;       // different on different returns, or unknown

// The join of what two returns leave in the data bank.
int16_t JoinBank(int16_t a, int16_t b);
// What a path leaves in the data bank.
int16_t BankOf(const PathState& s);
// What a routine leaves in the data bank when it runs on into code that
// leaves `into`.
int16_t ThroughBank(int16_t into, const PathState& s);

struct Summary {
    Leaves m = LEAVES_NOTHING_YET;
    Leaves x = LEAVES_NOTHING_YET;
    Leaves e = LEAVES_NOTHING_YET; // LEAVES_8 emulation mode, LEAVES_16 native
    int16_t bank = BANK_NOTHING_YET;
    bool takesReturn = false; // pulls its own return address: what follows a call is not code
    // By how much its returns step the return address (the inline arguments
    // behind a call they skip): -2 no return seen, -1 different or unknown.
    int16_t step = -2;
    bool leaves = false; // a path of it goes on where the trace cannot see (code walked before
                         // from elsewhere, a jump through RAM): it may return after all
    std::vector<PathState> callers; // the states behind its calls
    // Routines that run on into its code, with their state where they do.
    std::vector<std::pair<uint32_t, PathState>> tails;
    bool Returned() const { return m != LEAVES_NOTHING_YET || x != LEAVES_NOTHING_YET; }
};

// What a routine leaves in a width when it runs on into code that leaves
// `into`: what that code leaves, or the width as it stood where the
// routine ran on into it, if that code keeps it.
Leaves Through(Leaves into, const Flag& f);

Leaves ThroughE(Leaves into, const PathState& s);

// The path behind a call, after the routine returned: with the widths,
// the emulation bit and the data bank it leaves, where it leaves them set.
void ApplyLeaves(const Summary& callee, PathState* s);

} // namespace trace
