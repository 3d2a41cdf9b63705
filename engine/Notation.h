// Fixed-width numbers and the four offset notations, and the digit writers
// that every listing line, operand and source comment writes them with.
#pragma once

#include "CString.h"

#include <atomic>
#include <cstdint>
#include <cstring>

enum OffsetMode : uint8_t {
    OFFSET_DECIMAL = 0,
    OFFSET_HEX = 1,
    OFFSET_HIROM = 2,
    OFFSET_LOROM = 3,
    OFFSET_MODE_NONE = 255,
};

// Current notation; written by the window on a change of notation and by a
// run at its start, read at every FormatOffset on both threads.
extern std::atomic<uint8_t> g_offsetMode;

CString FormatNumber(uint32_t value, int radix, int count);
CString FormatOffset(uint32_t offset, int count);
uint32_t ParseNumber(const char* text, int radix);
uint32_t ParseOffset(const char* text, unsigned mode);

// The number FormatOffset writes for `offset` in `mode` (before digits are
// dropped); false for a mode above 3.
// Inline: the listing writes an offset with it on every line.
inline bool OffsetToNumber(uint32_t offset, unsigned mode, uint32_t* number, int* radix) {
    uint32_t n;
    int r = 16;
    switch (mode) {
    case OFFSET_DECIMAL:
        n = offset;
        r = 10;
        break;
    case OFFSET_HEX:
        n = offset;
        break;
    case OFFSET_HIROM:
        n = offset + 0xC00000u;
        break;
    case OFFSET_LOROM:
        // Each 32 KiB of the file is one bank, seen at 0x8000..0xFFFF.
        n = (offset & 0x7FFFu) + 2u * (offset & 0xFF8000u) + 0x8000u;
        break;
    default:
        return false;
    }
    if (number)
        *number = n;
    if (radix)
        *radix = r;
    return true;
}

// The digits of every radix up to 16, upper case.
inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// FormatOffset's digits for `offset` in notation `mode`, written to `out`:
// gives `count` (1 to 8), or 0 for a notation above 3.
int WriteOffsetDigits(char* out, uint32_t offset, int count, unsigned mode);

// The two upper-case hexadecimal digits of every byte value, in order.
struct HexPairTable {
    char text[512];
};
inline constexpr HexPairTable HEX_PAIRS = [] {
    HexPairTable table{};
    for (int value = 0; value < 256; ++value) {
        table.text[2 * value] = HEX_DIGITS[value >> 4];
        table.text[2 * value + 1] = HEX_DIGITS[value & 15];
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
