// The operand formatter: placeholders by mode, branch targets, block moves
// and the 16-column budget, with templates made up for each case.
#include "Operand.h"
#include "FormatTables.h"
#include "Notation.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int TEST_MODE = 5; // an ordinary mode

// Only the start of a template is given; expected must therefore end in the 0xA0 bytes that the
// formatter copies from the rest, for as long as the column budget lasts.
struct OperandCase {
    const char* name;
    int mode;
    std::vector<int> templateBytes; // the rest of the 16 become 0xA0
    std::vector<uint8_t> instruction;
    uint8_t notation;
    uint64_t romPosition; // the ROM cursor, just behind the instruction
    std::string expected;
    int bytesRead; // template bytes the formatter takes
};
// A case shows as its name in test output and test lists.
void PrintTo(const OperandCase& c, std::ostream* out) {
    *out << c.name;
}

// The 0xA0 of unused template bytes is copied like a literal, so expected texts need that byte and
// not a space. A negative count would turn into a huge size.
std::string Filler(int count) {
    return std::string(size_t(count), '\xA0');
}

class OperandTest : public ::testing::TestWithParam<OperandCase> {
protected:
    // The notation is a global that outlives the test, so it goes back to decimal for the tests
    // that follow.
    void TearDown() override { g_offsetMode = OFFSET_DECIMAL; }
    ScratchDir dir;
};

TEST_P(OperandTest, ExpandsTemplate) {
    const OperandCase& c = GetParam();
    TableSet tables;
    // There is room for 30 templates, so a case's mode has to stay below 30. Its template starts
    // at mode * TEMPLATE_SIZE and the templates around it stay pure filler.
    tables.frmt.assign(size_t(TEMPLATE_SIZE) * 30, 0xA0);
    std::vector<int> bytes = c.templateBytes;
    size_t at = size_t(c.mode) * TEMPLATE_SIZE;
    for (size_t i = 0; i < bytes.size(); ++i)
        tables.frmt[at + i] = uint8_t(bytes[i]);
    // The template is in place before Load, because the formatter reads it back through
    // g_formatFiles and not from this object.
    ASSERT_TRUE(tables.Load(dir.Path()));
    g_offsetMode = c.notation;
    // Branch targets count from this cursor: with 0x1002 and the operand 0xFE (-2), the printed
    // target is 1000.
    g_romImage.Seek(c.romPosition);
    // Placeholders 0 to 3 index these four bytes. Zeroes stand behind a shorter instruction, and a
    // case may not give more than four.
    uint8_t instruction[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < c.instruction.size(); ++i)
        instruction[i] = c.instruction[i];

    // FormatOperand takes no template argument; it reads on from the position set here, which is
    // why the Tell check below can count the bytes taken.
    SeekTemplate(c.mode);
    CString text = FormatOperand(instruction, c.mode);
    EXPECT_EQ(text.str(), c.expected);
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].Tell(), at + uint64_t(c.bytesRead))
        << "template bytes read";
    EXPECT_EQ(g_romImage.Tell(), c.romPosition) << "the formatter never moves the ROM cursor";
}

// The terminating zero is left out on purpose: in a template, 0 is the placeholder for the opcode
// byte.
std::vector<int> Literals(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p; ++p)
        out.push_back(uint8_t(*p));
    return out;
}

// The first vector is taken by value, so appending to it leaves the caller's vector alone.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The budget charges a literal one column and a placeholder one more than the characters it
// prints: 3 for a byte, 5 for a branch target, 7 for a block move. "$1234" costs 1 + 3 + 3 = 7,
// which leaves 9 fillers and makes 3 + 9 = 12 template bytes. With no notation the target prints
// nothing but still costs 5: "<>" uses 7 columns and leaves 9. The budget is tested before an
// item, not after, so a last placeholder may run past it.
const OperandCase CASES[] = {
    {"SixteenLiterals",
     TEST_MODE,
     Literals("ABCDEFGHIJKLMNOP"),
     {0xEA},
     OFFSET_HEX,
     0,
     "ABCDEFGHIJKLMNOP",
     16},
    {"AbsoluteHighByteFirst",
     TEST_MODE,
     {'$', 2, 1},
     {0xAD, 0x34, 0x12},
     OFFSET_HEX,
     0,
     "$1234" + Filler(9),
     12},
    {"ImmediateByte",
     MODE_IMM_MX,
     {'#', '$', 1},
     {0xA9, 0x05},
     OFFSET_HEX,
     0,
     "#$05" + Filler(11),
     14},
    {"OpcodePlaceholder",
     TEST_MODE,
     {0, '-', 3},
     {0x42, 1, 2, 0x99},
     OFFSET_HEX,
     0,
     "42-99" + Filler(9),
     12},
    {"Rel8Backward", MODE_REL8, {1}, {0xD0, 0xFE}, OFFSET_HEX, 0x1002, "1000" + Filler(11), 12},
    {"Rel16MostNegative",
     MODE_REL16,
     {1},
     {0x82, 0x00, 0x80},
     OFFSET_HEX,
     0x12003,
     "A003" + Filler(11),
     12},
    {"Rel16Forward",
     MODE_REL16,
     {'>', 1},
     {0x82, 0x34, 0x12},
     OFFSET_HEX,
     0x10003,
     ">1237" + Filler(10),
     12},
    {"Rel8LoRom", MODE_REL8, {1}, {0xD0, 0x00}, OFFSET_LOROM, 0x1000, "9000" + Filler(11), 12},
    {"Rel8HiRomLow16Bits",
     MODE_REL8,
     {1},
     {0x80, 0x10},
     OFFSET_HIROM,
     0x123450,
     "3460" + Filler(11),
     12},
    {"Rel8DecimalLastFourDigits",
     MODE_REL8,
     {1},
     {0x80, 0x02},
     OFFSET_DECIMAL,
     1234565,
     "4567" + Filler(11),
     12},
    {"Rel8WrapsBelowZero", MODE_REL8, {1}, {0x80, 0x80}, OFFSET_HEX, 0x12, "FF92" + Filler(11), 12},
    {"Rel8AnyPlaceholderPrintsTarget",
     MODE_REL8,
     {3, ',', 0},
     {0x80, 0x05},
     OFFSET_HEX,
     0x100,
     "0105,0105" + Filler(5),
     8},
    {"Rel8WithoutNotationPrintsNothing",
     MODE_REL8,
     {'<', 1, '>'},
     {0x80, 0x05},
     OFFSET_MODE_NONE,
     0x100,
     "<>" + Filler(9),
     12},
    {"BlockMoveSourceFirst",
     MODE_BLOCK_MOVE,
     {'$', 1},
     {0x54, 0x7E, 0x7F},
     OFFSET_HEX,
     0,
     "$7F,$7E" + Filler(8),
     10},
    {"BlockMoveAnyPlaceholder",
     MODE_BLOCK_MOVE,
     {0},
     {0x44, 0x01, 0x02},
     OFFSET_HEX,
     0,
     "02,$01" + Filler(9),
     10},
    // A placeholder begun at column 14 ends at 17: 16 characters, 15 bytes.
    {"PlaceholderPastTheBudget",
     TEST_MODE,
     Concat(Literals("ABCDEFGHIJKLMN"), {1}),
     {0, 0xCD},
     OFFSET_HEX,
     0,
     "ABCDEFGHIJKLMNCD",
     15},
    // 15 literals then a block move: the widest operand there is.
    {"WidestOperand",
     MODE_BLOCK_MOVE,
     Concat(Literals("ABCDEFGHIJKLMNO"), {1}),
     {0x54, 1, 2},
     OFFSET_HEX,
     0,
     "ABCDEFGHIJKLMNO02,$01",
     16},
    {"ThreePlaceholders",
     TEST_MODE,
     {1, 2, 3},
     {0, 0xAA, 0xBB, 0xCC},
     OFFSET_HEX,
     0,
     "AABBCC" + Filler(7),
     10},
    {"FillerOnly", TEST_MODE, {}, {0xEA}, OFFSET_HEX, 0, Filler(16), 16},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, OperandTest, ::testing::ValuesIn(CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// The write-once templates the run uses expand to what FormatOperand gives,
// for every mode's placeholder kind and for bytes the image does not hold.
TEST(ExpandOperand, MissingBytesBecomeBlanksOfTheSameWidth) {
    ScratchDir dir;
    TableSet tables;
    tables.SetTemplate(TEST_MODE, {'$', 2, 1, ',', 'X'});
    tables.SetTemplate(MODE_REL16, {1});
    tables.SetTemplate(MODE_BLOCK_MOVE, {'$', 1});
    ASSERT_TRUE(tables.Load(dir.Path()));
    // The third byte is zero here as it would be when absent; only the mask tells a real zero from
    // a byte that is not there.
    const uint8_t bytes[4] = {0xBD, 0x34, 0, 0};
    struct {
        int mode;
        // Bit n stands for instruction byte n: 4 marks byte 2, and 6 marks bytes 1 and 2. A branch
        // target needs its whole operand, so one missing byte blanks all four digits.
        unsigned missing;
        std::string expected;
    } cases[] = {
        {TEST_MODE, 0u, "$0034,X" + Filler(7)}, {TEST_MODE, 4u, "$  34,X" + Filler(7)},
        {TEST_MODE, 6u, "$    ,X" + Filler(7)}, {MODE_REL16, 4u, "    " + Filler(11)},
        {MODE_REL16, 0u, "1037" + Filler(11)},  {MODE_BLOCK_MOVE, 4u, "$  ,$34" + Filler(8)},
    };
    for (const auto& c : cases) {
        OperandTemplate tmpl;
        // ReadOperandTemplate starts at the current template position, so the seek has to come
        // first in each round.
        SeekTemplate(c.mode);
        ReadOperandTemplate(c.mode, &tmpl);
        char out[OPERAND_BUFFER];
        // The text is taken by the returned length. 0x1003 is the position behind the instruction:
        // 0x1003 + 0x0034 gives the 1037 of the unmasked branch case.
        int length = ExpandOperand(tmpl, c.mode, bytes, c.missing, 0x1003, OFFSET_HEX, out);
        EXPECT_EQ(std::string(out, size_t(length)), c.expected)
            << "mode " << c.mode << " missing " << c.missing;
    }
}

// The digit writer the listing lines use gives FormatOffset's digits.
TEST(WriteOffsetDigits, MatchesFormatOffset) {
    // The values sit around places where digits change: the 0x8000 bank edge, 999999 to 1000000,
    // the 4 MiB end, and values near 2^32 such as a target wrapped below zero.
    const uint32_t offsets[] = {0,        1,          0x7FFF,     0x8000,     0x123456,
                                0x3FFFFF, 0x400000,   0x7FFFFF,   1234567,    999999,
                                1000000,  0xFFFFFF82, 0xFFFFFFFF, 0x80000000, 0xC00000};
    for (unsigned mode : {0u, 1u, 2u, 3u, 4u, 255u}) {
        // FormatOffset reads the notation from this global while WriteOffsetDigits gets it as an
        // argument, so both must be set alike. Modes 4 and 255 lie beyond the four notations and
        // have to agree as well.
        g_offsetMode = uint8_t(mode);
        for (uint32_t offset : offsets) {
            for (int count : {4, 6, 8}) {
                // Eight characters fit the largest count without a terminator, hence the string
                // built from n.
                char out[8];
                int n = WriteOffsetDigits(out, offset, count, mode);
                EXPECT_EQ(std::string(out, size_t(n)), FormatOffset(offset, count).str())
                    << "mode " << mode << " offset " << offset << " count " << count;
            }
        }
    }
    // This test has no fixture to put the global back.
    g_offsetMode = OFFSET_DECIMAL;
}

} // namespace
