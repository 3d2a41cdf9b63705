// What the trace result keeps beside the byte kinds (the tables it read,
// what every instruction names, the code that rests on a guess) and the
// facts a user gives it: marked ranges and width overrides.
#include "Trace.h"
#include "TraceProgram.h"
#include "TraceScore.h"
#include "trace/Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t NO_FACT = 0xFFFFFFFFu;

bool HasRef(const TraceResult& r, TraceRef::Kind kind, uint32_t from, uint32_t to, uint32_t bus) {
    return std::any_of(r.refs.begin(), r.refs.end(), [&](const TraceRef& ref) {
        return ref.kind == kind && ref.from == from && ref.to == to && ref.bus == bus;
    });
}

TEST(TraceFacts, TablesAndWhatEveryInstructionNames) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    // clc xce rep #$10 ldx #$0002 jmp ($800A,x), three entries.
    p.Put(0x8000, {0x18, 0xFB, 0xC2, 0x10, 0xA2, 0x02, 0x00, 0x7C, 0x0A, 0x80});
    p.Put(0x800A, {0x50, 0x80, 0x60, 0x80, 0x70, 0x80});
    p.Put(0x8050, {0xAD, 0x00, 0x90, 0x60});       // lda $9000 rts
    p.Put(0x8060, {0x8F, 0x00, 0x91, 0x00, 0x60}); // sta $009100 rts
    // sta $0100 jsl $7E1000 bne $8070 jmp $8020
    p.Put(0x8070, {0x8D, 0x00, 0x01, 0x22, 0x00, 0x10, 0x7E, 0xD0, 0xF7, 0x4C, 0x20, 0x80});
    // jsr ($8030,x) bra *: a table of two routines.
    p.Put(0x8020, {0xFC, 0x30, 0x80, 0x80, 0xFE});
    p.Put(0x8030, {0x40, 0x80, 0x44, 0x80, 0x00, 0x90});
    p.Put(0x8040, {0x60, 0x00, 0x00, 0x00, 0x60});
    const TraceResult& r = p.Run();
    ASSERT_EQ(r.tables.size(), 2u);
    EXPECT_EQ(r.tables[0].offset, 0x000Au);
    EXPECT_EQ(r.tables[0].count, 3u);
    EXPECT_FALSE(r.tables[0].call);
    EXPECT_EQ(r.tables[0].from, 0x0007u);
    EXPECT_EQ(r.tables[1].offset, 0x0030u);
    EXPECT_EQ(r.tables[1].count, 2u);
    EXPECT_TRUE(r.tables[1].call);
    EXPECT_EQ(r.tables[1].entrySize, 2);

    EXPECT_TRUE(HasRef(r, TraceRef::POINTER, 0x0007, 0x000A, 0x800A));
    EXPECT_TRUE(HasRef(r, TraceRef::TABLE_ENTRY, 0x000A, 0x0050, 0x8050));
    EXPECT_TRUE(HasRef(r, TraceRef::TABLE_ENTRY, 0x0032, 0x0044, 0x8044));
    EXPECT_TRUE(HasRef(r, TraceRef::READ, 0x0050, 0x1000, 0x9000));
    EXPECT_TRUE(HasRef(r, TraceRef::WRITE, 0x0060, 0x1100, 0x009100));
    EXPECT_TRUE(HasRef(r, TraceRef::BRANCH, 0x0077, 0x0070, 0x8070));
    EXPECT_TRUE(HasRef(r, TraceRef::JUMP, 0x0079, 0x0020, 0x8020));
    EXPECT_TRUE(HasRef(r, TraceRef::CALL, 0x0073, 0xFFFFFFFFu, 0x7E1000)); // RAM: no offset
    // A data operand that is not ROM names nothing.
    EXPECT_FALSE(std::any_of(r.refs.begin(), r.refs.end(),
                             [](const TraceRef& ref) { return ref.bus == 0x0100; }));
    EXPECT_FALSE(r.Guessed(0x0000));
}

// The data bank of an absolute operand: as the path set it, or no
// reference where it does not know it. Code in bank 1; bank 2 is neither
// the program bank nor bank 0, so each way of setting it shows.
TEST(TraceFacts, AbsoluteDataTakesTheDataBankThePathSet) {
    struct Case {
        const char* name;
        std::vector<int> before;          // the code before lda $9000
        uint32_t bus;                     // what it reads, 0: no reference
        std::vector<int> callee = {0x60}; // the routine at $01:A000 it may call
    };
    const Case cases[] = {
        {"phk plb", {0x4B, 0xAB}, 0x019000},
        {"pea $0200 plb plb", {0xF4, 0x00, 0x02, 0xAB, 0xAB}, 0x029000},
        {"lda #$02 pha plb", {0xA9, 0x02, 0x48, 0xAB}, 0x029000},
        {"rep #$20 lda #$0002 pha plb",
         {0xC2, 0x20, 0xA9, 0x02, 0x00, 0x48, 0xAB, 0xE2, 0x20},
         0x029000},
        {"phb of bank 2 kept under phk plb",
         {0xA9, 0x02, 0x48, 0xAB, 0x8B, 0x4B, 0xAB, 0xAB},
         0x029000},
        {"a bank from a register not known", {0x4B, 0x48, 0xAB}, 0},
        {"a pull between", {0xA9, 0x02, 0x48, 0x68, 0xAB}, 0},
        {"nothing set: an entry's bank is not known", {}, 0},
        // Behind a call, the bank the routine leaves on all its returns.
        {"behind a call that keeps it", {0x4B, 0xAB, 0x20, 0x00, 0xA0}, 0x019000},
        {"behind a call whose plb restores the phb",
         {0x4B, 0xAB, 0x20, 0x00, 0xA0},
         0x019000,
         {0x8B, 0xA9, 0x7E, 0x48, 0xAB, 0xAB, 0x60}},
        {"behind a call that sets bank 2",
         {0x4B, 0xAB, 0x20, 0x00, 0xA0},
         0x029000,
         {0xA9, 0x02, 0x48, 0xAB, 0x60}},
        {"behind a call that pulls a bank not known",
         {0x4B, 0xAB, 0x20, 0x00, 0xA0},
         0,
         {0x48, 0xAB, 0x60}},
        {"behind a call that sets bank 2 on one return only",
         {0x4B, 0xAB, 0x20, 0x00, 0xA0},
         0,
         {0xB0, 0x01, 0x60, 0xA9, 0x02, 0x48, 0xAB, 0x60}},
        {"behind a call that moves a block",
         {0x4B, 0xAB, 0x20, 0x00, 0xA0},
         0,
         {0x54, 0x7E, 0x01, 0x60}},
        // mvn $7E,$02 leaves bank $7E: $7E:9000 is RAM.
        {"behind mvn",
         {0xC2, 0x30, 0xA9, 0x00, 0x00, 0xA2, 0x00, 0x90, 0xA0, 0x00, 0x01, 0x54, 0x7E, 0x02, 0xE2,
          0x30},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(ROM_MAP_LOROM, 0x20000);
        uint32_t at = p.Offset(0x018000);
        std::vector<int> code = c.before;
        const uint32_t lda = at + uint32_t(code.size());
        code.insert(code.end(), {0xAD, 0x00, 0x90, 0x80, 0xFE}); // lda $9000 bra *
        for (const int b : code)
            p.Put(0x018000 + (at++ - p.Offset(0x018000)), {b});
        for (size_t i = 0; i < c.callee.size(); ++i)
            p.Put(0x01A000 + uint32_t(i), {c.callee[i]});
        TraceOptions options;
        options.useVectors = false;
        options.entries = {{0x018000, {1, 1}, VECTOR_NONE, {}}};
        const TraceResult& r = p.Run(options);
        ASSERT_EQ(p.Length(0x018000 + (lda - p.Offset(0x018000))), 3);
        const bool any = std::any_of(r.refs.begin(), r.refs.end(), [&](const TraceRef& ref) {
            return ref.from == lda && ref.kind == TraceRef::READ;
        });
        if (c.bus)
            EXPECT_TRUE(HasRef(r, TraceRef::READ, lda, p.Offset(c.bus), c.bus));
        else
            EXPECT_FALSE(any);
    }
}

TEST(TraceFacts, ARoutineReadsInTheBankOfItsCallersWhereTheyAllAgree) {
    // Init sets bank 1 with PHK/PLB and calls a routine (directly or
    // through another) that reads a table at $01:9100; a second caller
    // may call it with bank $7E, where $7E:9100 is RAM.
    struct Case {
        const char* name;
        uint16_t called;   // what both callers call
        bool secondCaller; // the second caller, with bank $7E, runs
        bool refsInside;
    };
    const Case cases[] = {
        {"one caller", 0xA000, false, true},
        {"one caller, through another routine", 0xA100, false, true},
        {"callers with different banks", 0xA000, true, false},
        {"callers with different banks, through another routine", 0xA100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(ROM_MAP_LOROM, 0x20000);
        const uint8_t lo = uint8_t(c.called & 0xFF), hi = uint8_t(c.called >> 8);
        // phk plb jsr called lda $9000 bra *
        p.Put(0x018000, {0x4B, 0xAB, 0x20, lo, hi, 0xAD, 0x00, 0x90, 0x80, 0xFE});
        if (c.secondCaller) // lda #$7E pha plb jsr called bra *
            p.Put(0x018100, {0xA9, 0x7E, 0x48, 0xAB, 0x20, lo, hi, 0x80, 0xFE});
        p.Put(0x01A000, {0xBD, 0x00, 0x91, 0x60}); // lda $9100,x rts
        if (c.called == 0xA100)
            p.Put(0x01A100, {0x20, 0x00, 0xA0, 0x60}); // jsr $A000 rts
        TraceOptions options;
        options.useVectors = false;
        options.entries = {{0x018000, {1, 1}, VECTOR_NONE, {}}};
        if (c.secondCaller)
            options.entries.push_back({0x018100, {1, 1}, VECTOR_NONE, {}});
        const TraceResult& r = p.Run(options);
        ASSERT_EQ(p.Length(0x01A000), 3);
        const uint32_t inside = p.Offset(0x01A000);
        EXPECT_EQ(HasRef(r, TraceRef::READ, inside, p.Offset(0x019100), 0x019100), c.refsInside);
        EXPECT_FALSE(std::any_of(r.refs.begin(), r.refs.end(), [&](const TraceRef& ref) {
            return ref.from == inside && ref.bus != 0x019100;
        }));
        // Behind the call the first caller's bank holds either way.
        EXPECT_TRUE(HasRef(r, TraceRef::READ, p.Offset(0x018005), p.Offset(0x019000), 0x019000));
    }
}

TEST(TraceFacts, ResetStartsInDataBankZeroAndBlockMovesNameTheirSource) {
    Program p(ROM_MAP_LOROM, 0x20000);
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    // sei lda $9000 clc xce rep #$30 lda #$000F ldx #$8000 ldy #$0100
    // mvn $7E,$01 ; mvp $7E,$01 with x unknown ; bra *
    p.Put(0x8000, {0x78, 0xAD, 0x00, 0x90, 0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x0F, 0x00, 0xA2, 0x00,
                   0x80, 0xA0, 0x00, 0x01, 0x54, 0x7E, 0x01, 0xE8, 0x44, 0x7E, 0x01, 0x80, 0xFE});
    const TraceResult& r = p.Run();
    EXPECT_TRUE(HasRef(r, TraceRef::READ, p.Offset(0x8001), p.Offset(0x9000), 0x009000));
    EXPECT_TRUE(HasRef(r, TraceRef::READ, p.Offset(0x8011), p.Offset(0x018000), 0x018000));
    // The destination is RAM; behind INX, X is not known.
    const uint32_t mvp = p.Offset(0x8015);
    EXPECT_EQ(p.Length(0x8015), 3);
    EXPECT_FALSE(std::any_of(r.refs.begin(), r.refs.end(), [&](const TraceRef& ref) {
        return ref.from == mvp || (ref.from == p.Offset(0x8011) && ref.kind == TraceRef::WRITE);
    }));
}

TEST(TraceFacts, CodeFromAGuessIsMarkedUntilAKnownPathReachesIt) {
    // A jump through a pointer in RAM that code stored a constant to: its
    // target is a guess; a code/data log that names it makes it known.
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged);
        Program p;
        p.Put(0x8100, {0xA5, 0x10, 0x60});
        p.Put(0x9000, {0xA2, 0x00, 0x81, 0x8E, 0x10, 0x00, 0x6C, 0x10, 0x00});
        TraceOptions options;
        options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
        if (logged) {
            options.log.assign(0x10000, 0);
            options.log[0x0100] = LOG_CODE | LOG_MEMORY_8 | LOG_INDEX_8;
        }
        const TraceResult& r = p.Run(options);
        EXPECT_EQ(p.Length(0x8100), 2);
        EXPECT_EQ(r.Guessed(0x0100), !logged);
        EXPECT_EQ(r.Guessed(0x0102), !logged);
        EXPECT_FALSE(r.Guessed(0x1000));
        // The jump names its pointer in RAM, not what code stored there.
        EXPECT_FALSE(HasRef(r, TraceRef::JUMP, 0x1006, 0x0100, 0x8100));
    }
}

TEST(TraceFacts, MarksAreFacts) {
    // From RESET: clc xce rep #$30 lda #$1234 nop bra *.
    const auto build = [](Program& p) {
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Put(0x8000, {0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0xEA, 0x80, 0xFE});
        // Reached only through a table the user marks: rep #$20 lda #$1234
        // rts, and sep #$30 lda #$01 rts.
        p.Put(0x8100, {0xC2, 0x20, 0xA9, 0x34, 0x12, 0x60});
        p.Put(0x8200, {0xE2, 0x30, 0xA9, 0x01, 0x60});
        p.Put(0x8300, {0x00, 0x81, 0x00, 0x82});             // a word table
        p.Put(0x8310, {0x00, 0x81, 0x00, 0x00, 0x82, 0x00}); // a long table
        p.Put(0x8400, {0xA9, 0x34, 0x12, 0x60});             // code the user marks with m16
    };
    {
        // A data mark over the BRA stops the path there and says so.
        Program p;
        build(p);
        TraceOptions options;
        options.marks.push_back({TraceMark::DATA, 0x0008, 0x000A, {}});
        const TraceResult& r = p.Run(options);
        EXPECT_EQ(p.Length(0x8007), 1);
        EXPECT_TRUE(p.IsData(0x8008));
        const auto conflicts = p.Problems(TraceProblem::CONFLICT);
        ASSERT_EQ(conflicts.size(), 1u);
        EXPECT_EQ(conflicts[0].offset, 0x0008u);
        EXPECT_EQ(r.instructions, 5u);
    }
    for (const TraceMark::Kind kind : {TraceMark::WORD_TABLE, TraceMark::LONG_TABLE}) {
        SCOPED_TRACE(int(kind));
        Program p;
        build(p);
        TraceOptions options;
        const bool word = kind == TraceMark::WORD_TABLE;
        const uint32_t start = word ? 0x0300 : 0x0310;
        options.marks.push_back({kind, start, start + (word ? 4u : 6u), {}});
        const TraceResult& r = p.Run(options);
        EXPECT_EQ(p.Length(0x8102), 3); // lda #$1234 under the routine's own REP
        EXPECT_EQ(p.Length(0x8202), 2);
        EXPECT_TRUE(p.Flags(0x8200) & TRACE_JUMP_TARGET);
        ASSERT_EQ(r.tables.size(), 1u);
        EXPECT_EQ(r.tables[0].offset, start);
        EXPECT_EQ(r.tables[0].count, 2u);
        EXPECT_EQ(r.tables[0].entrySize, word ? 2 : 3);
        EXPECT_TRUE(HasRef(r, TraceRef::TABLE_ENTRY, start, 0x0100, 0x8100));
        EXPECT_TRUE(p.IsData(0x8300) && p.IsData(0x8310));
    }
    {
        // A code mark with widths is an entry; an override wins over the
        // widths the trace knows (m16 at $8004).
        Program p;
        build(p);
        TraceOptions options;
        options.marks.push_back({TraceMark::CODE, 0x0400, 0x0404, {0, 1}});
        options.widthOverrides.push_back({0x0004, {1, -1}});
        p.Run(options);
        EXPECT_EQ(p.Length(0x8400), 3);
        EXPECT_EQ(p.Length(0x8004), 2); // lda #$34
        EXPECT_EQ(p.Length(0x8006), 2); // ora ($EA)
        EXPECT_EQ(p.Length(0x8008), 2);
    }
}

TEST(TraceFacts, AUserFactStopsAKnownPathWithoutUndoingIt) {
    // RESET of the LoROM fixture: sei clc xce rep #$38 ldx #$1FFF txs
    // lda #$0000 tcd sep #$20 phk plb lda #$8F sta INIDISP, then its calls.
    struct Case {
        const char* what;
        TraceMark mark;
        TraceWidthOverride widths;
        uint32_t stop;     // the offset the path stops at
        const char* about; // what the problem there says
    };
    const Case cases[] = {
        // m16 at lda #$8F swallows the STA's opcode: a BRK follows.
        {"widths",
         {},
         {0x0011, {0, -1}},
         0x0014,
         "the widths set at $00:8011 make this path run into BRK at $00:8014"},
        // A data mark over the last byte of ldx #$1FFF.
        {"data",
         {TraceMark::DATA, 0x0007, 0x0008, {}},
         {NO_FACT, {}},
         0x0005,
         "which runs into $00:8007, which is marked as data"},
        // A data mark right at the STA.
        {"data at",
         {TraceMark::DATA, 0x0013, 0x0016, {}},
         {NO_FACT, {}},
         0x0013,
         "code runs on into $00:8013, which is marked as data"},
    };
    ASSERT_TRUE(LoadShippedTables());
    LoadedFixture f;
    ASSERT_TRUE(LoadTraceFixture(ZOVA_TRACE_FIXTURE_DIR, TRACE_FIXTURES[0], &f)) << f.error;
    TraceOptions plain;
    const TraceResult before = Trace(Tables(), f.Rom(), plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceOptions options;
        if (c.mark.end > 0)
            options.marks.push_back(c.mark);
        if (c.widths.offset != NO_FACT)
            options.widthOverrides.push_back(c.widths);
        const TraceResult r = Trace(Tables(), f.Rom(), options);
        EXPECT_EQ(TraceInvariantFault(Tables(), f.Rom(), r), "");
        // Everything RESET's path found before the stop stands (read with
        // the user's widths where they say so).
        for (uint32_t at = 0; at < c.stop; ++at)
            EXPECT_EQ(r.Kind(at) == TRACE_DATA, before.Kind(at) == TRACE_DATA) << at;
        EXPECT_FALSE(r.Guessed(0));
        EXPECT_EQ(r.Kind(c.stop), TRACE_DATA);
        const bool told = std::any_of(r.problems.begin(), r.problems.end(), [&](const auto& p) {
            return p.offset == c.stop && !p.undone && p.text.find(c.about) != std::string::npos;
        });
        EXPECT_TRUE(told);
    }
}

TEST(TraceFacts, ATraceOfNothingSaysWhy) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0xFFFF);
    TraceOptions options;
    options.entries = {{0x7E0000, {}, VECTOR_NONE, {}}};
    const TraceResult& r = p.Run(options);
    EXPECT_EQ(r.instructions, 0u);
    const std::string why = NothingTracedReason(r, 0x10000);
    EXPECT_NE(why.find("00:FFFF (a vector) is an empty vector"), std::string::npos) << why;
    EXPECT_NE(why.find("7E:0000 is RAM"), std::string::npos) << why;
    const std::string report = TraceReportText(r, Tables(), {nullptr, 0, 0});
    EXPECT_NE(report.find("\nnothing-traced\t-\t-\t-\tno entry point leads to code:"),
              std::string::npos)
        << report;
    p.Put(0x8000, {0xEA, 0xDB});
    TraceOptions code;
    code.entries = {{0x8000, {}, VECTOR_NONE, {}}};
    EXPECT_EQ(NothingTracedReason(p.Run(code), 0x10000), "");
}

} // namespace
