// The disassembly run, called on the test's own thread, through the
// recording view: start-up, lines, flags, separators, ranges and ends.
#include "RunFixture.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

using Kind = RecordingView::Kind;
using R = RecordingView;

// A run begins with these reads in this order, before it changes anything in the view. A refused
// run makes them too, which is why they are kept apart from the calls that follow.
const std::vector<Kind> START_UP_READS = {R::GET_M,          R::GET_X,         R::GET_RANGE_MODE,
                                          R::GET_SELECTION,  R::GET_TOP_INDEX, R::GET_OFFSET_MODE,
                                          R::GET_START_TEXT, R::GET_END_TEXT};

std::vector<Kind> Join(std::vector<Kind> a, const std::vector<Kind>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using RunTest = RunFixture;

// Start and end are the same offset, and the end is inclusive, so exactly one instruction is
// listed. M is 0, which makes the LDA three bytes long.
TEST_F(RunTest, WholeLineExample) {
    ByteVector rom(0x8000, 0xEA);
    rom.insert(rom.end(), {0xA9, 0x34, 0x12});
    Load(rom);
    view.offsetMode = OFFSET_HEX;
    view.accIs8Bit = 0;
    view.indexIs8Bit = 1;
    view.startText = "8000";
    view.endText = "8000";
    Run();
    ASSERT_EQ(view.lines.size(), 1u);
    // The operand text is 14 characters: "#$1234" costs 2 + 3 + 3 = 8 of the 16 columns, and 8
    // fillers use up the rest.
    const std::string expected = "00/8000: A9 34 12   \tLDA #$1234" + Filler(8) + "\tM:0 X:1";
    EXPECT_EQ(view.lines[0], expected);
    EXPECT_EQ(view.lines[0].size(), 47u);
    // The flag digits sit at fixed columns: 21 characters up to the first tab, 4 for the mnemonic,
    // 14 for the operand and a tab put 'M' at index 40.
    EXPECT_EQ(view.lines[0][42], '0');
    EXPECT_EQ(view.lines[0][46], '1');
    EXPECT_EQ(view.lineOffsets[0], 0x8000u);
    EXPECT_EQ(g_startOffset.load(), 0x8000u);
    // The cursor stops right behind the listed instruction, 0x8000 + 3.
    EXPECT_EQ(g_romImage.Tell(), 0x8003u);
}

// The whole sequence of view calls of a small run, and the progress
// positions of a count of three instructions.
TEST_F(RunTest, CallsOfAnOpcodeCountRunInOrder) {
    Load({0xEA, 0xEA, 0xEA, 0xEA});
    view.rangeMode = RANGE_OPCODE_COUNT;
    view.endText = "3";
    view.selection = 1;
    view.topIndex = 2;
    std::vector<int> runningDuringRun;
    // The callback runs inside the run, so it can see g_isRunning while a line is being added.
    view.onAddString = [&](size_t) { runningDuringRun.push_back(g_isRunning.load()); };
    Run();

    const std::vector<Kind> expected =
        Join(START_UP_READS, {R::RESET_CONTENT, R::SET_POS, R::SET_CAPTION, R::ADD_STRING,
                              R::SET_POS, R::ADD_STRING, R::SET_POS, R::ADD_STRING, R::SET_POS,
                              R::SET_TIME, R::SET_TOP_INDEX, R::SET_SELECTION, R::SET_CAPTION});
    EXPECT_EQ(view.Kinds(), expected);
    // After each line the position is done * 100 / 3, rounded down. The last line uses up the
    // count, so its position is the final 100 and is sent only once.
    EXPECT_EQ(view.Positions(), (std::vector<int>{0, 33, 66, 100}));
    // Eight start-up reads take indices 0 to 7, then come the reset and the first position, so the
    // caption is call 10.
    EXPECT_EQ(view.calls[10].text, "Stop");
    EXPECT_EQ(view.calls.back().text, "Start");
    EXPECT_EQ(view.timeText.size(), 6u);
    EXPECT_EQ(view.timeText.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.selection, 1);
    EXPECT_EQ(view.topIndex, 2);
    EXPECT_EQ(runningDuringRun, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(g_isRunning.load(), 0);
    EXPECT_EQ(g_stopRequested.load(), 0);
    for (const auto& call : view.calls) {
        // Calls that read or change the listing as a whole have to go through the listing state,
        // whereas added lines must not.
        bool listCall = call.kind == R::GET_SELECTION || call.kind == R::GET_TOP_INDEX ||
                        call.kind == R::RESET_CONTENT || call.kind == R::SET_TOP_INDEX ||
                        call.kind == R::SET_SELECTION;
        if (listCall) {
            EXPECT_TRUE(call.viaListingState) << "kind " << call.kind;
        }
        if (call.kind == R::ADD_STRING) {
            EXPECT_FALSE(call.viaListingState);
        }
    }
}

struct RangeCase {
    const char* name;
    ByteVector rom;
    int offsetMode;
    int rangeMode;
    const char* start;
    const char* end;
    int defaultM;
    size_t lines;
    // The first entry is the 0 sent at the start and the last is the closing 100; between them
    // stands one value for each line but the last.
    std::vector<int> positions;
};
// A case shows as its name in test output and test lists.
void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.name;
}

class RunRangeTest : public RunFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RunRangeTest, ListsAndReportsProgress) {
    const RangeCase& c = GetParam();
    Load(c.rom);
    view.offsetMode = c.offsetMode;
    view.rangeMode = c.rangeMode;
    view.startText = c.start;
    view.endText = c.end;
    // The default width matters for the ranges too: it decides whether LDA # is two or three bytes
    // long and so how fast a byte count is used up.
    view.accIs8Bit = c.defaultM;
    Run();
    EXPECT_EQ(view.lines.size(), c.lines);
    EXPECT_EQ(view.Positions(), c.positions);
    EXPECT_EQ(view.caption, "Start");
    EXPECT_EQ(view.timeText.size(), 6u);
    EXPECT_EQ(g_stopRequested.load(), 0);
}

// These vectors must stand above RANGE_CASES, which copies them: objects in one source file are
// initialised from top to bottom.
const ByteVector NOPS_12(12, 0xEA);
const ByteVector NOPS_3(3, 0xEA);

// With an end offset, progress is that of the instruction's last byte: for 0 to 4, the first
// three-byte LDA ends at 2, and 2 * 100 / 4 = 50. A byte count uses the bytes done, so the same
// LDA gives 3 * 100 / 4 = 75. An instruction that begins inside the range is listed whole, and one
// line is listed even for a count of zero. When the image ends first, the position jumps to 100.
const RangeCase RANGE_CASES[] = {
    {"EndEqualsStart",
     {0xEA, 0xEA, 0xEA},
     OFFSET_DECIMAL,
     RANGE_END_OFFSET,
     "0",
     "0",
     0,
     1,
     {0, 100}},
    {"EndInsideSecondInstruction",
     {0xAD, 0, 0, 0xAD, 0, 0, 0xEA},
     OFFSET_DECIMAL,
     RANGE_END_OFFSET,
     "0",
     "4",
     0,
     2,
     {0, 50, 100}},
    {"StartAndEndInHex", NOPS_12, OFFSET_HEX, RANGE_END_OFFSET, "A", "B", 0, 2, {0, 0, 100}},
    {"StartAndEndInLoRom",
     NOPS_12,
     OFFSET_LOROM,
     RANGE_END_OFFSET,
     "008002",
     "008003",
     0,
     2,
     {0, 0, 100}},
    {"EndAtTheLimitIsAccepted",
     {0xEA, 0xEA, 0xEA},
     OFFSET_DECIMAL,
     RANGE_END_OFFSET,
     "0",
     "2147483647",
     0,
     3,
     {0, 0, 0, 100}},
    {"ByteCountStopsOnceReached",
     {0xAD, 0, 0, 0xA9, 1, 0xEA},
     OFFSET_DECIMAL,
     RANGE_BYTE_COUNT,
     "0",
     "4",
     1,
     2,
     {0, 75, 100}},
    {"CountsAreDecimalInHexNotation",
     NOPS_12,
     OFFSET_HEX,
     RANGE_BYTE_COUNT,
     "0",
     "10",
     0,
     10,
     {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    {"OpcodeCountZeroListsOne",
     NOPS_12,
     OFFSET_DECIMAL,
     RANGE_OPCODE_COUNT,
     "0",
     "0",
     0,
     1,
     {0, 100}},
    {"ByteCountWithoutDigitsListsOne",
     NOPS_12,
     OFFSET_DECIMAL,
     RANGE_BYTE_COUNT,
     "0",
     "none",
     0,
     1,
     {0, 100}},
    {"EndOffsetBeyondTheImage",
     {0xEA, 0xEA, 0xEA},
     OFFSET_DECIMAL,
     RANGE_END_OFFSET,
     "0",
     "100",
     0,
     3,
     {0, 0, 1, 100}},
    {"OpcodeCountBeyondTheImage",
     {0xEA, 0xEA, 0xEA},
     OFFSET_DECIMAL,
     RANGE_OPCODE_COUNT,
     "0",
     "10",
     0,
     3,
     {0, 10, 20, 100}},
};

INSTANTIATE_TEST_SUITE_P(Ranges, RunRangeTest, ::testing::ValuesIn(RANGE_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// A refused range makes the reads of the start-up and says why in the
// message line, and nothing else: the listing, caption and state stay as
// they were. A start at or beyond the image's end is refused too.
TEST_F(RunTest, RefusedRangesChangeNothing) {
    // Several rows break more than one rule or sit right at a limit, so the message also pins the
    // order of the checks: an end below the start is reported even when the image is empty.
    struct {
        ByteVector rom;
        int offsetMode;
        int rangeMode;
        const char* start;
        const char* end;
        const char* message;
    } cases[] = {
        {NOPS_3, OFFSET_DECIMAL, RANGE_END_OFFSET, "5", "4", "End offset below start"},
        {NOPS_3, OFFSET_HEX, RANGE_END_OFFSET, "0", "80000000", "End offset above 7FFFFFFF"},
        // Wraps below zero: huge.
        {NOPS_3, OFFSET_HIROM, RANGE_END_OFFSET, "C00010", "008000", "End offset above 7FFFFFFF"},
        {NOPS_3, OFFSET_DECIMAL, -1, "0", "10", "No range mode chosen"},
        {NOPS_3, OFFSET_DECIMAL, 3, "0", "10", "No range mode chosen"},
        {NOPS_3, OFFSET_DECIMAL, RANGE_END_OFFSET, "3", "10", "Start at or beyond ROM end"},
        {NOPS_3, OFFSET_DECIMAL, RANGE_OPCODE_COUNT, "5000", "10", "Start at or beyond ROM end"},
        {{}, OFFSET_DECIMAL, RANGE_OPCODE_COUNT, "0", "10", "Start at or beyond ROM end"},
        // The range rule comes first.
        {{}, OFFSET_DECIMAL, RANGE_END_OFFSET, "5", "4", "End offset below start"},
    };
    for (const auto& c : cases) {
        Load(c.rom);
        // A new view for each case keeps the recorded calls of earlier cases out of the
        // comparison.
        RecordingView fresh;
        fresh.offsetMode = c.offsetMode;
        fresh.rangeMode = c.rangeMode;
        fresh.startText = c.start;
        fresh.endText = c.end;
        // The old line and the selection give the run something to destroy; with an empty listing
        // a wrong reset would go unnoticed.
        fresh.lines = {"earlier line"};
        fresh.selection = 0;
        fresh.Install();
        EXPECT_EQ(DisassemblyThread(&g_runBindings), 0u);
        EXPECT_EQ(fresh.Kinds(), Join(START_UP_READS, {R::SET_MESSAGE})) << c.start << " " << c.end;
        EXPECT_EQ(fresh.message, c.message) << c.start << " " << c.end;
        EXPECT_EQ(fresh.lines, std::vector<std::string>{"earlier line"});
        EXPECT_EQ(fresh.caption, "Start");
        EXPECT_EQ(g_isRunning.load(), 0);
    }
}

// One null binding is enough: the run returns 0 before its first start-up read, so no call is
// recorded.
TEST_F(RunTest, IncompleteBindingsStartNothing) {
    Load({0xEA});
    RunBindings bindings = view.Bindings();
    // The binding is cleared in a copy, and the run is started by hand because Run() would install
    // the complete set again.
    bindings.timeEdit = nullptr;
    g_runBindings = bindings;
    EXPECT_EQ(DisassemblyThread(&g_runBindings), 0u);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(RunTest, RepWidensTheNextImmediate) {
    Load({0xC2, 0x30, 0xA9, 0x34, 0x12});
    view.accIs8Bit = 1;
    view.indexIs8Bit = 1;
    Run();
    ASSERT_EQ(view.lines.size(), 2u);
    // A line shows the flags its instruction was decoded with, so the REP line still says M:1 X:1
    // and its effect appears one line later.
    EXPECT_EQ(view.lines[0], "00/0000: C2 30      \tREP #$30" + Filler(11) + "\tM:1 X:1");
    // Had the width stayed at 8 bits, this would be LDA #$34 and 0x12 would be taken for the next
    // opcode.
    EXPECT_EQ(view.lines[1], "00/0002: A9 34 12   \tLDA #$1234" + Filler(8) + "\tM:0 X:0");
}

// Each case: defaults, then the program; the flags shown on the last line.
struct FlagCase {
    const char* name;
    int m, x;
    ByteVector program; // ends with the NOP whose line is checked
    int lastM, lastX;
};
// A case shows as its name in test output and test lists.
void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << c.name;
}

class RunFlagTest : public RunFixture, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RunFlagTest, TracksTheFlags) {
    const FlagCase& c = GetParam();
    Load(c.program);
    view.accIs8Bit = c.m;
    view.indexIs8Bit = c.x;
    Run();
    ASSERT_FALSE(view.lines.empty());
    const std::string& last = view.lines.back();
    // The text is cut from size() - 8, which would wrap for a shorter line. Eight is the length of
    // the tab and "M:0 X:0".
    ASSERT_GE(last.size(), 8u);
    EXPECT_EQ(last.substr(last.size() - 8),
              std::string("\tM:") + char('0' + c.lastM) + " X:" + char('0' + c.lastX));
}

ByteVector PushesThenPull() {
    // PHP with 16-bit flags, SEP #$30, 256 more PHPs (the last of them
    // overwrites the first entry), REP #$30, PLP: the pulled entry is the
    // overwritten one, 8-bit flags.
    ByteVector p = {0x08, 0xE2, 0x30};
    // These pushes fill entries 1 to 255 and then entry 0 again. The REP that follows makes the
    // current flags differ from the pulled ones, so a PLP that did nothing would show 0, 0.
    p.insert(p.end(), 256, 0x08);
    p.insert(p.end(), {0xC2, 0x30, 0x28, 0xEA});
    return p;
}

// In a REP or SEP operand, 0x20 is M and 0x10 is X; 0xCF holds neither and changes nothing.
// NestedPushes, from M 1 and X 0: push (1,0), REP gives (0,0), push (0,0), SEP gives (1,1), the
// first PLP brings back (0,0) and the second (1,0).
const FlagCase FLAG_CASES[] = {
    {"RepBothBits", 1, 1, {0xC2, 0x30, 0xEA}, 0, 0},
    {"RepAccumulatorOnly", 1, 1, {0xC2, 0x20, 0xEA}, 0, 1},
    {"RepIndexOnly", 1, 1, {0xC2, 0x10, 0xEA}, 1, 0},
    {"RepOtherBits", 1, 1, {0xC2, 0xCF, 0xEA}, 1, 1},
    {"SepAccumulatorOnly", 0, 0, {0xE2, 0x20, 0xEA}, 1, 0},
    {"SepIndexOnly", 0, 0, {0xE2, 0x10, 0xEA}, 0, 1},
    {"PlpRestoresPhp", 0, 0, {0x08, 0xE2, 0x30, 0x28, 0xEA}, 0, 0},
    {"NestedPushes", 1, 0, {0x08, 0xC2, 0x30, 0x08, 0xE2, 0x30, 0x28, 0x28, 0xEA}, 1, 0},
    {"StackIndexWrapsAfter256Pushes", 0, 0, PushesThenPull(), 1, 1},
    // A separator resets the flags but not the stack: the PLP after an RTS
    // still pulls the entry pushed before it.
    {"SeparatorKeepsTheStack", 1, 1, {0xC2, 0x30, 0x08, 0x60, 0x28, 0xEA}, 0, 0},
    // More pulls than pushes in this run: the flags the run started with.
    {"PlpWithoutPhpGivesStartFlags", 1, 0, {0xC2, 0x30, 0xE2, 0x10, 0x28, 0xEA}, 1, 0},
    {"PlpBelowTheFirstPush", 0, 1, {0x08, 0xE2, 0x30, 0x28, 0x28, 0xEA}, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Flags, RunFlagTest, ::testing::ValuesIn(FLAG_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

// The six opcodes that end straight-line code: their own line shows the
// flags in force, an empty line follows (with the offset of the instruction
// before it), and the next instruction is decoded with the defaults.
TEST_F(RunTest, SeparatorsAfterJumpsAndReturns) {
    const ByteVector separators[] = {{0x4C, 0x00, 0x80}, {0x5C, 0x00, 0x80, 0x01}, {0x60}, {0x6B},
                                     {0x6C, 0x00, 0x80}, {0x7C, 0x00, 0x80}};
    for (const ByteVector& jump : separators) {
        // REP #$30 moves the flags away from the defaults of 1 and 1, so the last line can show
        // whether the defaults came back.
        ByteVector rom = {0xC2, 0x30};
        rom.insert(rom.end(), jump.begin(), jump.end());
        rom.push_back(0xEA);
        Load(rom);
        RecordingView fresh;
        fresh.accIs8Bit = 1;
        fresh.indexIs8Bit = 1;
        fresh.endText = "100";
        fresh.Install();
        DisassemblyThread(&g_runBindings);
        // The lines are the REP, the jump, the empty one and the NOP. The listing goes on with the
        // next byte and does not follow the jump.
        ASSERT_EQ(fresh.lines.size(), 4u) << int(jump[0]);
        // The instruction bytes begin at column 9, behind the offset, its colon and a space.
        EXPECT_EQ(fresh.lines[1].substr(9, 2), FormatNumber(jump[0], 16, 2).str());
        EXPECT_TRUE(fresh.lines[1].ends_with("\tM:0 X:0"));
        EXPECT_EQ(fresh.lines[2], "");
        // Offset 2 is that of the jump itself, which follows the two-byte REP.
        EXPECT_EQ(fresh.lineOffsets[2], 2u);
        EXPECT_TRUE(fresh.lines[3].ends_with("\tM:1 X:1"));
    }
}

TEST_F(RunTest, OtherJumpsAndBranchesDoNotSeparate) {
    // JSR, BRA, BRL, JML [a], RTI, BRK
    Load({0xC2, 0x30, 0x20, 0, 0x80, 0x80, 0x00, 0x82, 0x00, 0x00, 0xDC, 0x00, 0x80, 0x40, 0x00,
          0x00, 0xEA});
    view.accIs8Bit = 1;
    view.indexIs8Bit = 1;
    Run();
    EXPECT_EQ(view.lines.size(), 8u);
    for (const std::string& line : view.lines)
        EXPECT_FALSE(line.empty());
    // The flags set by REP last to the end, so none of the six instructions in between brought the
    // defaults back.
    EXPECT_TRUE(view.lines.back().ends_with("\tM:0 X:0"));
}

// The defaults are read anew at every separator, after the empty line.
TEST_F(RunTest, SeparatorReadsTheDefaultsAnew) {
    Load({0x60, 0xEA});
    // The default changes while the RTS line is being added. The run has already read it once at
    // the start, so only a second read can make the NOP line show M:1.
    view.onAddString = [&](size_t index) {
        if (index == 0)
            view.accIs8Bit = 1;
    };
    Run();
    ASSERT_EQ(view.lines.size(), 3u);
    EXPECT_TRUE(view.lines[0].ends_with("\tM:0 X:0"));
    EXPECT_TRUE(view.lines[2].ends_with("\tM:1 X:0"));
    std::vector<Kind> kinds = view.Kinds();
    const std::vector<Kind> expectedMiddle = {R::ADD_STRING, R::ADD_STRING, R::GET_M,
                                              R::GET_X,      R::SET_POS,    R::ADD_STRING};
    // The search wants these calls side by side: both lines first, then M and X, and only then the
    // position for the RTS.
    auto at = std::search(kinds.begin(), kinds.end(), expectedMiddle.begin(), expectedMiddle.end());
    EXPECT_NE(at, kinds.end());
}

TEST_F(RunTest, BranchTargetsAndBlockMoves) {
    Load({0x80, 0xFE, 0x82, 0x00, 0x80, 0x54, 0x7E, 0x7F});
    view.offsetMode = OFFSET_HEX;
    Run();
    ASSERT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.lines[0], "00/0000: 80 FE      \tBRA 0000" + Filler(11) + "\tM:0 X:0");
    // The operand 0x8000 is -0x8000 counted from 5; the target wraps below zero and its low 16
    // bits are 8005.
    EXPECT_EQ(view.lines[1], "00/0002: 82 00 80   \tBRL 8005" + Filler(11) + "\tM:0 X:0");
    EXPECT_EQ(view.lines[2], "00/0005: 54 7E 7F   \tMVN $7F,$7E" + Filler(8) + "\tM:0 X:0");
}

TEST_F(RunTest, OffsetTextInEveryNotation) {
    // One byte more than 0x8000 makes offset 0x8000 the last byte of the image, a valid start in
    // each of the four notations.
    ByteVector rom(0x8001, 0xEA);
    // Both arrays are indexed by the notation's value: decimal, hex, HiROM, LoROM. The same offset
    // is 32768 in decimal, C0/8000 in HiROM, and 01/8000 in LoROM, where it opens the second bank.
    const char* expected[] = {"03/2768", "00/8000", "C0/8000", "01/8000"};
    const char* starts[] = {"32768", "8000", "C08000", "018000"};
    for (int mode = 0; mode < 4; ++mode) {
        Load(rom);
        RecordingView fresh;
        fresh.offsetMode = mode;
        fresh.startText = starts[mode];
        fresh.endText = starts[mode];
        fresh.Install();
        DisassemblyThread(&g_runBindings);
        ASSERT_EQ(fresh.lines.size(), 1u);
        EXPECT_EQ(fresh.lines[0].substr(0, 7), expected[mode]);
        // The run copies the notation it read from the view into the global that the formatter
        // uses.
        EXPECT_EQ(g_offsetMode.load(), mode);
    }
}

// A change of notation during the run shows from the next line on.
TEST_F(RunTest, NotationChangeTakesEffectOnTheNextLine) {
    Load(ByteVector(20, 0xEA));
    view.startText = "10";
    view.endText = "11";
    // The callback sets the global and not the view's field, since the run reads that field only
    // at the start. Offset 10 is already listed in decimal by then; offset 11 comes out as 0B.
    view.onAddString = [](size_t) { g_offsetMode = OFFSET_HEX; };
    Run();
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[0].substr(0, 7), "00/0010");
    EXPECT_EQ(view.lines[1].substr(0, 7), "00/000B");
}

TEST_F(RunTest, HeaderIsSkipped) {
    // The image is 0x200 bytes of header and 0x8000 of ROM. With that base, offset 0 is
    // rom[0x200], so the line starts at 00/0000 and shows the LDA put there.
    ByteVector rom(0x8000 + 0x200, 0xEA);
    rom[0x200] = 0xA9;
    rom[0x201] = 0x05;
    Load(rom, 0x200);
    view.accIs8Bit = 1;
    view.rangeMode = RANGE_OPCODE_COUNT;
    view.endText = "1";
    Run();
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0], "00/0000: A9 05      \tLDA #$05" + Filler(11) + "\tM:1 X:0");
}

// An instruction cut by the image's end shows the bytes that are there and
// blanks for the others, also in its operand; then the run ends as if its
// range were used up.
TEST_F(RunTest, InstructionCutByTheImageEnd) {
    // Each missing byte becomes two spaces, and the fillers stay as many as for a whole operand. A
    // 16-bit LDA # with only 34 left shows "#$  34", because the high byte comes first. The BRL
    // target cannot be worked out from half an operand, so all four digits are blank.
    struct {
        ByteVector rom;
        std::string line;
    } cases[] = {
        {{0xEA, 0xAD, 0x34}, "00/0001: AD 34      \tLDA $  34" + Filler(9) + "\tM:0 X:0"},
        {{0xEA, 0xA9, 0x34}, "00/0001: A9 34      \tLDA #$  34" + Filler(8) + "\tM:0 X:0"},
        {{0xEA, 0x82, 0x34}, "00/0001: 82 34      \tBRL     " + Filler(11) + "\tM:0 X:0"},
        {{0xEA, 0xAF}, "00/0001: AF         \tLDA $      " + Filler(6) + "\tM:0 X:0"},
    };
    for (const auto& c : cases) {
        Load(c.rom);
        RecordingView fresh;
        fresh.endText = "1000";
        fresh.Install();
        DisassemblyThread(&g_runBindings);
        ASSERT_EQ(fresh.lines.size(), 2u);
        EXPECT_EQ(fresh.lines[1], c.line);
        EXPECT_EQ(fresh.Positions(), (std::vector<int>{0, 0, 100}));
        EXPECT_EQ(fresh.caption, "Start");
        EXPECT_EQ(fresh.timeText.size(), 6u);
        // The cursor stops at the image's size even though the decoded length goes beyond it.
        EXPECT_EQ(g_romImage.Tell(), c.rom.size()) << "never beyond the last byte";
    }
}

TEST_F(RunTest, UnloadedImageIsRefused) {
    Load({0xEA});
    // The same bytes would list one line if loaded. Without them the image has no length, so start
    // 0 is already at its end.
    g_romImage.Unload();
    Run();
    EXPECT_TRUE(view.lines.empty());
    EXPECT_TRUE(view.Positions().empty());
    EXPECT_EQ(view.message, "Start at or beyond ROM end");
    EXPECT_EQ(view.caption, "Start");
}

// A stop during the run: the instruction in progress is finished and
// listed, its position sent, then 100, the time and "Start".
TEST_F(RunTest, StopDuringTheRun) {
    Load(ByteVector(10, 0xEA));
    view.endText = "9";
    // The request arrives while the second line is being added, so that line still counts.
    view.onAddString = [](size_t index) {
        if (index == 1)
            g_stopRequested = 1;
    };
    Run();
    EXPECT_EQ(view.lines.size(), 2u);
    // The second NOP lies at offset 1 of a range ending at 9: 1 * 100 / 9 = 11. The closing 100 is
    // sent although the range is not used up.
    EXPECT_EQ(view.Positions(), (std::vector<int>{0, 0, 11, 100}));
    EXPECT_EQ(view.caption, "Start");
    EXPECT_EQ(view.timeText.size(), 6u);
    // The run clears the request itself; a leftover 1 would reach the next run.
    EXPECT_EQ(g_stopRequested.load(), 0);
    EXPECT_EQ(g_isRunning.load(), 0);
}

TEST_F(RunTest, SelectionRestoredOnlyWhenThereWasOne) {
    Load({0xEA, 0xEA});
    view.selection = 5; // beyond the new listing's two lines
    view.topIndex = 3;
    Run();
    // The run sends the old selection, 5, without fitting it to the two new lines; the view then
    // ends up with none.
    EXPECT_EQ(view.selection, -1);
    std::vector<Kind> kinds = view.Kinds();
    ASSERT_GE(kinds.size(), 3u);
    // The top index goes out before the selection, and both before the closing caption, which is
    // the last call.
    EXPECT_EQ(kinds[kinds.size() - 3], R::SET_TOP_INDEX);
    EXPECT_EQ(view.calls[kinds.size() - 3].value, 3);
    EXPECT_EQ(kinds[kinds.size() - 2], R::SET_SELECTION);
    EXPECT_EQ(view.calls[kinds.size() - 2].value, 5);

    // A new view has no selection, so neither the selection nor the top index may be sent back.
    // The image loaded above is still in place.
    RecordingView none;
    none.Install();
    DisassemblyThread(&g_runBindings);
    for (Kind kind : none.Kinds()) {
        EXPECT_NE(kind, R::SET_TOP_INDEX);
        EXPECT_NE(kind, R::SET_SELECTION);
    }
}

} // namespace
