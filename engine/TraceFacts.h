// The tables and references of a trace (TraceResult::tables and ::refs),
// found again from its marks over the image, for a trace made without them.
#pragma once

#include "Decoder.h"
#include "Trace.h"

// What an instruction's operand names as data, by opcode.
enum DataOperand : uint8_t {
    DATA_NONE,
    DATA_ABSOLUTE_READ,  // a 16-bit address in the data bank, read
    DATA_ABSOLUTE_WRITE, // the same, written (stores and read-modify-write)
    DATA_LONG_READ,      // a 24-bit address, read
    DATA_LONG_WRITE,     // the same, written
};
DataOperand DataOperandOf(uint8_t opcode);

// Fills trace->tables and trace->refs when both are empty: every whole
// instruction's branch, jump and call target and its absolute or long data
// operand that names ROM (an absolute one only at $8000 and above, the data
// bank taken as the program bank), and the tables of JMP (abs,X) and
// JSR (abs,X) entry by entry while each entry names a traced target.
void AddTraceFacts(const DecoderTables& tables, const RomBytes& rom, TraceResult* trace);
