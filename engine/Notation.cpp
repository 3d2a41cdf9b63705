// Fixed-width numbers and the four offset notations. All arithmetic is
// unsigned 32-bit, so every result is defined for every input.
#include "Notation.h"

std::atomic<uint8_t> g_offsetMode{OFFSET_DECIMAL};

namespace {

// Value of `ch` as a digit in any radix up to 36, or 99 when it is none.
int DigitValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    return 99;
}

bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

} // namespace

CString FormatNumber(uint32_t value, int radix, int count) {
    // The lowest `count` digits, most significant first, zero-filled; digits
    // that do not fit are dropped. A radix outside 2..16 has no digits.
    if (count <= 0 || radix < 2 || radix > 16)
        return CString();
    std::string text(size_t(count), '0');
    for (int position = count - 1; position >= 0; --position) {
        text[size_t(position)] = HEX_DIGITS[value % uint32_t(radix)];
        value /= uint32_t(radix);
    }
    return CString(std::move(text));
}

CString FormatOffset(uint32_t offset, int count) {
    uint32_t number;
    int radix;
    if (!OffsetToNumber(offset, g_offsetMode.load(std::memory_order_relaxed), &number, &radix))
        return CString();
    return FormatNumber(number, radix, count);
}

uint32_t ParseNumber(const char* text, int radix) {
    // strtoul with a 32-bit unsigned long: leading blanks, an optional sign
    // (a minus negates modulo 2^32), an optional 0x before hexadecimal
    // digits, then digits up to the first other character. A magnitude beyond
    // 32 bits gives 0xFFFFFFFF whatever the sign.
    if (!text || radix < 0 || radix == 1 || radix > 36)
        return 0;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    bool hasHexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
    if (radix == 0)
        radix = hasHexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
    if (radix == 16 && hasHexPrefix)
        p += 2;

    uint64_t magnitude = 0;
    bool overflow = false;
    for (int digit; (digit = DigitValue(*p)) < radix; ++p) {
        magnitude = magnitude * uint64_t(radix) + uint64_t(digit);
        if (magnitude > UINT32_MAX) {
            overflow = true;
            magnitude = UINT32_MAX; // keep scanning; the result is fixed now
        }
    }
    if (overflow)
        return UINT32_MAX;
    uint32_t value = uint32_t(magnitude);
    return negative ? 0u - value : value;
}

uint32_t ParseOffset(const char* text, unsigned mode) {
    switch (mode) {
    case OFFSET_DECIMAL:
        return ParseNumber(text, 10);
    case OFFSET_HEX:
        return ParseNumber(text, 16);
    case OFFSET_HIROM:
        return ParseNumber(text, 16) - 0xC00000u;
    case OFFSET_LOROM: {
        // Undoes the LoROM mapping: a - (h AND 0xFF8000), where h is a + 0x8000
        // taken as signed and halved toward zero. For six-digit addresses this
        // is bank * 0x8000 + (address AND 0x7FFF).
        uint32_t a = ParseNumber(text, 16);
        int32_t h = int32_t(a + 0x8000u) / 2;
        return a - (uint32_t(h) & 0xFF8000u);
    }
    default:
        return 0;
    }
}

int WriteOffsetDigits(char* out, uint32_t offset, int count, unsigned mode) {
    uint32_t number;
    int radix;
    if (!OffsetToNumber(offset, mode, &number, &radix))
        return 0;
    if (radix == 16) {
        for (int i = count - 1; i >= 0; --i) {
            out[i] = HEX_DIGITS[number & 15];
            number >>= 4;
        }
    } else if (count == 6) {
        WriteDecimal6(out, number); // the listing's offsets
    } else {
        for (int i = count - 1; i >= 0; --i) {
            out[i] = char('0' + number % 10);
            number /= 10;
        }
    }
    return count;
}
