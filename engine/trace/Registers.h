// What A, X and Y hold along one run of the trace, as far as it follows
// values: a constant from an immediate, or a word of a ROM table read by an
// indexed load, kept through transfers and width changes and forgotten by
// whatever else changes the register. From them, the stores of known values
// to RAM and registers, the block copies of MVN and MVP, and the address an
// RTS goes to after code pushed a constant or a table's word.
#pragma once

#include "Decoder.h"
#include "trace/RamImage.h"

#include <cstdint>

namespace trace {

class Registers {
public:
    // What one instruction did with a held value.
    struct Effect {
        bool store = false; // stored `value` at `bus`
        uint32_t bus = 0;
        StoredValue value;
        bool copy = false; // copied `length` bytes from `source` to `destination`
        uint32_t destination = 0, source = 0, length = 0;
    };

    // Steps over `insn`, run at bus address `pc` (its bank stands for the
    // data bank).
    Effect Step(const DecodedInstruction& insn, uint32_t pc);
    void Forget() { *this = Registers(); }

    // What the stack's top holds from a push of a held value (PHA, PEA),
    // kept over REP and SEP: the address an RTS goes to is one more.
    bool PushedConstant(uint32_t* value) const;
    // The constant register `r` (0 A, 1 X, 2 Y) holds, of `size` bytes.
    bool Constant(int r, uint32_t* value, uint8_t* size) const {
        if (!m_reg[r].known || m_reg[r].value.table)
            return false;
        *value = m_reg[r].value.value;
        *size = m_reg[r].value.size;
        return true;
    }
    // The table whose word the stack's top holds (PHA of a table's word).
    bool PushedTable(uint32_t* table) const;

private:
    struct Held {
        bool known = false;
        StoredValue value; // value.indexed unused
    };
    Held m_reg[3]; // A, X, Y
    Held m_pushed; // the stack's top, where a push of a held value put it
};

} // namespace trace
