// The writers of a trace (text, ca65 source with its ld65 configuration,
// map) and its labels, on traces made here: instructions marked from
// given offsets, so that every case of the writers can be set up at will.
#include "Ca65Harness.h"
#include "Flow.h"
#include "MemoryMap.h"
#include "TraceOutput.h"
#include "TracedRom.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using ca65test::ScratchDir;

// Marks the instructions decoded one after another from `from` to `to`
// under fixed widths, as a trace would mark code it reached.
void MarkCode(const DecoderTables& tables, const RomBytes& rom, TraceResult* trace, uint32_t from,
              uint32_t to, int m, int x) {
    DecodedInstruction insn;
    for (uint32_t at = from; at < to && Decode(tables, rom, at, m, x, &insn);) {
        if (insn.IsCut() || at + uint32_t(insn.read) > to)
            break;
        trace->bytes[at] = uint8_t(TRACE_OPCODE | (m ? TRACE_M8 : 0) | (x ? TRACE_X8 : 0));
        for (int i = 1; i < insn.read; ++i)
            trace->bytes[at + uint32_t(i)] = TRACE_OPERAND;
        at += uint32_t(insn.read);
    }
}

struct Fixture : TracedRom {
    std::vector<uint8_t> file;

    void Make(std::vector<uint8_t> bytes, int64_t base, RomMap map) {
        file = std::move(bytes);
        rom = {file.data(), file.size(), base};
        trace = TraceResult();
        trace.map = map;
        trace.bytes.assign(size_t(rom.End()), TRACE_DATA);
        tables.Load();
    }
};

std::string Text(bool (*writer)(const TraceWriteInput&, Ca65Sink&), const TraceWriteInput& in) {
    ca65test::StringSink sink;
    EXPECT_TRUE(writer(in, sink));
    return sink.text_;
}

// ca65 and ld65 on the source and configuration of `span`.
std::vector<uint8_t> Reassemble(const ScratchDir& dir, const Fixture& f, TraceSpan span,
                                std::string* error) {
    return ca65test::Assemble(dir, Text(WriteTraceCa65, f.Input(span)),
                              TraceLd65Config(f.trace.map, f.rom, span), error);
}

class TraceOutput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadShippedTables()); }
    bool LoadShippedTables() { return LoadFormatFiles(GetProgramDirectory()); }
    ScratchDir dir;
};

// A LoROM program: RESET at $8000 loops back with a branch, calls a
// subroutine through a FastROM mirror, jumps into the middle of an
// instruction, and has data between code.
TEST_F(TraceOutput, TextNamesTargetsAndShowsWidthsAndData) {
    Fixture f;
    std::vector<uint8_t> bytes(0x8000, 0xFF);
    const uint8_t program[] = {
        0x78,                   // 8000 SEI
        0xA9, 0x12,             // 8001 LDA #$12 (8-bit)
        0xD0, 0xFB,             // 8003 BNE $8000
        0x22, 0x10, 0x80, 0x80, // 8005 JSL $808010, the FastROM mirror of $008010
        0x4C, 0x0E, 0x80,       // 8009 JMP $800E, a target the trace holds for data
        0x01, 0x02, 0xAD, 0x34, // 800C data
        0x6B,                   // 8010 RTL
        0x60,                   // 8011 data
    };
    std::copy(std::begin(program), std::end(program), bytes.begin());
    f.Make(bytes, 0, ROM_MAP_LOROM);
    MarkCode(f.tables, f.rom, &f.trace, 0, 0x0C, 1, 1);
    MarkCode(f.tables, f.rom, &f.trace, 0x10, 0x11, 1, 1);
    f.trace.bytes[0x00] |= TRACE_ENTRY | TRACE_JUMP_TARGET;
    f.trace.bytes[0x10] |= TRACE_CALL_TARGET;
    f.trace.bytes[0x0E] |= TRACE_JUMP_TARGET; // a target in data
    f.trace.bytes[0x03] |= TRACE_WIDTH_GUESS;
    f.trace.entries.push_back({0x008000, {1, 1}, VECTOR_EMULATION_RESET, ""});
    f.labels.Build(f.trace, uint32_t(f.rom.End()), {});

    std::string text = Text(WriteTraceText, f.Input({0, 0x14}, OFFSET_LOROM));
    EXPECT_EQ(text, "RESET:\n"
                    "00/8000: 78         \tSEI\tM:1 X:1\n"
                    "00/8001: A9 12      \tLDA #$12\tM:1 X:1\n"
                    "00/8003: D0 FB      \tBNE RESET\tM:1 X:1 ?\n"
                    "00/8005: 22 10 80 80\tJSL sub_008010\tM:1 X:1\n"
                    "00/8009: 4C 0E 80   \tJMP loc_00800E\tM:1 X:1\n"
                    "\n"
                    "00/800C: .byte $01,$02\n"
                    "loc_00800E:\n"
                    "00/800E: .byte $AD,$34\n"
                    "\n"
                    "sub_008010:\n"
                    "00/8010: 6B         \tRTL\tM:1 X:1\n"
                    "\n"
                    "00/8011: .byte $60,$FF,$FF\n");

    // In file offsets, and the map of the same instructions.
    std::string hex = Text(WriteTraceText, f.Input({0, 2}, OFFSET_HEX));
    EXPECT_EQ(hex, "RESET:\n00/0000: 78         \tSEI\tM:1 X:1\n\n00/0001: .byte $A9\n");
    EXPECT_EQ(Text(WriteTraceMap, f.Input({0, 0x20})),
              "000000\t1\t8\t8\tknown\n000001\t2\t8\t8\tknown\n000003\t2\t8\t8\tknown\n"
              "000005\t4\t8\t8\tknown\n000009\t3\t8\t8\tknown\n000010\t1\t8\t8\tknown\n");
}

// Comments stand as "; " lines before the row of their offset, ahead of its
// label: one inside an instruction before that instruction, one in data
// where a data row starts; lines of several, control characters blanked,
// none outside the span; the ca65 source still rebuilds the bytes.
TEST_F(TraceOutput, CommentsStandBeforeTheirRows) {
    Fixture f;
    std::vector<uint8_t> bytes(0x8000, 0xFF);
    const uint8_t program[] = {0xA9, 0x12, 0x60, 0x01, 0x02, 0x03, 0x04};
    std::copy(std::begin(program), std::end(program), bytes.begin());
    f.Make(bytes, 0, ROM_MAP_LOROM);
    MarkCode(f.tables, f.rom, &f.trace, 0, 3, 1, 1);
    f.trace.bytes[0] |= TRACE_CALL_TARGET;
    f.labels.Build(f.trace, uint32_t(f.rom.End()), {});
    const std::vector<TraceComment> comments = {
        {0, "Loads a value.\n\nTwo lines\tand a tab\n"},
        {1, "inside LDA"},
        {5, "in the\rdata"},
        {0x20, "beyond the span"},
    };
    TraceWriteInput in = f.Input({0, 0x10}, OFFSET_LOROM);
    in.comments = &comments;
    const std::string text = Text(WriteTraceText, in);
    EXPECT_EQ(text.substr(0, text.find("00/8002")), "; Loads a value.\n"
                                                    ";\n"
                                                    "; Two lines\tand a tab\n"
                                                    "; inside LDA\n"
                                                    "sub_008000:\n"
                                                    "00/8000: A9 12      \tLDA #$12\tM:1 X:1\n");
    EXPECT_NE(text.find("00/8003: .byte $01,$02\n; in the data\n00/8005: .byte $03,$04,"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("beyond"), std::string::npos);

    const std::string source = Text(WriteTraceCa65, in);
    EXPECT_NE(
        source.find("; Loads a value.\n;\n; Two lines\tand a tab\n; inside LDA\nsub_008000:\n"),
        std::string::npos)
        << source;
    EXPECT_NE(source.find("; in the data\n"), std::string::npos);
    EXPECT_EQ(Text(WriteTraceMap, in), "000000\t2\t8\t8\tknown\n000002\t1\t8\t8\tknown\n");
    if (ca65test::HaveCc65()) {
        std::string error;
        TraceWriteInput whole = f.Input(f.Whole());
        whole.comments = &comments;
        EXPECT_TRUE(ca65test::Assemble(dir, Text(WriteTraceCa65, whole),
                                       TraceLd65Config(f.trace.map, f.rom, f.Whole()),
                                       &error) == bytes)
            << error;
    }
}

TEST_F(TraceOutput, VectorNamesTellNativeFromEmulationAndGivenNamesComeFirst) {
    Fixture f;
    f.Make(std::vector<uint8_t>(0x10000, 0xEA), 0, ROM_MAP_HIROM);
    for (uint32_t at : {0x8000u, 0x8100u, 0x8200u, 0x8300u, 0x8400u, 0x8500u})
        f.trace.bytes[at] = TRACE_OPCODE | TRACE_ENTRY;
    f.trace.bytes[0x9000] = TRACE_OPCODE | TRACE_JUMP_TARGET;
    f.trace.entries = {
        {0x008000, {}, VECTOR_EMULATION_RESET, ""}, {0xC08100, {}, VECTOR_NATIVE_NMI, ""},
        {0x008200, {}, VECTOR_EMULATION_NMI, ""},   {0x008300, {}, VECTOR_NATIVE_COP, ""},
        {0x008400, {}, VECTOR_EMULATION_IRQ, ""},   {0x008500, {}, VECTOR_NATIVE_BRK, ""},
        {0x7E0000, {}, VECTOR_NATIVE_IRQ, ""}, // RAM: no label, and IRQ stays plain
    };
    std::vector<std::string> renamed;
    f.labels.Build(f.trace, 0x10000, {{0x8200, "my_nmi"}, {0x9000, "RESET"}, {0x8400, "RESET"}},
                   &renamed);
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const TraceLabel& l : f.labels.All())
        got.push_back({l.offset, l.name});
    // Given names come first, so the vector's RESET takes the next free one.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, std::string>>{
                       {0x8000, "RESET_3"},
                       {0x8100, "NMI"},
                       {0x8200, "my_nmi"},
                       {0x8300, "COP_"},
                       {0x8400, "RESET_2"},
                       {0x8500, "BRK_"},
                       {0x9000, "RESET"},
                   }));
    EXPECT_EQ(renamed, (std::vector<std::string>{"RESET -> RESET_2", "RESET -> RESET_3"}));
}

// A given name that is a generated one of another offset keeps it, and the
// generated name becomes the next free one, once; a given name that is the
// generated one of its own offset stays generated (a symbol file read back).
// Many copies of one name each get their own number, and ca65 takes the
// source.
TEST_F(TraceOutput, GivenNamesWinAndEveryNameIsUsedOnce) {
    Fixture f;
    f.Make(std::vector<uint8_t>(0x10000, 0xEA), 0, ROM_MAP_LOROM);
    MarkCode(f.tables, f.rom, &f.trace, 0, 0x40, 1, 1);
    f.trace.bytes[0x3C] |= TRACE_JUMP_TARGET;
    f.trace.bytes[0x20] |= TRACE_CALL_TARGET;
    std::vector<TraceLabel> given = {
        {0x10, "loc_00803C"},   // another offset's generated name
        {0x11, "loc_00803C_2"}, // and the name it would take next
        {0x20, "sub_008020"},   // its own generated name
    };
    constexpr uint32_t COPIES = 32768;
    for (uint32_t i = 0; i < COPIES; ++i)
        given.push_back({0x8000 + i, "same"});
    std::vector<std::string> renamed;
    f.labels.Build(f.trace, 0x10000, given, &renamed);
    std::set<std::string> names;
    for (const TraceLabel& l : f.labels.All())
        EXPECT_TRUE(names.insert(l.name).second) << l.name;
    EXPECT_EQ(*f.labels.Find(0x10), "loc_00803C");
    EXPECT_EQ(*f.labels.Find(0x11), "loc_00803C_2");
    EXPECT_EQ(*f.labels.Find(0x3C), "loc_00803C_3");
    EXPECT_EQ(*f.labels.Find(0x20), "sub_008020");
    EXPECT_EQ(f.labels.All()[f.labels.AtOrBefore(0x20)].kind, TraceLabelKind::ROUTINE);
    EXPECT_EQ(*f.labels.Find(0x8000), "same");
    EXPECT_EQ(*f.labels.Find(0x8000 + COPIES - 1), "same_" + std::to_string(COPIES));
    EXPECT_EQ(renamed.size(), COPIES - 1); // the given names renamed; the generated one is no given
    SKIP_WITHOUT_CC65();
    std::string error;
    const TraceSpan span = {0, 0x100};
    EXPECT_TRUE(Reassemble(dir, f, span, &error) ==
                std::vector<uint8_t>(f.file.begin(), f.file.begin() + 0x100))
        << error;
}

// A branch target is a cheap local only where every reference to it lies
// between the same two plain labels: a loop of its routine, not a place
// another routine jumps into. (One before any plain label stays plain too:
// MirroredOperandsAndBankPlacement.)
TEST_F(TraceOutput, CheapLocalsStayInTheirScope) {
    Fixture f;
    std::vector<uint8_t> bytes(0x8000, 0xEA);
    const uint8_t program[] = {
        0xCA,             // 8000 DEX          routine A
        0xCA,             // 8001 DEX          A's loop, which B jumps into
        0xD0, 0xFD,       // 8002 BNE $8001
        0x60,             // 8004 RTS
        0x88,             // 8005 DEY          routine B
        0x88,             // 8006 DEY          B's loop
        0xD0, 0xFD,       // 8007 BNE $8006
        0x4C, 0x01, 0x80, // 8009 JMP $8001
    };
    std::copy(std::begin(program), std::end(program), bytes.begin());
    f.Make(bytes, 0, ROM_MAP_LOROM);
    MarkCode(f.tables, f.rom, &f.trace, 0, sizeof program, 1, 1);
    f.trace.bytes[0x00] |= TRACE_CALL_TARGET;
    f.trace.bytes[0x05] |= TRACE_CALL_TARGET;
    f.trace.bytes[0x01] |= TRACE_JUMP_TARGET;
    f.trace.bytes[0x06] |= TRACE_JUMP_TARGET;
    f.labels.Build(f.trace, 0x8000, {});
    const std::string text = Text(WriteTraceText, f.Input({0, 0x10}, OFFSET_LOROM));
    for (const char* line : {"\nloc_008001:\n", "\tBNE loc_008001\t", "\tJMP loc_008001\t",
                             "\n@L8006:\n", "\tBNE @L8006\t"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    SKIP_WITHOUT_CC65();
    std::string error;
    EXPECT_TRUE(Reassemble(dir, f, f.Whole(), &error) == bytes) << error;
}

// Data bytes: a run of one byte from 16 on is one .res row, a text of
// printable bytes a string with its quote, backslash and zero as numbers,
// shorter runs hexadecimal rows; in both formats, and ca65 gives them back.
TEST_F(TraceOutput, FillsAndTextsInOneRowEach) {
    Fixture f;
    std::vector<uint8_t> bytes;
    const std::string said = "He said \"hi\" \\ ok";
    bytes.insert(bytes.end(), said.begin(), said.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), 20, 0x00);                                    // a fill
    bytes.insert(bytes.end(), 15, 0xAA);                                    // too short for one
    bytes.insert(bytes.end(), {'A', 'B', 'C', 0, 1});                       // too short for a text
    bytes.insert(bytes.end(), {'L', 'O', 'N', 'G', 'E', 'R', ' ', 'T', 2}); // eight, no zero
    bytes.resize(0x8000, 0x55);
    f.Make(bytes, 0, ROM_MAP_LOROM);
    f.labels.Build(f.trace, 0x8000, {});
    const std::string text = Text(WriteTraceText, f.Input({0, 0x60}));
    EXPECT_EQ(text, "00/0000: .byte \"He said \",$22,\"hi\",$22,\" \",$5C,\" ok\",$00\n"
                    "00/0012: .res 20, $00\n"
                    "00/0026: .byte $AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,$AA,"
                    "$AA,$41\n"
                    "00/0036: .byte $42,$43,$00,$01\n"
                    "00/003A: .byte \"LONGER T\"\n"
                    "00/0042: .byte $02\n"
                    "00/0043: .res 29, $55\n");
    const std::string source = Text(WriteTraceCa65, f.Input(f.Whole()));
    EXPECT_NE(source.find("        .res 32701, $55"), std::string::npos) << source;
    SKIP_WITHOUT_CC65();
    std::string error;
    EXPECT_TRUE(Reassemble(dir, f, f.Whole(), &error) == bytes) << error;
}

TEST(TraceNames, Ca65NamesAndTheirMangling) {
    struct {
        const char* name;
        bool valid;
        const char* mangled;
    } cases[] = {
        {"main_loop", true, "main_loop"},
        {"_x1", true, "_x1"},
        {"L_C08000", true, "L_C08000"},
        {"1st", false, "_1st"},
        {"a.b", false, "a_b"},
        {"lda", false, "lda_"},
        {"X", false, "X_"},
        {"", false, "_"},
        {"hi there", false, "hi_there"},
        {"brk", false, "brk_"},
        {"@local", false, "__local"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCa65Name(c.name), c.valid) << c.name;
        EXPECT_EQ(MangleCa65Name(c.name), c.mangled) << c.name;
        EXPECT_TRUE(IsCa65Name(MangleCa65Name(c.name))) << c.name;
    }
}

// Random code with random targets, widths and data over ROMs of both maps,
// with and without copier header: ca65 and ld65 give back the file's bytes,
// whole and in part.
TEST_F(TraceOutput, Ca65SourceReassemblesByteForByte) {
    SKIP_WITHOUT_CC65();
    struct {
        RomMap map;
        uint32_t size;
        int64_t header;
        uint32_t seed;
    } cases[] = {
        {ROM_MAP_LOROM, 0x18000, 0, 1},
        {ROM_MAP_LOROM, 0x10000, 0x200, 2},
        {ROM_MAP_HIROM, 0x20000, 0, 3},
        {ROM_MAP_HIROM, 0x1C000, 0x200, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        Fixture f;
        std::vector<uint8_t> bytes = ca65test::RandomBytes(size_t(c.header) + c.size, c.seed);
        f.Make(bytes, c.header, c.map);
        std::mt19937 rng(c.seed);
        // Code runs of random widths with gaps of data.
        for (uint32_t at = 0; at < c.size;) {
            uint32_t run = uint32_t(16 + rng() % 400);
            MarkCode(f.tables, f.rom, &f.trace, at, std::min(c.size, at + run), int(rng() & 1),
                     int(rng() & 1));
            at += run + uint32_t(rng() % 64);
        }
        // Targets and guesses on random bytes, opcodes or not; and each
        // branch, jump and call target that is code.
        for (int i = 0; i < 300; ++i) {
            uint32_t at = uint32_t(rng() % c.size);
            f.trace.bytes[at] |= uint8_t(i % 3 == 0 ? TRACE_CALL_TARGET : TRACE_JUMP_TARGET);
            if (f.trace.Kind(at) == TRACE_OPCODE && (i & 1))
                f.trace.bytes[at] |= TRACE_WIDTH_GUESS;
        }
        DecodedInstruction insn;
        for (uint32_t at = 0; at < c.size; ++at) {
            if (f.trace.Kind(at) != TRACE_OPCODE ||
                !Decode(f.tables, f.rom, at, f.trace.M(at), f.trace.X(at), &insn))
                continue;
            const OpcodeFlow& flow = FlowOf(insn.bytes[0]);
            uint32_t pc = RomOffsetToBus(c.map, at), target;
            if (flow.target != TARGET_NONE && flow.target != TARGET_POINTER &&
                flow.target != TARGET_POINTER_LONG && flow.target != TARGET_TABLE &&
                BusToRomOffset(c.map, TargetAddress(flow.target, pc, insn.length, insn.Operand()),
                               c.size, &target))
                f.trace.bytes[target] |= TRACE_JUMP_TARGET;
        }
        f.labels.Build(f.trace, c.size, {});

        std::string error;
        std::vector<uint8_t> whole = Reassemble(dir, f, f.Whole(), &error);
        EXPECT_TRUE(whole == bytes) << error;
        const int64_t from = int64_t(rng() % (c.size / 2));
        const int64_t to = std::min<int64_t>(c.size, from + 0x9000);
        std::vector<uint8_t> part = Reassemble(dir, f, {from, to}, &error);
        EXPECT_TRUE(part == std::vector<uint8_t>(bytes.begin() + c.header + from,
                                                 bytes.begin() + c.header + to))
            << error;
    }
}

// The operands that name a label by a mirror or across banks keep their
// bytes, and the configuration places each bank at its bus address.
TEST_F(TraceOutput, MirroredOperandsAndBankPlacement) {
    SKIP_WITHOUT_CC65();
    Fixture f;
    std::vector<uint8_t> bytes(0x20000, 0xEA);
    const uint8_t code[] = {
        0x5C, 0x00, 0x00, 0x41, // C0:0000 JML $410000 (mirror of C1:0000)
        0x22, 0x00, 0x00, 0xC1, // JSL $C10000 (the label's own address)
        0x20, 0x00, 0x00,       // JSR $0000 (C0:0000)
        0x82, 0xFD, 0xFF,       // BRL to itself
    };
    std::copy(std::begin(code), std::end(code), bytes.begin());
    bytes[0x10000] = 0x6B;
    f.Make(bytes, 0, ROM_MAP_HIROM);
    MarkCode(f.tables, f.rom, &f.trace, 0, sizeof code, 1, 1);
    MarkCode(f.tables, f.rom, &f.trace, 0x10000, 0x10001, 1, 1);
    f.trace.bytes[0] |= TRACE_JUMP_TARGET;
    f.trace.bytes[0x0B] |= TRACE_JUMP_TARGET;
    f.trace.bytes[0x10000] |= TRACE_CALL_TARGET;
    f.labels.Build(f.trace, 0x20000, {});
    std::string source = Text(WriteTraceCa65, f.Input(f.Whole()));
    EXPECT_NE(source.find("JML f:sub_C10000-$800000"), std::string::npos) << source;
    EXPECT_NE(source.find("JSL f:sub_C10000 "), std::string::npos) << source;
    EXPECT_NE(source.find("JSR a:.loword(loc_C00000)"), std::string::npos) << source;
    EXPECT_NE(source.find("BRL @L000B"), std::string::npos) << source;
    EXPECT_NE(TraceLd65Config(ROM_MAP_HIROM, f.rom, f.Whole())
                  .find("BANK01: start = $C10000, size = $10000"),
              std::string::npos);
    std::string error;
    EXPECT_TRUE(Reassemble(dir, f, f.Whole(), &error) == bytes) << error;
}

} // namespace
