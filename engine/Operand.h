// The operand text of one instruction, expanded from its addressing mode's
// template in "65816.frmt".
#pragma once

#include "CString.h"
#include "Notation.h"

#include <cstdint>
#include <cstring>

// Expands the template at the template table's cursor (the caller seeks it
// to mode * 16 first; nothing here seeks) for the four instruction bytes at
// `bytes` and the addressing mode after the immediate-width rule. Relative
// modes add the displacement to the ROM image's current position.
CString FormatOperand(const uint8_t* bytes, int mode);

// Longest operand text a template can yield: 15 literal columns, then a
// block move of 6 characters.
constexpr int OPERAND_TEXT_MAX = 21;
// Room ExpandOperand needs at `out`: it copies the text in whole blocks.
constexpr int OPERAND_BUFFER = 32;

// One mode's template as the formatter reads it: the bytes taken within the
// 16-column budget, in order, and the text they give with every placeholder
// still open (its position and the byte it names), ready to be filled in.
struct OperandTemplate {
    uint8_t bytes[16];
    int count;
    char image[OPERAND_BUFFER];
    int imageLength;
    uint8_t holeAt[16];
    uint8_t holeByte[16];
    int holeCount;
};

// Reads a template at the template table's cursor with CFileImage::ReadByte,
// one byte at a time, exactly as far as the 16-column budget of `mode` goes.
void ReadOperandTemplate(int mode, OperandTemplate* out);

// Writes the operand text of `bytes` under the template into `out` (room for
// OPERAND_BUFFER bytes) and gives its length. `next` is the ROM position
// behind the instruction, the base of relative targets. Bit i of `missing`
// marks instruction byte i as lying beyond the image's end: whatever names
// that byte is written as blanks of the same width. Relative targets are
// written in notation `notation` (OffsetMode).
int ExpandOperand(const OperandTemplate& tmpl, int mode, const uint8_t* bytes, unsigned missing,
                  uint64_t next, unsigned notation, char* out);
