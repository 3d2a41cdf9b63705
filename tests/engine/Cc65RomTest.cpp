// A ROM assembled by ca65 from tests/fixtures/cc65/program.s, disassembled
// with the shipped tables: every line's offset, bytes, mnemonic, operand and
// register widths against what the source says.
#include "RunFixture.h"

#include <fstream>
#include <iterator>

namespace {

// One row of the expected listing. m and x are the flags the instruction is decoded with, so a
// change shows only from the next row on: REP #$30 is listed with 1, 1 and the LDA after it with
// 0, 0.
struct Expected {
    const char* offset; // hexadecimal notation
    const char* bytes;
    const char* mnemonic; // nullptr: the separator line
    const char* operand;
    int m, x;
};

// From the source: widths as its .a8/.a16/.i8/.i16 say, separators after
// JMP, RTS and JML, branch targets as offsets in the file.
const Expected PROGRAM[] = {
    {"00/0000", "78", "SEI", "", 1, 1},
    {"00/0001", "18", "CLC", "", 1, 1},
    {"00/0002", "FB", "XCE", "", 1, 1},
    {"00/0003", "A9 12", "LDA", "#$12", 1, 1},
    {"00/0005", "A2 34", "LDX", "#$34", 1, 1},
    {"00/0007", "C2 30", "REP", "#$30", 1, 1},
    {"00/0009", "A9 34 12", "LDA", "#$1234", 0, 0},
    {"00/000C", "A2 78 56", "LDX", "#$5678", 0, 0},
    {"00/000F", "A0 BC 9A", "LDY", "#$9ABC", 0, 0},
    {"00/0012", "E2 20", "SEP", "#$20", 0, 0},
    {"00/0014", "A9 56", "LDA", "#$56", 1, 0},
    {"00/0016", "E0 F0 DE", "CPX", "#$DEF0", 1, 0},
    {"00/0019", "08", "PHP", "", 1, 0},
    {"00/001A", "E2 10", "SEP", "#$10", 1, 0},
    {"00/001C", "A2 01", "LDX", "#$01", 1, 1},
    {"00/001E", "C2 20", "REP", "#$20", 1, 1},
    {"00/0020", "09 11 11", "ORA", "#$1111", 0, 1},
    {"00/0023", "28", "PLP", "", 0, 1},
    {"00/0024", "29 22", "AND", "#$22", 1, 0},
    {"00/0026", "A0 33 33", "LDY", "#$3333", 1, 0},
    {"00/0029", "CA", "DEX", "", 1, 0},
    {"00/002A", "D0 FD", "BNE", "0029", 1, 0},
    {"00/002C", "80 01", "BRA", "002F", 1, 0},
    {"00/002E", "EA", "NOP", "", 1, 0},
    {"00/002F", "82 01 00", "BRL", "0033", 1, 0},
    {"00/0032", "EA", "NOP", "", 1, 0},
    {"00/0033", "54 7F 7E", "MVN", "$7E,$7F", 1, 0},
    {"00/0036", "AF 56 34 12", "LDA", "$123456", 1, 0},
    {"00/003A", "9F 00 00 7E", "STA", "$7E0000,X", 1, 0},
    {"00/003E", "B7 10", "LDA", "[$10],Y", 1, 0},
    {"00/0040", "22 00 80 C0", "JSL", "$C08000", 1, 0},
    {"00/0044", "62 E2 FF", "PER", "0029", 1, 0},
    {"00/0047", "4C 4A 80", "JMP", "$804A", 1, 0},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"00/004A", "A9 AB", "LDA", "#$AB", 1, 1},
    {"00/004C", "C2 10", "REP", "#$10", 1, 1},
    {"00/004E", "A2 EF CD", "LDX", "#$CDEF", 1, 0},
    {"00/0051", "60", "RTS", "", 1, 0},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
    {"00/0052", "E2 30", "SEP", "#$30", 1, 1},
    {"00/0054", "5C 00 80 01", "JML", "$018000", 1, 1},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
};

// Runs the disassembly once over the assembled program, then compares the recorded lines with
// PROGRAM index by index, cutting each into its fixed columns.
TEST(Cc65Rom, DisassembledLineByLine) {
    std::ifstream file(ZOVA_FIXTURES "/cc65/program.bin", std::ios::binary);
    ByteVector rom{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(rom.size(), 256u);
    ScratchDir dir;
    ASSERT_TRUE(LoadShippedTables());
    ASSERT_TRUE(LoadRom(dir.Path(), rom));

    RecordingView view;
    view.offsetMode = OFFSET_HEX;
    // These start flags also return after a separator: the JMP row has X at 0, yet the row at
    // 00/004A is back at 1, 1.
    view.accIs8Bit = 1;
    view.indexIs8Bit = 1;
    view.startText = "0";
    view.endText = "57"; // the last byte of the JML
    view.Install();
    // A direct call, so the lines are complete when it returns.
    DisassemblyThread(&g_runBindings);
    g_runBindings = RunBindings();

    // Has to stop the test on a mismatch, because the loop uses one index for both; the three
    // separator rows count as lines.
    ASSERT_EQ(view.lines.size(), std::size(PROGRAM));
    for (size_t i = 0; i < std::size(PROGRAM); ++i) {
        const Expected& e = PROGRAM[i];
        const std::string& line = view.lines[i];
        SCOPED_TRACE("line " + std::to_string(i) + ": " + line);
        // The other pointers of a separator row are null too, so the row must be left before they
        // are compared.
        if (!e.mnemonic) {
            EXPECT_EQ(line, "");
            continue;
        }
        // Guards the fixed positions below: substr throws when its start lies past the end.
        ASSERT_GT(line.size(), 33u);
        EXPECT_EQ(line.substr(0, 7), e.offset);
        // Four byte pairs and the blanks between them fill 11 columns. Shorter instructions are
        // padded, so "A9 12" is what remains of 11 characters once the trailing blanks are cut.
        std::string bytes = line.substr(9, 11);
        EXPECT_EQ(bytes.substr(0, bytes.find_last_not_of(' ') + 1), e.bytes);
        EXPECT_EQ(line[20], '\t');
        EXPECT_EQ(line.substr(21, 3), e.mnemonic);
        // The operand starts at column 25 and runs to the first 0xA0: for #$12 that is column 29,
        // which gives four characters.
        size_t filler = line.find('\xA0');
        ASSERT_NE(filler, std::string::npos);
        EXPECT_EQ(line.substr(25, filler - 25), e.operand);
        // Taken from the end of the line, where a tab, M:1, a blank and X:1 make eight characters.
        EXPECT_EQ(line.substr(line.size() - 8),
                  std::string("\tM:") + char('0' + e.m) + " X:" + char('0' + e.x));
    }
    g_romImage.Unload();
}

} // namespace
