// Fixed-width numbers, lenient parsing and the four offset notations.
#include "Notation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets the notation for one scope and puts the previous one back.
class NotationScope {
public:
    // The old value is read in the initializer list, before the body overwrites the global
    // notation.
    explicit NotationScope(uint8_t mode) : m_previous(g_offsetMode.load()) { g_offsetMode = mode; }
    // Runs on leaving the scope, also when a failed ASSERT returns early, so one test's notation
    // does not reach the next.
    ~NotationScope() { g_offsetMode = m_previous; }

private:
    uint8_t m_previous;
};

// Six hexadecimal digits of `value`, written independently of FormatNumber.
std::string Hex6(uint32_t value) {
    char text[16];
    // The width in the format is only a minimum, so the mask is what holds the text to six digits:
    // 0x1000000 would otherwise print seven.
    std::snprintf(text, sizeof text, "%06X", value & 0xFFFFFF);
    return text;
}

} // namespace

// When the whole program runs in one process this relies on other tests putting the notation back,
// as NotationScope does.
TEST(Notation, InitialNotationIsDecimal) {
    EXPECT_EQ(g_offsetMode.load(), OFFSET_DECIMAL);
}

// The result has exactly `count` digits: missing ones are filled with zeros on the left, and
// surplus high ones are dropped without notice, so 1234567 in six digits is "234567". A count of
// zero or less, or a radix outside 2 to 16, gives an empty text.
TEST(Notation, FormatNumberCases) {
    struct Case {
        uint32_t value;
        int radix;
        int count;
        const char* expected;
    };
    const Case cases[] = {
        {42, 10, 6, "000042"},
        {1234567, 10, 6, "234567"},
        {0x123456, 16, 4, "3456"},
        {0xA9, 16, 2, "A9"},
        {0, 16, 2, "00"},
        {5, 16, 0, ""},
        {5, 16, -1, ""},
        {5, 10, INT32_MIN, ""},
        {0xFFFFFF82, 16, 4, "FF82"},
        {1000000, 10, 6, "000000"},
        {0xFFFFFFFF, 16, 8, "FFFFFFFF"},
        {0xFFFFFFFF, 10, 12, "004294967295"},
        {0xABCDEF, 16, 15, "000000000ABCDEF"},
        {5, 2, 4, "0101"},
        {255, 8, 3, "377"},
        {5, 1, 4, ""},  // no digits in a radix below 2
        {5, 17, 4, ""}, // nor above 16
        {5, 0, 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.radix, c.count), CString(c.expected))
            << c.value << " radix " << c.radix << " count " << c.count;
}

// Take 0x123456. In decimal it is 1193046, cut to 193046. HiROM adds 0xC00000 and gives D23456.
// LoROM divides by 0x8000 for the bank, 0x24, and adds 0x8000 to the remainder 0x3456 for the
// address, B456.
TEST(Notation, FormatOffsetWorkedValues) {
    struct Case {
        uint32_t offset;
        const char* decimal;
        const char* hex;
        const char* hirom;
        const char* lorom;
    };
    const Case cases[] = {
        {0, "000000", "000000", "C00000", "008000"},
        {0x7FFF, "032767", "007FFF", "C07FFF", "00FFFF"},
        {0x8000, "032768", "008000", "C08000", "018000"},
        {0x123456, "193046", "123456", "D23456", "24B456"},
        {0x3FFFFF, "194303", "3FFFFF", "FFFFFF", "7FFFFF"},
        {0x400000, "194304", "400000", "000000", "808000"},
        {0xFFFFFFFF, "967295", "FFFFFF", "BFFFFF", "FFFFFF"}, // bits above 23 dropped
    };
    for (const Case& c : cases) {
        // The texts are indexed by the notation's number, so their order must follow the values 0
        // to 3.
        const char* expected[] = {c.decimal, c.hex, c.hirom, c.lorom};
        for (uint8_t mode = 0; mode < 4; ++mode) {
            NotationScope scope(mode);
            EXPECT_EQ(FormatOffset(c.offset, 6), CString(expected[mode]))
                << std::hex << c.offset << " mode " << int(mode);
        }
    }
}

// Four digits keep only the low end of the number. The HiROM text equals the hexadecimal one,
// since adding 0xC00000 leaves the low 16 bits alone, while LoROM still shows its raised address.
TEST(Notation, FormatOffsetFourDigits) {
    const char* expected[] = {"3046", "3456", "3456", "B456"};
    for (uint8_t mode = 0; mode < 4; ++mode) {
        NotationScope scope(mode);
        EXPECT_EQ(FormatOffset(0x123456, 4), CString(expected[mode])) << int(mode);
    }
}

// An unknown notation gives an empty text, and OffsetToNumber returns false without touching its
// outputs; the two sevens are there to show that.
TEST(Notation, UnknownNotationFormatsNothing) {
    for (uint8_t mode : {uint8_t(4), uint8_t(100), uint8_t(OFFSET_MODE_NONE)}) {
        NotationScope scope(mode);
        EXPECT_TRUE(FormatOffset(0x123456, 6).IsEmpty()) << int(mode);
        uint32_t number = 7;
        int radix = 7;
        EXPECT_FALSE(OffsetToNumber(0x123456, mode, &number, &radix));
        EXPECT_EQ(number, 7u);
        EXPECT_EQ(radix, 7);
    }
}

// Here the number is not yet cut to a digit count, so it can need more than six digits: HiROM
// turns 0x400000 into 0x1000000. LoROM at 0x800000 reaches bank 0x100 and gives 0x1008000. Cutting
// is left to the formatting step.
TEST(Notation, OffsetToNumberGivesWholeNumber) {
    struct Case {
        unsigned mode;
        uint32_t offset;
        uint32_t number;
        int radix;
    };
    const Case cases[] = {
        {OFFSET_DECIMAL, 1234567, 1234567, 10},
        {OFFSET_HEX, 0x1234567, 0x1234567, 16},
        {OFFSET_HIROM, 0x400000, 0x1000000, 16},
        {OFFSET_HIROM, 0xFFFFFFFF, 0xBFFFFF, 16}, // modulo 2^32
        {OFFSET_LOROM, 0x123456, 0x24B456, 16},
        {OFFSET_LOROM, 0x800000, 0x1008000, 16},
        {OFFSET_LOROM, 0x1000000, 0x8000, 16}, // bits above 23 dropped
        {OFFSET_LOROM, 0xFFFFFF, 0x1FFFFFF, 16},
    };
    for (const Case& c : cases) {
        uint32_t number = 0;
        int radix = 0;
        ASSERT_TRUE(OffsetToNumber(c.offset, c.mode, &number, &radix));
        EXPECT_EQ(number, c.number) << std::hex << c.offset << " mode " << c.mode;
        EXPECT_EQ(radix, c.radix);
    }
    // Either output may be null when the caller only wants to know whether the notation exists.
    EXPECT_TRUE(OffsetToNumber(1, OFFSET_HEX, nullptr, nullptr));
}

// Parsing skips leading blanks, takes one sign and an optional 0x, and stops at the first
// character that is no digit; with no digits at all the result is 0. Values beyond 32 bits become
// 0xFFFFFFFF. That limit applies before the sign, so -4294967295 wraps to 1 while -4294967296
// gives 0xFFFFFFFF.
TEST(Notation, ParseNumberCases) {
    struct Case {
        const char* text;
        int radix;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 16, 0},
        {"G1", 16, 0},
        {"1G", 16, 1},
        {" 0x1F", 16, 0x1F},
        {"-1", 16, 0xFFFFFFFF},
        {"-1", 10, 0xFFFFFFFF},
        {"-5", 10, 0xFFFFFFFB},
        {"+12", 10, 12},
        {"\t\n\v\f\r 12", 10, 12},
        {"- 1", 10, 0}, // no blank between sign and digits
        {"+-1", 10, 0},
        {"0X1f", 16, 0x1F},
        {"0x", 16, 0},
        {"0xG", 16, 0},
        {"0x1F", 10, 0}, // the prefix belongs to radix 16 only
        {"abcdef", 16, 0xABCDEF},
        {"ABCDEF", 16, 0xABCDEF},
        {"1A", 10, 1},
        {"007", 10, 7},
        {"4294967295", 10, 0xFFFFFFFF},
        {"4294967296", 10, 0xFFFFFFFF}, // beyond 32 bits
        {"99999999999999999999999", 10, 0xFFFFFFFF},
        {"FFFFFFFF", 16, 0xFFFFFFFF},
        {"100000000", 16, 0xFFFFFFFF},
        {"-4294967295", 10, 1},
        {"-4294967296", 10, 0xFFFFFFFF}, // too large before the sign is applied
        {"-0", 10, 0},
        {"12 34", 10, 12},
        {"C00000", 16, 0xC00000},
        {"9", 8, 0},
        {"0x10", 0, 16}, // radix 0 as strtoul: chosen by the prefix
        {"010", 0, 8},
        {"10", 0, 10},
        {"z", 36, 35},
        {"12", 1, 0}, // no such radix
        {"12", 37, 0},
        {"12", -2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumber(c.text, c.radix), c.expected)
            << "\"" << c.text << "\" radix " << c.radix;
    EXPECT_EQ(ParseNumber(nullptr, 10), 0u);
    EXPECT_EQ(ParseNumber(nullptr, 16), 0u);
}

TEST(Notation, ParseNumberAgreesWithStrtoulWithin32Bits) {
    // On this platform strtoul is 64-bit; inside 32 bits both must agree.
    const char* texts[] = {"0",           "1",      "-7",        " +255",  "0x7fffffff",
                           "-0x80000000", "123abc", "  -00042z", "0xFFFF", "ffff_"};
    // The cast keeps the low 32 bits of the 64-bit result, so "-7" becomes 0xFFFFFFF9 on both
    // sides. Texts beyond 32 bits are left out because strtoul would not stop at 0xFFFFFFFF there.
    for (const char* text : texts)
        for (int radix : {10, 16})
            EXPECT_EQ(ParseNumber(text, radix), uint32_t(std::strtoul(text, nullptr, radix)))
                << text << " radix " << radix;
}

// HiROM subtracts 0xC00000 modulo 2^32, so a text below C00000 gives a huge offset and no error:
// 008000 becomes 0xFF408000. In LoROM both halves of a bank read alike, 003456 and 00B456 giving
// 0x3456. An unknown notation gives 0, which cannot be told from a real offset 0.
TEST(Notation, ParseOffsetCases) {
    struct Case {
        const char* text;
        unsigned mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {"193046", OFFSET_DECIMAL, 193046},
        {"123456", OFFSET_HEX, 0x123456},
        {"D23456", OFFSET_HIROM, 0x123456},
        {"C00000", OFFSET_HIROM, 0},
        {"008000", OFFSET_HIROM, 0xFF408000},
        {"000000", OFFSET_HIROM, 0xFF400000},
        {"24B456", OFFSET_LOROM, 0x123456},
        {"018000", OFFSET_LOROM, 0x8000},
        {"003456", OFFSET_LOROM, 0x3456},
        {"00B456", OFFSET_LOROM, 0x3456},
        {"008000", OFFSET_LOROM, 0},
        {"000000", OFFSET_LOROM, 0},
        {"808000", OFFSET_LOROM, 0x400000},
        {"FFFFFF", OFFSET_LOROM, 0x7FFFFF},
        {"", OFFSET_LOROM, 0},
        {"-1", OFFSET_LOROM, 0xFFFFFFFF}, // a + 0x8000 wraps to 0x7FFF
        {"7FFF8000", OFFSET_LOROM, 0x7FFF8000},
        {"8001FFFF", OFFSET_LOROM, 0x8000FFFF}, // a + 0x8000 negative as signed
        {"80007FFF", OFFSET_LOROM, 0x7FFFFFFF}, // halved toward zero, not rounded down
        {"123456", 4, 0},
        {"123456", 255, 0},
        {"123456", unsigned(-1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseOffset(c.text, c.mode), c.expected)
            << "\"" << c.text << "\" mode " << c.mode;
    // A null text counts as the number 0, and the HiROM subtraction still applies to it.
    EXPECT_EQ(ParseOffset(nullptr, OFFSET_HIROM), 0xFF400000u);
}

// The step is odd and no divisor of the bank size, so the samples fall on changing addresses in
// both halves of the banks.
TEST(Notation, ParseOffsetLoRomMatchesBankFormulaBelowLimit) {
    // For every a below 0x1FF8000 the formula is bank * 0x8000 + (a AND 0x7FFF).
    for (uint32_t a = 0; a < 0x1FF8000; a += 0x1235) {
        // Values up to 0x1FF7FFF need seven hexadecimal digits; six would drop the leading 1.
        std::string text = FormatNumber(a, 16, 7).str();
        EXPECT_EQ(ParseOffset(text.c_str(), OFFSET_LOROM), (a >> 16) * 0x8000 + (a & 0x7FFF))
            << text;
    }
}

namespace {

// Every offset from 0 to `last` survives six digits in `mode` and reading back.
void ExpectSixDigitsReadBack(uint8_t mode, uint32_t last) {
    // FormatOffset takes the notation from the global, while ParseOffset is given it as an
    // argument, so both have to be set to the same mode. Since the global is shared, running these
    // tests side by side takes separate processes.
    NotationScope scope(mode);
    uint32_t failures = 0;
    for (uint32_t offset = 0; offset <= last; ++offset) {
        CString text = FormatOffset(offset, 6);
        // Only the first five mismatches are printed, but all are counted, so a broken notation
        // does not flood the output with millions of lines.
        if (ParseOffset(text, mode) != offset && ++failures <= 5)
            ADD_FAILURE() << "mode " << int(mode) << " offset " << offset << " -> " << text;
    }
    EXPECT_EQ(failures, 0u) << "mode " << int(mode);
}

} // namespace

// One test per notation, so that they can run side by side.
TEST(Notation, SixDigitsReadBackDecimal) {
    // Offset 1000000 would be the first to need a seventh decimal digit.
    ExpectSixDigitsReadBack(OFFSET_DECIMAL, 999999);
}
TEST(Notation, SixDigitsReadBackHex) {
    ExpectSixDigitsReadBack(OFFSET_HEX, 0xFFFFFF);
}
TEST(Notation, SixDigitsReadBackHiRom) {
    // The last offset gives 0x3FFFFF + 0xC00000 = 0xFFFFFF, the largest number six digits can
    // hold.
    ExpectSixDigitsReadBack(OFFSET_HIROM, 0x3FFFFF);
}
TEST(Notation, SixDigitsReadBackLoRom) {
    // The last offset lies in bank 0xFF at address 0xFFFF; the next one would need bank 0x100.
    ExpectSixDigitsReadBack(OFFSET_LOROM, 0x7FFFFF);
}

TEST(Notation, LoRomTextMatchesBankAndAddress) {
    // The LoROM text is the bank (offset / 0x8000) and the address 0x8000 +
    // (offset AND 0x7FFF), checked against an independent formatting.
    NotationScope scope(OFFSET_LOROM);
    for (uint32_t offset = 0; offset <= 0x7FFFFF; offset += 0x3F1) {
        // For offset 0x8000 the bank is 1 and the remainder 0, which gives 0x018000. The remainder
        // stays below 0x8000, so the three parts never share a bit and can be joined with OR.
        uint32_t expected = ((offset / 0x8000) << 16) | 0x8000 | (offset & 0x7FFF);
        EXPECT_EQ(FormatOffset(offset, 6).str(), Hex6(expected)) << offset;
    }
}

// Beyond the range of a notation six digits lose the top of the number, and reading back gives a
// different offset without any error. Code that stores or compares offsets as text has to stay
// within the ranges tested above.
TEST(Notation, OutsideRangeReadsBackAsAnotherOffset) {
    {
        NotationScope scope(OFFSET_DECIMAL);
        EXPECT_EQ(FormatOffset(1234567, 6), CString("234567"));
        EXPECT_EQ(ParseOffset(FormatOffset(1234567, 6), OFFSET_DECIMAL), 234567u);
    }
    {
        // 0x400000 + 0xC00000 is 0x1000000, whose six low digits are zeros. Reading them back
        // gives 0 - 0xC00000, which wraps to 0xFF400000.
        NotationScope scope(OFFSET_HIROM);
        EXPECT_EQ(FormatOffset(0x400000, 6), CString("000000"));
        EXPECT_EQ(ParseOffset(FormatOffset(0x400000, 6), OFFSET_HIROM), 0xFF400000u);
    }
}
