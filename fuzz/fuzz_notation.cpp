// Fuzz target: the number and offset notation on arbitrary texts and values.
// Checks every reading against an independent reading of the lenient rules
// (strtoul's, on 32 bits), every writing against its fixed width and digit
// alphabet, and the round trips the notations promise.
#include "FuzzInput.h"

#include "Notation.h"

#include <cstring>
#include <string>

namespace {

const char DIGITS[] = "0123456789ABCDEF";

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// What strtoul gives on a 32-bit unsigned long: blanks, a sign, a 0x prefix
// in radix 16 (only when a digit follows), then digits; a value beyond 32
// bits saturates, whatever the sign; a minus negates modulo 2^32.
uint32_t ReferenceParse(const char* s, int radix) {
    while (IsSpace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (radix == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < 16)
        s += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; DigitValue(*s) < radix; ++s) {
        value = value * uint64_t(radix) + uint64_t(DigitValue(*s));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

uint32_t ReferenceNumber(uint32_t offset, unsigned mode, int* radix) {
    *radix = mode == OFFSET_DECIMAL ? 10 : 16;
    switch (mode) {
    case OFFSET_DECIMAL:
    case OFFSET_HEX:
        return offset;
    case OFFSET_HIROM:
        return offset + 0xC00000u;
    default:
        return (offset & 0x7FFFu) + 2u * (offset & 0xFF8000u) + 0x8000u;
    }
}

uint32_t ReferenceParseOffset(const char* text, unsigned mode) {
    switch (mode) {
    case OFFSET_DECIMAL:
        return ReferenceParse(text, 10);
    case OFFSET_HEX:
        return ReferenceParse(text, 16);
    case OFFSET_HIROM:
        return ReferenceParse(text, 16) - 0xC00000u;
    case OFFSET_LOROM: {
        uint32_t a = ReferenceParse(text, 16);
        int32_t h = int32_t(a + 0x8000u) / 2;
        return a - (uint32_t(h) & 0xFF8000u);
    }
    default:
        return 0;
    }
}

// The largest offset that six digits of each notation write back exactly.
const uint32_t SIX_DIGIT_LIMIT[4] = {999999u, 0xFFFFFFu, 0x3FFFFFu, 0x7FFFFFu};

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

void CheckFormatNumber(uint32_t value, int radix, int count) {
    CString text = FormatNumber(value, radix, count);
    FUZZ_CHECK(text.GetLength() == (count > 0 ? count : 0));
    uint64_t modulus = 1;
    for (int i = 0; i < count && modulus <= 0xFFFFFFFFull; ++i)
        modulus *= uint64_t(radix);
    uint32_t kept = modulus > 0xFFFFFFFFull ? value : uint32_t(value % modulus);
    uint64_t readBack = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        int digit = DigitValue(text[i]);
        FUZZ_CHECK(digit < radix && DIGITS[digit] == text[i]); // upper case only
        readBack = (readBack * uint64_t(radix) + uint64_t(digit)) & 0xFFFFFFFFull;
    }
    FUZZ_CHECK(readBack == kept);
    if (count > 0 && (radix == 10 || radix == 16))
        FUZZ_CHECK(ParseNumber(text, radix) == kept);
}

void CheckFormatOffset(uint32_t offset, uint8_t mode, int count) {
    g_offsetMode = mode;
    CString text = FormatOffset(offset, count);
    uint32_t number = 0;
    int radix = 0;
    bool known = OffsetToNumber(offset, mode, &number, &radix);
    if (mode > OFFSET_LOROM) {
        FUZZ_CHECK(text.IsEmpty());
        FUZZ_CHECK(!known);
        return;
    }
    int expectedRadix = 0;
    uint32_t expected = ReferenceNumber(offset, mode, &expectedRadix);
    FUZZ_CHECK(known && number == expected && radix == expectedRadix);
    FUZZ_CHECK(text == FormatNumber(expected, expectedRadix, count));
    if (count == 6) {
        uint32_t readBack = ParseOffset(text, mode);
        if (offset <= SIX_DIGIT_LIMIT[mode])
            FUZZ_CHECK(readBack == offset);
    }
}

void CheckText(const std::string& bytes) {
    const char* text = bytes.c_str(); // ends at the first zero byte, as a typed text does
    for (int radix : {10, 16})
        FUZZ_CHECK(ParseNumber(text, radix) == ReferenceParse(text, radix));
    for (unsigned mode = 0; mode < 4; ++mode) {
        uint32_t offset = ParseOffset(text, mode);
        FUZZ_CHECK(offset == ReferenceParseOffset(text, mode));
        // What the start field does on a change of notation: read, then
        // written in six digits and read again, gives the same offset
        // wherever six digits hold it.
        g_offsetMode = uint8_t(mode);
        if (offset <= SIX_DIGIT_LIMIT[mode])
            FUZZ_CHECK(ParseOffset(FormatOffset(offset, 6), mode) == offset);
    }
    for (unsigned mode : {4u, 255u, 256u, 0xFFFFFFFFu})
        FUZZ_CHECK(ParseOffset(text, mode) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint32_t value = in.U32();
    uint8_t mode = in.Byte();
    int radix = 2 + in.Byte() % 15;      // 2 to 16
    int count = int(in.Byte() % 48) - 8; // -8 to 39
    uint32_t lorom = in.U32();

    CheckFormatNumber(value, radix, count);
    CheckFormatNumber(value, 16, 2);
    CheckFormatNumber(value, 10, 6);
    CheckFormatOffset(value, mode, count);
    for (uint8_t m = 0; m < 4; ++m) {
        CheckFormatOffset(value, m, 6);
        CheckFormatOffset(value & SIX_DIGIT_LIMIT[m], m, 6);
        CheckFormatOffset(value, m, 4);
    }

    // LoROM reading: every bus address a below 0x1FF8000 reads as its bank
    // times 32 KiB plus its address in the bank without bit 15.
    uint32_t a = lorom % 0x1FF8000u;
    std::string text = Hex(a);
    FUZZ_CHECK(ParseOffset(text.c_str(), OFFSET_LOROM) == (a >> 16) * 0x8000u + (a & 0x7FFFu));

    CheckText(in.Rest());
    g_offsetMode = OFFSET_DECIMAL;
    return 0;
}
