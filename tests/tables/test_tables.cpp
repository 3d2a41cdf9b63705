// Checks the generated ASM format files beside the test program against what
// the disassembler relies on, against known 65816 instructions, and checks
// that the generator refuses broken sources.
#include "ProgramDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Loads four byte tables that describe the 65816 opcodes and tests them against each other,
// against hand-written listing rows and through an outside assembler. The mode of an opcode picks
// a 16-byte template, which Expand turns into operand text; BytesRead and WidenedMode supply the
// column and width rules, written out here independently of the disassembler. The TableFiles tests
// share one Tables object, whose accessors rely on full-size files, so tests that index the tables
// assert sizes first. The TableGenerator tests run the generator program on the table source,
// whole or with one line edited, and judge its exit status and output folder.
constexpr int MODE_IMM_MX = 0;
constexpr int MODE_REL8 = 2;
constexpr int MODE_REL16 = 3;
// One placeholder stands for both bank bytes in this mode, so it is not an index into the
// instruction.
constexpr int MODE_BLOCK_MOVE = 23;
// Takes the place of MODE_IMM_MX when the governing flag is 0; no opcode may be stored with it.
constexpr int MODE_IMM16 = 26;
// Ends the operand text and pads the rest of a template, so this byte cannot itself appear as
// text.
constexpr uint8_t FILLER = 0xA0;

// Directory of this test program, where the build puts the table files.
fs::path ProgramDirectory() {
    return fs::path(GetProgramDirectory().c_str());
}

// A file that cannot be opened gives an empty vector and no error; a missing table shows up only
// through its size.
std::vector<uint8_t> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The files as raw bytes: admd and len have one byte per opcode, mne three letters per opcode,
// frmt 16 bytes per mode. Load does not check the sizes.
struct Tables {
    std::vector<uint8_t> admd, frmt, len, mne;

    static Tables Load(const fs::path& dir) {
        return {ReadWhole(dir / "65816.admd"), ReadWhole(dir / "65816.frmt"),
                ReadWhole(dir / "65816.len"), ReadWhole(dir / "65816.mne")};
    }
    // The file counts modes from 1, the code from 0: a stored 27 is mode 26, and a stored 0 would
    // come out as -1. A short file makes at() throw.
    int Mode(int op) const { return admd.at(op) - 1; }
    int Operands(int op) const { return len.at(op); }
    // Plain iterator arithmetic without a bounds check, so mne must hold all 768 bytes. Opcode 2,
    // for example, takes bytes 6 to 8.
    std::string Mnemonic(int op) const {
        return std::string(mne.begin() + op * 3, mne.begin() + op * 3 + 3);
    }
    // Rounds down, so a partial template at the end is not counted.
    int TemplateCount() const { return int(frmt.size() / 16); }
    // The mode must lie in 0 to TemplateCount() - 1; nothing here checks it. The pointer goes into
    // frmt and lives as long as that vector is unchanged.
    const uint8_t* Template(int mode) const { return frmt.data() + mode * 16; }
};

// Read once, at the first call, and kept for the whole run of the program.
const Tables& Generated() {
    static const Tables tables = Tables::Load(ProgramDirectory());
    return tables;
}

// Columns a template byte costs in the given mode.
int Columns(uint8_t b, int mode) {
    // Bytes 0 to 3 are placeholders; from 4 up a byte is a character and costs one column.
    if (b >= 4)
        return 1;
    // A placeholder costs one column more than the text Expand writes for it: 5 for four digits, 7
    // for the six characters of a bank pair, 3 for two digits.
    if (mode == MODE_REL8 || mode == MODE_REL16)
        return 5;
    return mode == MODE_BLOCK_MOVE ? 7 : 3;
}

// The template bytes the disassembler reads before its 16 columns are used.
std::vector<uint8_t> BytesRead(const uint8_t* tmpl, int mode) {
    // The column count is tested before each byte, so the last one read may run past column 16.
    // "$<3><2><1>,X" uses 1 + 9 + 2 = 12 columns, then four fillers are read: 10 bytes in all.
    std::vector<uint8_t> read;
    for (int i = 0, column = 0; i < 16 && column < 16; ++i) {
        read.push_back(tmpl[i]);
        column += Columns(tmpl[i], mode);
    }
    return read;
}

std::string Hex(unsigned value, int digits) {
    char buffer[16];
    // The width is only a minimum, so a large value gives more digits than asked for.
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    std::string s = buffer;
    // Keeping the last digits drops the bank from an address: 0x1A003 in 4 digits is A003.
    return s.substr(s.size() - size_t(digits));
}

// Reference expansion of a template: the operand text up to the filler,
// with relative targets in 4 hexadecimal digits counted from `next`, the
// offset of the following instruction.
std::string Expand(const uint8_t* tmpl, int mode, const std::array<uint8_t, 4>& bytes,
                   uint32_t next) {
    std::string text;
    for (uint8_t b : BytesRead(tmpl, mode)) {
        if (b == FILLER)
            break;
        if (b >= 4) {
            text += char(b);
        } else if (mode == MODE_REL8) {
            // The cast makes the displacement signed: with `next` 0x1002, byte 0x12 gives 1014 and
            // 0xFE, which is -2, gives 1000.
            text += Hex(next + uint32_t(int8_t(bytes[1])), 4);
        } else if (mode == MODE_REL16) {
            // The low byte comes first: 12 34 is 0x3412, and from 0x1003 that leads to 4415.
            text += Hex(next + uint32_t(int16_t(bytes[1] | bytes[2] << 8)), 4);
        } else if (mode == MODE_BLOCK_MOVE) {
            // The second operand byte is printed first, so 12 34 reads 34,$12. The "$" in front of
            // the pair has to come from the template.
            text += Hex(bytes[2], 2) + ",$" + Hex(bytes[1], 2);
        } else {
            // The placeholder's value is the index of the byte, with the opcode at 0. Template
            // bytes 2 and 1 in that order print operands 12 34 as 3412.
            text += Hex(bytes[b], 2);
        }
    }
    return text;
}

// The immediate-width rule: M decides for low nibble 8..F, X for 0..7.
int WidenedMode(int op, int mode, int m, int x) {
    // Other modes ignore the flags, which is what keeps REP and SEP at one operand byte in any
    // state.
    if (mode != MODE_IMM_MX)
        return mode;
    // 0xA9 ends in 9 and follows M; 0xA2 ends in 2 and follows X. A flag of 0 means 16 bits.
    int flag = (op & 0x0F) >= 8 ? m : x;
    return flag == 0 ? MODE_IMM16 : mode;
}

const std::set<int> kShortBranches = {0x10, 0x30, 0x50, 0x70, 0x80, 0x90, 0xB0, 0xD0, 0xF0};
const std::set<int> kImmediateMX = {0x09, 0x29, 0x49, 0x69, 0x89, 0xA9,
                                    0xC9, 0xE9, 0xA0, 0xA2, 0xC0, 0xE0};

TEST(TableFiles, FilesHaveTheirSizes) {
    const Tables& t = Generated();
    EXPECT_EQ(t.admd.size(), 256u);
    EXPECT_EQ(t.len.size(), 256u);
    EXPECT_EQ(t.mne.size(), 768u);
    EXPECT_EQ(t.frmt.size() % 16, 0u);
    // Mode numbers reach 26, so 27 templates are the least; more are allowed.
    EXPECT_GE(t.frmt.size(), 27u * 16);
}

TEST(TableFiles, OpcodeEntriesMeetTheRequirements) {
    const Tables& t = Generated();
    // The loop below indexes these vectors without bounds checks, so a wrong size has to end the
    // test here.
    ASSERT_EQ(t.admd.size(), 256u);
    ASSERT_EQ(t.len.size(), 256u);
    ASSERT_EQ(t.mne.size(), 768u);
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE("opcode " + Hex(op, 2));
        EXPECT_GE(t.admd[op], 1);
        EXPECT_LT(t.Mode(op), t.TemplateCount()) << "no template for its mode";
        EXPECT_LE(t.Operands(op), 3);
        for (char c : t.Mnemonic(op))
            EXPECT_TRUE(c >= 'A' && c <= 'Z') << "mnemonic " << t.Mnemonic(op);

        int mode = t.Mode(op);
        // Comparing two truth values checks both directions: a short branch stored with another
        // mode fails, and so does any other opcode stored with this one. The next three checks
        // work the same way.
        EXPECT_EQ(mode == MODE_REL8, kShortBranches.count(op) == 1);
        EXPECT_EQ(mode == MODE_REL16, op == 0x82 || op == 0x62);
        EXPECT_EQ(mode == MODE_BLOCK_MOVE, op == 0x44 || op == 0x54);
        EXPECT_EQ(mode == MODE_IMM_MX, kImmediateMX.count(op) == 1);
        EXPECT_NE(mode, MODE_IMM16) << "the 16-bit immediate comes from the width rule only";
        if (mode == MODE_IMM_MX) {
            EXPECT_EQ(t.Operands(op), 1) << "8-bit form; the run adds the second byte";
            // The rule decides by the low nibble; index-register immediates need X.
            bool index = op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0;
            EXPECT_EQ((op & 0x0F) < 8, index);
        }
    }
    // REP and SEP take an 8-bit flag mask whatever M and X are. Under MODE_IMM_MX their operand
    // would grow to two bytes when the flag is clear.
    for (int op : {0xC2, 0xE2}) {
        EXPECT_NE(t.Mode(op), MODE_IMM_MX);
        EXPECT_EQ(t.Operands(op), 1);
    }
}

TEST(TableFiles, EveryTemplateFitsItsColumnsAndItsInstructions) {
    const Tables& t = Generated();
    ASSERT_EQ(t.admd.size(), 256u);
    ASSERT_EQ(t.len.size(), 256u);
    ASSERT_GE(t.TemplateCount(), 27);
    for (int mode = 0; mode < t.TemplateCount(); ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::vector<uint8_t> read = BytesRead(t.Template(mode), mode);
        auto filler = std::find(read.begin(), read.end(), FILLER);
        // Has to be fatal, as the steps below use `filler` as the end of the operand text.
        ASSERT_NE(filler, read.end()) << "no filler byte within 16 columns";
        // Behind the operand text only filler follows.
        for (auto it = filler; it != read.end(); ++it)
            EXPECT_EQ(*it, FILLER);
        int placeholders =
            int(std::count_if(read.begin(), filler, [](uint8_t b) { return b < 4; }));
        // The single placeholder stands for the whole target or bank pair; a second one would
        // print it again.
        if (mode == MODE_REL8 || mode == MODE_REL16 || mode == MODE_BLOCK_MOVE) {
            EXPECT_EQ(placeholders, 1);
        }
    }
    // Ordinary placeholders name only bytes the instruction has.
    for (int op = 0; op < 256; ++op) {
        int mode = t.Mode(op);
        ASSERT_LT(mode, t.TemplateCount());
        // Pairs of a mode and the operand bytes available in it. A width-following opcode is
        // checked in both forms: 0xA9 gives mode 0 with 1 byte and mode 26 with 2.
        std::vector<std::pair<int, int>> uses = {{mode, t.Operands(op)}};
        if (mode == MODE_IMM_MX)
            uses.push_back({MODE_IMM16, t.Operands(op) + 1});
        for (auto [used, operands] : uses) {
            // Placeholder values are not byte indexes in these modes. What counts is that Expand's
            // reads are covered: one operand byte for MODE_REL8, two for the other two.
            if (used == MODE_REL8 || used == MODE_REL16 || used == MODE_BLOCK_MOVE) {
                EXPECT_GE(operands, used == MODE_REL8 ? 1 : 2) << "opcode " << Hex(op, 2);
                continue;
            }
            for (uint8_t b : BytesRead(t.Template(used), used)) {
                if (b < 4) {
                    // Placeholder 2 in an instruction with one operand byte would print a byte of
                    // the next instruction.
                    EXPECT_LE(b, operands) << "opcode " << Hex(op, 2) << " mode " << used;
                }
            }
        }
    }
}

// One expected listing line. The flags matter only to width-following immediates: LDX with m = 0
// and x = 1 must stay at 8 bits, which shows that X decides and not M. The REP and SEP rows clear
// both flags to show that their operand does not widen.
struct Known {
    int op;
    int m, x; // flags in force (1 = 8 bits)
    const char* mnemonic;
    const char* operand; // operand text for bytes 12 34 56 at offset 0x1000
    int length;          // whole instruction
};

// Bytes op 12 34 56 at offset 0x1000, so branch targets count from
// 0x1000 + length.
const Known kKnown[] = {
    {0xA9, 1, 1, "LDA", "#$12", 2},      {0xA9, 0, 1, "LDA", "#$3412", 3},
    {0x09, 0, 1, "ORA", "#$3412", 3},    {0x89, 1, 0, "BIT", "#$12", 2},
    {0xA2, 0, 1, "LDX", "#$12", 2},      {0xA2, 1, 0, "LDX", "#$3412", 3},
    {0xC0, 1, 0, "CPY", "#$3412", 3},    {0xE0, 0, 1, "CPX", "#$12", 2},
    {0xC2, 0, 0, "REP", "#$12", 2},      {0xE2, 0, 0, "SEP", "#$12", 2},
    {0x00, 1, 1, "BRK", "$12", 2},       {0x02, 1, 1, "COP", "$12", 2},
    {0x42, 1, 1, "WDM", "$12", 2},       {0xAD, 1, 1, "LDA", "$3412", 3},
    {0xAF, 1, 1, "LDA", "$563412", 4},   {0xBD, 1, 1, "LDA", "$3412,X", 3},
    {0xBF, 1, 1, "LDA", "$563412,X", 4}, {0xB9, 1, 1, "LDA", "$3412,Y", 3},
    {0xBE, 1, 1, "LDX", "$3412,Y", 3},   {0xA5, 1, 1, "LDA", "$12", 2},
    {0xB5, 1, 1, "LDA", "$12,X", 2},     {0xB6, 1, 1, "LDX", "$12,Y", 2},
    {0xB2, 1, 1, "LDA", "($12)", 2},     {0xA1, 1, 1, "LDA", "($12,X)", 2},
    {0xB1, 1, 1, "LDA", "($12),Y", 2},   {0xA7, 1, 1, "LDA", "[$12]", 2},
    {0xB7, 1, 1, "LDA", "[$12],Y", 2},   {0xA3, 1, 1, "LDA", "$12,S", 2},
    {0xB3, 1, 1, "LDA", "($12,S),Y", 2}, {0x4C, 1, 1, "JMP", "$3412", 3},
    {0x6C, 1, 1, "JMP", "($3412)", 3},   {0x7C, 1, 1, "JMP", "($3412,X)", 3},
    {0x5C, 1, 1, "JML", "$563412", 4},   {0xDC, 1, 1, "JML", "[$3412]", 3},
    {0x20, 1, 1, "JSR", "$3412", 3},     {0xFC, 1, 1, "JSR", "($3412,X)", 3},
    {0x22, 1, 1, "JSL", "$563412", 4},   {0x54, 1, 1, "MVN", "$34,$12", 3},
    {0x44, 1, 1, "MVP", "$34,$12", 3},   {0xD0, 1, 1, "BNE", "1014", 2},
    {0x80, 1, 1, "BRA", "1014", 2},      {0x82, 1, 1, "BRL", "4415", 3},
    {0x62, 1, 1, "PER", "4415", 3},      {0xF4, 1, 1, "PEA", "$3412", 3},
    {0xD4, 1, 1, "PEI", "($12)", 2},     {0x0A, 1, 1, "ASL", "A", 1},
    {0x1A, 1, 1, "INC", "A", 1},         {0xEA, 1, 1, "NOP", "", 1},
    {0x08, 1, 1, "PHP", "", 1},          {0x28, 1, 1, "PLP", "", 1},
    {0x60, 1, 1, "RTS", "", 1},          {0x6B, 1, 1, "RTL", "", 1},
    {0x40, 1, 1, "RTI", "", 1},          {0xFB, 1, 1, "XCE", "", 1},
    {0x9C, 1, 1, "STZ", "$3412", 3},     {0x64, 1, 1, "STZ", "$12", 2},
    {0x04, 1, 1, "TSB", "$12", 2},       {0x1C, 1, 1, "TRB", "$3412", 3},
};

TEST(TableFiles, KnownInstructionsReadAsExpected) {
    const Tables& t = Generated();
    ASSERT_EQ(t.admd.size(), 256u);
    ASSERT_EQ(t.len.size(), 256u);
    ASSERT_EQ(t.mne.size(), 768u);
    std::set<int> modesSeen, lengthsSeen;
    for (const Known& k : kKnown) {
        SCOPED_TRACE(std::string("opcode ") + Hex(k.op, 2) + " " + k.mnemonic);
        int mode = WidenedMode(k.op, t.Mode(k.op), k.m, k.x);
        // Opcode byte, stored operand bytes, and one more if the mode was widened: 0xA9 with M
        // clear is 1 + 1 + 1 = 3.
        int length = t.Operands(k.op) + 1 + (mode != t.Mode(k.op) ? 1 : 0);
        // Template does no range check, so an unknown mode must stop the test before the pointer
        // is used.
        ASSERT_LT(mode, t.TemplateCount());
        EXPECT_EQ(t.Mnemonic(k.op), k.mnemonic);
        EXPECT_EQ(length, k.length);
        std::array<uint8_t, 4> bytes = {uint8_t(k.op), 0x12, 0x34, 0x56};
        EXPECT_EQ(Expand(t.Template(mode), mode, bytes, 0x1000 + uint32_t(length)), k.operand);
        modesSeen.insert(mode);
        lengthsSeen.insert(length);
    }
    // The rows reach every mode in use and every instruction length.
    std::set<int> modesUsed = {MODE_IMM16};
    // MODE_IMM16 was put in by hand because no table entry stores it; the stored modes join it
    // here.
    for (int op = 0; op < 256; ++op)
        modesUsed.insert(t.Mode(op));
    // Whoever gives an opcode a new mode must also add a row to kKnown, or the two sets differ.
    EXPECT_EQ(modesSeen, modesUsed);
    EXPECT_EQ(lengthsSeen, (std::set<int>{1, 2, 3, 4}));
}

TEST(TableFiles, BackwardBranchesCountFromTheNextInstruction) {
    const Tables& t = Generated();
    ASSERT_GE(t.TemplateCount(), 27);
    // BNE -2 at 0x1000 loops onto itself; BRL -32768 at 0x12000 lands at 0xA003.
    EXPECT_EQ(Expand(t.Template(t.Mode(0xD0)), MODE_REL8, {0xD0, 0xFE, 0, 0}, 0x1002), "1000");
    // Bytes 00 80 are 0x8000, which as a signed number is -32768; 0x12003 less 0x8000 is 0xA003.
    EXPECT_EQ(Expand(t.Template(t.Mode(0x82)), MODE_REL16, {0x82, 0x00, 0x80, 0}, 0x12003), "A003");
}

// ---- the generator ----------------------------------------------------

std::string ReadText(const fs::path& path) {
    // An unreadable file gives an empty string, which TableGenerator's SetUp turns into a failure.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the line that starts with `prefix` (removes it when `line` is
// empty); fails the test when no line starts so.
std::string WithLine(const std::string& source, const std::string& prefix,
                     const std::string& line) {
    std::istringstream in(source);
    std::string out, row;
    bool found = false;
    while (std::getline(in, row)) {
        // Only the first match is replaced; later rows with the same prefix are kept. The prefix
        // must match the spacing of the source exactly, as in "mode  2 " with its two spaces.
        if (!found && row.rfind(prefix, 0) == 0) {
            found = true;
            // `line` may itself contain a line break and so put in two rows, as the
            // duplicate-opcode case does.
            if (!line.empty())
                out += line + "\n";
            continue;
        }
        out += row + "\n";
    }
    // Without this check a prefix that matches nothing would pass the source on unedited, and the
    // fault would seem to lie with the generator.
    EXPECT_TRUE(found) << "no line starts with '" << prefix << "'";
    return out;
}

// A fresh directory per test case, removed afterwards.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep test programs that run at the same time out of
        // each other's folders.
        m_dir = fs::temp_directory_path() /
                ("zova-tables-" + std::to_string(getpid()) + "-" + info->name());
        // A run that was cut short may have left a folder of this name, and old output in it would
        // mislead Wrote().
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

class TableGenerator : public Scratch {
protected:
    void SetUp() override {
        // This override replaces the base version, so it must call it; otherwise m_dir stays
        // empty.
        Scratch::SetUp();
        m_source = ReadText(ZOVA_TABLE_SOURCE);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no case works
        // on an empty source.
        ASSERT_FALSE(m_source.empty());
    }

    // Runs the generator on `text`; gives its exit status.
    int Run(const std::string& text) {
        fs::path src = m_dir / "source.txt";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the generator reads it.
        std::ofstream(src, std::ios::binary) << text;
        std::string command = std::string("'") + ZOVA_MKTABLES + "' '" + src.string() + "' '" +
                              (m_dir / "out").string() + "' 2>/dev/null";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. An end by signal gives -1, so a
        // crash does not pass for a refusal, which is exit status 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Nothing in this class creates "out", so its presence means that the generator wrote
    // something.
    bool Wrote() const { return fs::exists(m_dir / "out"); }

    std::string m_source;
};

// Compares whole files, so this also fails when the tables beside the program were built from a
// different source than the current one.
TEST_F(TableGenerator, RebuildsTheTablesBesideTheProgram) {
    ASSERT_EQ(Run(m_source), 0);
    Tables fresh = Tables::Load(m_dir / "out");
    const Tables& built = Generated();
    EXPECT_EQ(fresh.admd, built.admd);
    EXPECT_EQ(fresh.frmt, built.frmt);
    EXPECT_EQ(fresh.len, built.len);
    EXPECT_EQ(fresh.mne, built.mne);
}

TEST_F(TableGenerator, RefusesBrokenSources) {
    struct Case {
        const char* what;
        const char* prefix;
        const char* line;
    };
    // Each case makes one edit to a source that is otherwise accepted, so the refusal can be put
    // down to that edit. In the over-budget case "$", three placeholders and ",XXXXX" cost 1 + 9 +
    // 6 = 16 columns, which leaves no room for a filler.
    const Case cases[] = {
        {"REP as width-following immediate", "op C2 ", "op C2 REP imm 1"},
        {"SEP with two bytes", "op E2 ", "op E2 SEP imm8 2"},
        {"missing opcode", "op 42 ", ""},
        {"duplicate opcode", "op 43 ", "op 43 EOR sr 1\nop 42 WDM sig 1"},
        {"template over budget", "mode 17 ", "mode 17 longx \"$<3><2><1>,XXXXX\""},
        {"template naming an absent byte", "op A5 ", "op A5 LDA abs 1"},
        {"branch outside mode 2", "op 80 ", "op 80 BRA abs 2"},
        {"BRL outside mode 3", "op 82 ", "op 82 BRL abs 2"},
        {"block move outside mode 23", "op 54 ", "op 54 MVN abs 2"},
        {"other opcode in mode 23", "op 45 ", "op 45 EOR move 2"},
        {"16-bit immediate mode missing", "mode 26 ", ""},
        {"gap in the mode numbers", "mode 25 ", "mode 27 sig \"$<1>\""},
        {"branch template with two placeholders", "mode  2 ", "mode 2 rel8 \"<1><1>\""},
        {"width-following immediate of three bytes", "op A9 ", "op A9 LDA imm 3"},
        {"operand count of four", "op AF ", "op AF LDA long 4"},
        {"unknown mode name", "op EA ", "op EA NOP nothing 0"},
        {"two-character mnemonic", "op EA ", "op EA NO imp 0"},
        {"unknown row", "op EA ", "opcode EA NOP imp 0"},
        {"unclosed template", "mode 24 ", "mode 24 acc \"A"},
        {"unknown template item", "mode 24 ", "mode 24 acc \"<4>\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(WithLine(m_source, c.prefix, c.line)), 1);
        // The cases share one folder, so output left by one of them makes the later ones fail here
        // too.
        EXPECT_FALSE(Wrote());
    }
}

// Every opcode's operand text, fed to the installed 65816 assembler (cl65
// from cc65), must give back the opcode and its operand bytes: a check of
// all 256 rows, not only the known ones above.
using TableAssembly = Scratch;

TEST_F(TableAssembly, EveryOperandTextAssemblesToItsBytes) {
    if (std::system("command -v cl65 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cl65 is not installed";
    const Tables& t = Generated();
    ASSERT_EQ(t.admd.size(), 256u);
    ASSERT_EQ(t.len.size(), 256u);
    ASSERT_EQ(t.mne.size(), 768u);
    struct Line {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    std::vector<Line> lines;
    // The origin must equal the start value of `at`, or branch targets would assemble to other
    // displacements. Both widths start at 8 bits, to match the stored form of the immediates.
    std::string source = ".p816\n.org $1000\n.a8\n.i8\n";
    uint32_t at = 0x1000;
    for (int op = 0; op < 256; ++op) {
        int stored = t.Mode(op);
        ASSERT_LT(stored, t.TemplateCount());
        // Width-following immediates go in twice, first with one operand byte and then with two.
        for (int wide = 0; wide < (stored == MODE_IMM_MX ? 2 : 1); ++wide) {
            int mode = wide ? MODE_IMM16 : stored;
            int length = t.Operands(op) + 1 + wide;
            std::array<uint8_t, 4> bytes = {uint8_t(op), 0x12, 0x34, 0x56};
            std::string text = Expand(t.Template(mode), mode, bytes, at + uint32_t(length));
            // The listing writes branch targets without a prefix; block-move
            // banks are immediates to this assembler.
            std::string asmText = text;
            if (mode == MODE_REL8 || mode == MODE_REL16)
                asmText = "$" + text;
            // The text "$34,$12" becomes "#$34,#$12": two digits from position 1, then the rest
            // from position 4, which brings its own "$".
            if (mode == MODE_BLOCK_MOVE)
                asmText = "#$" + text.substr(1, 2) + ",#" + text.substr(4);
            const char* width = (op & 0x0F) >= 8 ? ".a" : ".i";
            if (wide)
                source += std::string(width) + "16\n";
            source += "    " + t.Mnemonic(op) + " " + asmText + "\n";
            // Back to 8 bits, or the next immediate governed by the same flag would assemble one
            // byte too long.
            if (wide)
                source += std::string(width) + "8\n";
            // Keeps the listing's own text for the failure message, not the form adapted for the
            // assembler.
            lines.push_back({t.Mnemonic(op) + " " + text, {bytes.begin(), bytes.begin() + length}});
            // Follows the assembler's address, since the next branch target is counted from it.
            at += uint32_t(length);
        }
    }
    std::ofstream(m_dir / "all.s", std::ios::binary) << source;
    std::string command =
        "cd '" + m_dir.string() + "' && cl65 -t none --cpu 65816 -o all.bin all.s > log.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(m_dir / "log.txt");

    std::vector<uint8_t> code = ReadWhole(m_dir / "all.bin");
    // Makes the iterator ranges below valid. The file starts with the first instruction, so the
    // origin is subtracted.
    ASSERT_EQ(code.size(), size_t(at - 0x1000));
    size_t pos = 0;
    for (const Line& line : lines) {
        std::vector<uint8_t> got(code.begin() + long(pos),
                                 code.begin() + long(pos + line.bytes.size()));
        EXPECT_EQ(got, line.bytes) << line.text;
        // Steps by the expected length. An instruction that came out longer or shorter shifts the
        // ones behind it, so the first failure reported is the one to look at.
        pos += line.bytes.size();
    }
}

} // namespace
