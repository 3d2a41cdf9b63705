// Fixed-width numbers and the four offset notations.
#pragma once

#include "CString.h"

#include <atomic>
#include <cstdint>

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
