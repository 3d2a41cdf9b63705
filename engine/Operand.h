// The operand text of one instruction, expanded from its addressing mode's
// template in "65816.frmt", and the digit writers the listing lines share.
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

// FormatOffset's digits for `offset` in notation `mode`, written to `out`:
// gives `count` (1 to 8), or 0 for a notation above 3.
int WriteOffsetDigits(char* out, uint32_t offset, int count, unsigned mode);

// The two upper-case hexadecimal digits of every byte value, in order.
struct HexPairTable {
    char text[512];
};
inline constexpr HexPairTable HEX_PAIRS = [] {
    HexPairTable table{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (int value = 0; value < 256; ++value) {
        table.text[2 * value] = digits[value >> 4];
        table.text[2 * value + 1] = digits[value & 15];
    }
    return table;
}();

// Two upper-case hexadecimal digits of `value` at `out`.
inline void WriteHex2(char* out, uint8_t value) {
    std::memcpy(out, HEX_PAIRS.text + 2 * value, 2);
}

// The two decimal digits of every number from 0 to 99, in order.
inline constexpr char DECIMAL_PAIRS[] = "00010203040506070809101112131415161718192021222324"
                                        "25262728293031323334353637383940414243444546474849"
                                        "50515253545556575859606162636465666768697071727374"
                                        "75767778798081828384858687888990919293949596979899";

// The six digits of `number` modulo 10^6 at `out`, as three digit pairs;
// `gap` characters are left out between the first pair and the second.
inline void WriteDecimal6(char* out, uint32_t number, int gap = 0) {
    uint32_t low = number % 1000000u;
    std::memcpy(out, DECIMAL_PAIRS + 2 * (low / 10000u), 2);
    std::memcpy(out + 2 + gap, DECIMAL_PAIRS + 2 * (low / 100u % 100u), 2);
    std::memcpy(out + 4 + gap, DECIMAL_PAIRS + 2 * (low % 100u), 2);
}

// The offset text of a listing line, "hh/hhhh", at `out` (7 bytes): the six
// digits WriteOffsetDigits gives for `offset` in notation `mode`, with a '/'
// behind the first two. False, with nothing written, for a notation above 3.
// Inline: the listing writes one on every line.
inline bool WriteLineOffset(char* out, uint32_t offset, unsigned mode) {
    uint32_t number;
    int radix;
    if (!OffsetToNumber(offset, mode, &number, &radix))
        return false;
    if (radix == 10) {
        WriteDecimal6(out, number, 1);
    } else {
        WriteHex2(out, uint8_t(number >> 16));
        WriteHex2(out + 3, uint8_t(number >> 8));
        WriteHex2(out + 5, uint8_t(number));
    }
    out[2] = '/';
    return true;
}
