// The tracer on small hand-made images: how it follows the flow, tracks the
// widths across calls, reads jump tables, meets the ends of banks and what
// is not ROM, keeps conflicts out of the result, undoes guesses that run
// into data, and takes entries and code/data logs.
#include "Trace.h"
#include "TraceProgram.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

TEST(Trace, FollowsBranchesJumpsCallsAndReturns) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x78, 0x18, 0xFB, 0xF0, 0x03}); // sei clc xce beq $8008
    p.Put(0x8005, {0x20, 0x10, 0x80});             // jsr $8010
    p.Put(0x8008, {0x22, 0x00, 0x80, 0x01});       // jsl $018000
    p.Put(0x800C, {0x4C, 0x20, 0x80, 0x55});       // jmp $8020, a data byte
    p.Put(0x8010, {0xE8, 0x60, 0x12, 0x34});       // inx rts, data
    p.Put(0x8020, {0xDB, 0xA9, 0x01});             // stp, data
    p.Put(0x18000, {0x6B});                        // rtl
    const TraceResult& r = p.Run();
    ExpectInstructions(p, {{0x8000, 1, 1, 1},
                           {0x8003, 2, 1, 1},
                           {0x8005, 3, 1, 1},
                           {0x8008, 4, 1, 1},
                           {0x800C, 3, 1, 1},
                           {0x800F, 0, 0, 0},
                           {0x8010, 1, 1, 1},
                           {0x8011, 1, 1, 1},
                           {0x8012, 0, 0, 0},
                           {0x8020, 1, 1, 1},
                           {0x8021, 0, 0, 0},
                           {0x18000, 1, 1, 1}});
    EXPECT_EQ(r.instructions, 11u);
    EXPECT_EQ(r.codeBytes, 19u);
    EXPECT_EQ(r.dataBytes, 0x10000u - 19u);
    EXPECT_TRUE(p.Flags(0x8000) & TRACE_ENTRY);
    EXPECT_TRUE(p.Flags(0x8008) & TRACE_JUMP_TARGET);
    EXPECT_TRUE(p.Flags(0x8020) & TRACE_JUMP_TARGET);
    EXPECT_TRUE(p.Flags(0x8010) & TRACE_CALL_TARGET);
    EXPECT_TRUE(p.Flags(0x18000) & TRACE_CALL_TARGET);
    EXPECT_FALSE(p.Flags(0x8005) & (TRACE_JUMP_TARGET | TRACE_CALL_TARGET));
    ASSERT_EQ(r.entries.size(), size_t(VECTOR_COUNT)); // the others point to $0000
    EXPECT_EQ(r.entries[VECTOR_EMULATION_RESET].bus, 0x8000u);
    EXPECT_EQ(r.entries[VECTOR_EMULATION_RESET].vector, VECTOR_EMULATION_RESET);
    EXPECT_EQ(p.Problems(TraceProblem::OUTSIDE_ROM).size(), size_t(VECTOR_COUNT - 1));
}

TEST(Trace, TracksWidthsThroughFlagsStackModesAndCalls) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x18, 0xFB, 0xA9, 0x12});                         // clc xce lda #$12
    p.Put(0x8004, {0xC2, 0x30, 0xA9, 0x34, 0x12});                   // rep #$30 lda #$1234
    p.Put(0x8009, {0x08, 0xE2, 0x20, 0xA9, 0x56});                   // php sep #$20 lda #$56
    p.Put(0x800E, {0x28, 0xA9, 0x78, 0x56});                         // plp lda #$5678
    p.Put(0x8012, {0x20, 0x40, 0x80, 0xA9, 0x9A});                   // jsr SetA8, lda #$9A
    p.Put(0x8017, {0x20, 0x50, 0x80, 0xA2, 0xBC, 0x9A, 0xA9, 0x11}); // jsr Keeps ldx lda
    p.Put(0x801F, {0x20, 0x60, 0x80, 0xA9, 0x22});                   // jsr Mixed lda #$22
    p.Put(0x8024, {0x38, 0xFB, 0xC2, 0x30, 0xA9, 0x33, 0xA2, 0x44, 0x80, 0xFE}); // ... bra *
    p.Put(0x8040, {0xE2, 0x20, 0x60});                               // SetA8: sep #$20 rts
    p.Put(0x8050, {0x08, 0xC2, 0x20, 0xA9, 0x00, 0x00, 0x28, 0x60}); // Keeps: php rep lda plp rts
    p.Put(0x8060, {0xD0, 0x03, 0xC2, 0x20, 0x60, 0xE2, 0x20, 0x60}); // Mixed: two returns
    const TraceResult& r = p.Run();
    ExpectInstructions(p, {{0x8002, 2, 1, 1},
                           {0x8006, 3, 0, 0},
                           {0x800C, 2, 1, 0},
                           {0x800F, 3, 0, 0},
                           {0x8015, 2, 1, 0}, // SetA8 leaves M 8 bits
                           {0x8053, 3, 0, 0}, // inside Keeps
                           {0x801A, 3, 1, 0}, // Keeps restores what it was called with
                           {0x801D, 2, 1, 0},
                           {0x8022, 2, 1, 0}, // Mixed: the caller's widths go on
                           {0x8028, 2, 1, 1}, // emulation mode: REP cannot widen
                           {0x802A, 2, 1, 1}});
    EXPECT_TRUE(r.problems.size() == size_t(VECTOR_COUNT - 1)) << r.problems.size();
}

TEST(Trace, UnknownWidthsTakeTheDefaultsAndAreMarked) {
    for (int defaultM : {1, 0}) {
        SCOPED_TRACE(defaultM);
        Program p;
        p.Vector(VECTOR_NATIVE_NMI, 0x8100); // native: the widths of whatever it interrupted
        p.Put(0x8100, {0xA9, 0x01, 0xEA, 0xE2, 0x20, 0xA9, 0x02, 0x40}); // lda nop sep lda rti
        TraceOptions options;
        options.defaultM = defaultM;
        p.Run(options);
        EXPECT_EQ(p.Length(0x8100), defaultM ? 2 : 3);
        EXPECT_TRUE(p.Flags(0x8100) & TRACE_WIDTH_GUESS);
        EXPECT_EQ(p.Length(0x8103), 2); // sep
        EXPECT_FALSE(p.Flags(0x8103) & TRACE_WIDTH_GUESS);
        EXPECT_EQ(p.Length(0x8105), 2); // known now: 8 bits
        EXPECT_FALSE(p.Flags(0x8105) & TRACE_WIDTH_GUESS);
        if (defaultM) {
            EXPECT_FALSE(p.Flags(0x8102) & TRACE_WIDTH_GUESS); // nop: no width matters
        }
    }
    // Entries given with widths, and without.
    Program p;
    p.Put(0x8000, {0xA9, 0x00, 0x00, 0xA2, 0x00, 0x60});
    TraceOptions options;
    options.useVectors = false;
    options.entries = {{0x8000, {0, 1}, VECTOR_NONE, "start"}};
    p.Run(options);
    EXPECT_EQ(p.Length(0x8000), 3);
    EXPECT_EQ(p.Length(0x8003), 2);
    EXPECT_FALSE(p.Flags(0x8000) & TRACE_WIDTH_GUESS);
}

TEST(Trace, ConflictsAreReportedAndKeepOneReading) {
    {
        // Two entries a byte apart: the first reading stays.
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Put(0x8000, {0xA9, 0x12, 0x60});
        TraceOptions options;
        options.entries = {{0x8001, {1, 1}, VECTOR_NONE, {}}};
        const TraceResult& r = p.Run(options);
        EXPECT_EQ(p.Length(0x8000), 2);
        EXPECT_EQ(p.Length(0x8002), 1);
        auto conflicts = p.Problems(TraceProblem::CONFLICT);
        ASSERT_EQ(conflicts.size(), 1u);
        EXPECT_EQ(conflicts[0].offset, 1u);
        EXPECT_NE(conflicts[0].text.find("ORA with M:1 X:1 (2 bytes)"), std::string::npos)
            << conflicts[0].text;
        EXPECT_NE(conflicts[0].text.find("LDA with M:1 X:1 (2 bytes) at $00:8000"),
                  std::string::npos)
            << conflicts[0].text;
        EXPECT_EQ(r.entries.back().bus, 0x8001u);
    }
    {
        // A routine called with an 8-bit and then a 16-bit accumulator.
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Put(0x8000, {0x18, 0xFB, 0x20, 0x40, 0x80, 0xC2, 0x20, 0x20, 0x40, 0x80, 0x80, 0xFE});
        p.Put(0x8040, {0xA9, 0xEA, 0xEA, 0x60});
        p.Run();
        EXPECT_EQ(p.Length(0x8040), 2);
        EXPECT_EQ(p.Length(0x8042), 1);
        auto conflicts = p.Problems(TraceProblem::CONFLICT);
        ASSERT_EQ(conflicts.size(), 1u);
        EXPECT_EQ(conflicts[0].offset, 0x40u);
        EXPECT_NE(conflicts[0].text.find("M:1 X:1 (2 bytes)"), std::string::npos)
            << conflicts[0].text;
        EXPECT_NE(conflicts[0].text.find("M:0 X:1 (3 bytes)"), std::string::npos)
            << conflicts[0].text;
    }
}

TEST(Trace, ReadsJumpTablesWhileTheyStayPlausible) {
    const auto build = [](Program& p) {
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        // clc xce rep #$10 ldx #$0002 jmp ($800A,x): three entries, then the
        // code of the first.
        p.Put(0x8000, {0x18, 0xFB, 0xC2, 0x10, 0xA2, 0x02, 0x00, 0x7C, 0x0A, 0x80});
        p.Put(0x800A, {0x10, 0x80, 0x12, 0x80, 0x14, 0x80});
        p.Put(0x8010, {0xE8, 0x60, 0xC8, 0x60, 0xCA, 0x4C, 0x20, 0x80}); // ... dex jmp $8020
        // jsr ($8030,x) bra *: a table whose third word names no code.
        p.Put(0x8020, {0xFC, 0x30, 0x80, 0x80, 0xFE});
        p.Put(0x8030, {0x40, 0x80, 0x44, 0x80, 0x00, 0x90});
        p.Put(0x8040, {0x60, 0x00, 0x00, 0x00, 0x60});
    };
    {
        Program p;
        build(p);
        p.Run();
        for (uint32_t bus : {0x800Au, 0x800Cu, 0x800Eu, 0x8030u, 0x8032u, 0x8034u, 0x9000u})
            EXPECT_TRUE(p.IsData(bus)) << std::hex << bus;
        for (uint32_t bus : {0x8010u, 0x8012u, 0x8014u})
            EXPECT_TRUE(p.Flags(bus) & TRACE_JUMP_TARGET) << std::hex << bus;
        for (uint32_t bus : {0x8040u, 0x8044u})
            EXPECT_TRUE(p.Flags(bus) & TRACE_CALL_TARGET) << std::hex << bus;
        EXPECT_EQ(p.Length(0x8023), 2); // after the call
        EXPECT_TRUE(p.Problems(TraceProblem::UNKNOWN_TARGET).empty());
    }
    {
        Program p;
        build(p);
        TraceOptions options;
        options.followJumpTables = false;
        p.Run(options);
        EXPECT_TRUE(p.IsData(0x8010));
        EXPECT_EQ(p.Problems(TraceProblem::UNKNOWN_TARGET).size(), 1u); // the JMP; no JSR reached
    }
}

TEST(Trace, HiRomTableEndsAtKnownCodeAndAtWordsThatAreNotCode) {
    // In HiROM every 16-bit word names ROM in the bank: the table must stop
    // at the code behind it, and at an entry whose target is no code.
    Program p(ROM_MAP_HIROM, 0x10000, 0x00);
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x18, 0xFB, 0x5C, 0x06, 0x80, 0xC0}); // jml $C08006
    p.Put(0xC08006, {0xC2, 0x10, 0xA2, 0x00, 0x00, 0xFC, 0x30, 0x80, 0x7C, 0x40, 0x80});
    p.Put(0xC08030, {0x34, 0x80, 0x35, 0x80, 0x60, 0x60}); // entries $8034 $8035, then code
    p.Put(0xC08040, {0x44, 0x80, 0x42, 0x42, 0x60});       // $8044, then a word naming zeros
    const TraceResult& r = p.Run();
    EXPECT_EQ(p.Length(0xC08034), 1);
    EXPECT_EQ(p.Length(0xC08035), 1);
    EXPECT_EQ(p.Length(0xC08044), 1);
    EXPECT_TRUE(p.IsData(0xC04242));
    EXPECT_TRUE(p.IsData(0xC08042));
    EXPECT_TRUE(p.Problems(TraceProblem::UNKNOWN_TARGET).empty());
    // The reset code was reached through bank $00: its label carries that.
    ASSERT_FALSE(r.targetAliases.empty());
    EXPECT_EQ(r.targetAliases[0], std::make_pair(0x8000u, 0x008000u));
}

TEST(Trace, BankEndsAndAddressesThatAreNotRom) {
    {
        // An entry whose instruction would run into the next bank; a branch
        // near the end of a bank lands low in the same bank; code that runs
        // off the end of its bank.
        Program p(ROM_MAP_HIROM, 0x20000, 0xEA);
        p.Put(0xC0FFFE, {0xAD, 0x00});
        p.Put(0xC1FFF0, {0x80, 0x10}); // bra $C10002
        p.Put(0xC10002, {0x60});
        TraceOptions options;
        options.useVectors = false;
        options.entries = {{0xC0FFFE, {1, 1}, VECTOR_NONE, {}},
                           {0xC1FFF0, {1, 1}, VECTOR_NONE, {}},
                           {0xC1FFFD, {1, 1}, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_TRUE(p.IsData(0xC0FFFE));
        EXPECT_EQ(p.Length(0xC10002), 1);
        EXPECT_EQ(p.Length(0xC1FFFD), 1); // the entry itself is a fact
        EXPECT_TRUE(p.IsData(0xC1FFFE));  // the rest ran off the bank: undone
        EXPECT_TRUE(p.IsData(0xC1FFFF));
        EXPECT_EQ(p.Problems(TraceProblem::BANK_WRAP).size(), 2u);
    }
    {
        // Calls into RAM (where code copied there runs): reported, and the
        // code after them goes on. An entry in RAM and vectors at $0000 are
        // reported, not followed.
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Put(0x8000, {0x22, 0x00, 0x00, 0x7E, 0x22, 0x00, 0x01, 0x7E, 0x80, 0xFE});
        TraceOptions options;
        options.entries = {{0x7E1000, {}, VECTOR_NONE, {}}, {0x2100, {}, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_EQ(p.Length(0x8004), 4);
        EXPECT_EQ(p.Length(0x8008), 2);
        EXPECT_EQ(p.Problems(TraceProblem::OUTSIDE_ROM).size(), size_t(VECTOR_COUNT - 1 + 4));
    }
}

TEST(Trace, GuessesThatRunIntoDataAreUndone) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    // lda #$01 bne $8008: a branch that is always taken, with data behind it.
    p.Put(0x8000, {0xA9, 0x01, 0xD0, 0x04, 0x00, 0x12, 0x00, 0x00});
    // A call to a routine that pulls its return address to read the bytes
    // behind the call (plx inx inx inx phx rts); those bytes would read as
    // lda $10 rts.
    p.Put(0x8008, {0x20, 0x40, 0x80, 0xA5, 0x10, 0x60});
    p.Put(0x8040, {0xFA, 0xE8, 0xE8, 0xE8, 0xDA, 0x60});
    // A call to a routine that never returns (bra to itself), data behind it.
    p.Put(0x8050, {0x80, 0xFE});
    p.Put(0x9000, {0x20, 0x50, 0x80, 0xA5, 0x10, 0x00, 0x00});
    TraceOptions options;
    options.entries = {{0x9000, {1, 1}, VECTOR_NONE, {}}};
    p.Run(options);
    EXPECT_EQ(p.Length(0x8002), 2);
    EXPECT_TRUE(p.IsData(0x8004)); // the fall-through of the branch
    EXPECT_EQ(p.Length(0x8008), 3);
    EXPECT_TRUE(p.IsData(0x800B)); // what follows the call
    EXPECT_EQ(p.Length(0x8040), 1);
    EXPECT_EQ(p.Length(0x9000), 3);
    EXPECT_TRUE(p.IsData(0x9003)); // behind the call that never returns
}

TEST(Trace, CodeBehindATextThatFollowsACallIsWalked) {
    // A routine that pulls its return address (plx phx rts) is called with
    // bytes behind the call. Where they are a text up to a zero byte, the
    // code behind the zero (lda $10 rts) is walked and the text is data;
    // bytes that are no text, an empty text, or code behind the text that
    // runs into data leave all of it data.
    struct Case {
        std::vector<int> behind; // the bytes behind the call, up to and with the zero
        std::vector<int> after;  // what follows them
        bool code;               // whether `after` is taken as code
    } const cases[] = {
        {{'H', 'I', 0x00}, {0xA5, 0x10, 0x60}, true},
        {{'O', 'K', '!', 0x0A, 0x00}, {0xA5, 0x10, 0x60}, true},
        {{0x48, 0x9A, 0x00}, {0xA5, 0x10, 0x60}, false},     // not text
        {{0x00}, {0xA5, 0x10, 0x60}, false},                 // empty
        {{0x34, 0x80, 0x00}, {0xA5, 0x10, 0x60}, false},     // an address
        {{'H', 'I', 0x00}, {0xA5, 0x10, 0x00, 0x00}, false}, // runs into BRK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "text of " << c.behind.size() << " bytes, code " << c.code);
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x9000);
        p.Put(0x8040, {0xFA, 0xDA, 0x60});
        p.Put(0x9000, {0x20, 0x40, 0x80});
        uint32_t at = 0x9003;
        for (int b : c.behind)
            p.Put(at++, {b});
        const uint32_t after = at;
        for (int b : c.after)
            p.Put(at++, {b});
        p.Run();
        EXPECT_EQ(p.Length(0x9000), 3);
        for (uint32_t t = 0x9003; t < after; ++t)
            EXPECT_TRUE(p.IsData(t)) << std::hex << t;
        EXPECT_EQ(p.Length(after), c.code ? 2 : 0);
        EXPECT_EQ(p.Length(after + 2), c.code ? 1 : 0);
    }
}

TEST(Trace, ARoutineThatStoresOverItsReturnAddressReadsTheBytesBehindItsCall) {
    // A call (at $9000) followed by "HI", a zero and lda $10 rts. A routine
    // that writes over its return address on the stack (sta d,s; php before
    // it moves it by one byte) returns behind the text; one that writes
    // deeper into its caller's stack returns right behind the call, where the
    // text then is taken as code.
    struct Case {
        const char* what;
        std::initializer_list<int> routine;
        bool returnsBehindText;
    } const cases[] = {
        {"lda 1,s sta 1,s", {0xA3, 0x01, 0x1A, 0x83, 0x01, 0x60}, true},
        {"php sta 2,s", {0x08, 0xA3, 0x02, 0x1A, 0x83, 0x02, 0x28, 0x60}, true},
        {"sta 7,s", {0xA9, 0x00, 0x83, 0x07, 0x60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x9000);
        p.Put(0x8040, c.routine);
        p.Put(0x9000, {0x20, 0x40, 0x80, 'H', 'I', 0x00, 0xA5, 0x10, 0x60});
        p.Run();
        EXPECT_EQ(p.Length(0x9000), 3);
        EXPECT_EQ(p.Length(0x9003), c.returnsBehindText ? 0 : 1); // pha where taken as code
        EXPECT_EQ(p.Length(0x9006), 2);
    }
}

TEST(Trace, JumpsThroughRamGoWhereCodeStoredTheirPointer) {
    // Code at $9000 stores a value to low RAM and jumps through $0010; at
    // $8100 and $8200 stand lda $10 rts, at $A000 a table of their
    // addresses. Where the value is a constant or table entries stored to the
    // pointer, the targets are code; stored elsewhere, changed before the
    // store, or naming what is no code, they stay data.
    struct Case {
        const char* what;
        TraceWidths widths;
        std::initializer_list<int> code; // at $9000, before jmp ($0010)
        bool first, second;              // $8100 and $8200 found as code
    } const cases[] = {
        {"ldx # stx", {0, 0}, {0xA2, 0x00, 0x81, 0x8E, 0x10, 0x00}, true, false},
        {"lda # sta dp", {0, 0}, {0xA9, 0x00, 0x82, 0x85, 0x10}, false, true},
        {"halves", {1, 1}, {0xA9, 0x00, 0x85, 0x10, 0xA9, 0x81, 0x85, 0x11}, true, false},
        {"table", {0, 0}, {0xBD, 0x00, 0xA0, 0x85, 0x10}, true, true},
        {"elsewhere", {0, 0}, {0xA2, 0x00, 0x81, 0x8E, 0x12, 0x00}, false, false},
        {"changed", {0, 0}, {0xA9, 0x00, 0x81, 0x1A, 0x85, 0x10}, false, false},
        {"8-bit table", {1, 1}, {0xBD, 0x00, 0xA0, 0x85, 0x10}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Put(0x8100, {0xA5, 0x10, 0x60});
        p.Put(0x8200, {0xA5, 0x10, 0x60});
        p.Put(0xA000, {0x00, 0x81, 0x00, 0x82});
        p.Put(0x9000, c.code);
        p.Put(0x9000 + uint32_t(c.code.size()), {0x6C, 0x10, 0x00});
        TraceOptions options;
        options.entries = {{0x9000, c.widths, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_EQ(p.Length(0x9000 + uint32_t(c.code.size())), 3);
        EXPECT_EQ(p.Length(0x8100), c.first ? 2 : 0);
        EXPECT_EQ(p.Length(0x8200), c.second ? 2 : 0);
        EXPECT_TRUE(p.IsData(0xA000));
    }
    // A stored constant that names a BRK is no code.
    Program p;
    p.Put(0x9000, {0xA2, 0x00, 0x81, 0x8E, 0x10, 0x00, 0x6C, 0x10, 0x00});
    TraceOptions options;
    options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
    p.Run(options);
    EXPECT_EQ(p.Length(0x9006), 3);
    EXPECT_TRUE(p.IsData(0x8100));
}

TEST(Trace, AnAddressPushedFromATableAndReturnedToIsAJumpThroughIt) {
    // At $9000 a word is read from the table at $A000 (each entry its target
    // - 1: $8100 and $8200, where lda $10 rts stand), then pha (sep #$20)
    // rts. Its targets are code; where something else changes the word
    // before it is pushed, they stay data.
    struct Case {
        const char* what;
        std::initializer_list<int> code;
        bool followed;
    } const cases[] = {
        {"lda pha rts", {0xBD, 0x00, 0xA0, 0x48, 0x60}, true},
        {"lda pha sep rts", {0xBD, 0x00, 0xA0, 0x48, 0xE2, 0x20, 0x60}, true},
        {"lda inc pha rts", {0xBD, 0x00, 0xA0, 0x1A, 0x48, 0x60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Put(0x8100, {0xA5, 0x10, 0x60});
        p.Put(0x8200, {0xA5, 0x10, 0x60});
        p.Put(0xA000, {0xFF, 0x80, 0xFF, 0x81});
        p.Put(0x9000, c.code);
        TraceOptions options;
        options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_EQ(p.Length(0x9000), 3);
        EXPECT_EQ(p.Length(0x8100), c.followed ? 2 : 0);
        EXPECT_EQ(p.Length(0x8200), c.followed ? 2 : 0);
        EXPECT_TRUE(p.IsData(0xA000));
        EXPECT_TRUE(p.IsData(0xA002));
    }
}

TEST(Trace, BranchesDecidedByAConstantGoOneWay) {
    // A branch right after a load of a constant, SEC or CLC goes one way
    // only: behind it lda $10 rts, at its target lda $12 rts, and whichever
    // is not reached stays data. Reached by a jump, the same branch goes
    // both ways.
    struct Case {
        std::vector<int> before;
        int branch;
        bool taken;
    } const cases[] = {
        {{0xA9, 0x01}, 0xD0, true},                    // lda #$01 bne
        {{0xA9, 0x00}, 0xD0, false},                   // lda #$00 bne
        {{0xA2, 0x00}, 0xF0, true},                    // ldx #$00 beq
        {{0xA0, 0x80}, 0x30, true},                    // ldy #$80 bmi
        {{0xA9, 0x80}, 0x10, false},                   // lda #$80 bpl
        {{0x38}, 0xB0, true},                          // sec bcs
        {{0x18}, 0x90, true},                          // clc bcc
        {{0x18}, 0xB0, false},                         // clc bcs
        {{0xC2, 0x20, 0xA9, 0x00, 0x01}, 0xD0, true},  // rep #$20 lda #$0100 bne
        {{0xC2, 0x20, 0xA9, 0x00, 0x80}, 0x10, false}, // rep #$20 lda #$8000 bpl
    };
    for (const Case& c : cases) {
        for (bool jumpedTo : {false, true}) {
            SCOPED_TRACE(testing::Message() << "branch " << std::hex << c.branch << " after "
                                            << int(c.before[0]) << (jumpedTo ? ", jumped to" : ""));
            Program p;
            p.Vector(VECTOR_EMULATION_RESET, 0x8000);
            p.Put(0x8000, {0x18, 0xFB}); // native mode
            uint32_t at = 0x8002;
            for (int b : c.before)
                p.Put(at++, {b});
            const uint32_t branch = at;
            p.Put(branch, {c.branch, 0x03, 0xA5, 0x10, 0x60, 0xA5, 0x12, 0x60});
            TraceOptions options;
            if (jumpedTo)
                options.entries = {{branch, {1, 1}, VECTOR_NONE, {}}};
            p.Run(options);
            EXPECT_EQ(p.Length(branch), 2);
            EXPECT_EQ(p.Length(branch + 2), jumpedTo || !c.taken ? 2 : 0);
            EXPECT_EQ(p.Length(branch + 5), jumpedTo || c.taken ? 2 : 0);
        }
    }
}

TEST(Trace, GuessesEndAtSignsOfData) {
    // A table of two routines whose second entry names bytes that read as
    // code up to a sign of data: that entry's run is undone.
    struct Case {
        const char* what;
        std::initializer_list<int> bytes;
    } const cases[] = {
        {"stp", {0xA5, 0x10, 0xDB}},
        {"sep of no bits", {0xE2, 0x00, 0x60}},
        {"brk", {0xEA, 0x00, 0x01}},
        {"wdm", {0xEA, 0x42, 0x00}},
        {"erased bytes", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a call to the registers", {0xA5, 0x10, 0x20, 0x00, 0x21}},
        {"a branch into the middle of an instruction", {0xEA, 0x80, 0xDE}}, // to $8041
        {"a jump into the table", {0x4C, 0x30, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Put(0x8000, {0xA2, 0x00, 0xFC, 0x30, 0x80, 0x80, 0xFE}); // ldx #0 jsr ($8030,x) bra *
        p.Put(0x8030, {0x40, 0x80, 0x60, 0x80});
        p.Put(0x8040, {0xA9, 0x01, 0x60}); // lda #$01 rts
        p.Put(0x8060, c.bytes);
        p.Run();
        EXPECT_EQ(p.Length(0x8040), 2);
        EXPECT_TRUE(p.IsData(0x8060));
        EXPECT_TRUE(p.IsData(0x8061));
    }
}

TEST(Trace, ARoutineThatEndsInAnothersCodeLeavesWhatThatLeaves) {
    // B widens the accumulator and returns; A ends by jumping into B, which
    // the trace walked first from B's own call. What follows the call of A
    // is code, read with the 16-bit accumulator B leaves.
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x18, 0xFB, 0x20, 0x50, 0x80, 0xE2, 0x20});       // clc xce jsr B sep #$20
    p.Put(0x8007, {0x20, 0x40, 0x80, 0xA9, 0x34, 0x12, 0x80, 0xFE}); // jsr A lda #$1234 bra *
    p.Put(0x8040, {0xCA, 0x4C, 0x50, 0x80});                         // A: dex jmp B
    p.Put(0x8050, {0xC2, 0x20, 0x60});                               // B: rep #$20 rts
    p.Run();
    ExpectInstructions(p, {{0x8005, 2, 0, 1}, {0x800A, 3, 0, 1}, {0x800D, 2, 0, 1}});
}

TEST(Trace, FastMirrorAddressesBecomeAliases) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x5C, 0x04, 0x80, 0x80});         // jml $808004
    p.Put(0x808004, {0x20, 0x08, 0x80, 0xDB, 0x60}); // jsr $8008 (in bank $80); stp
    p.Put(0x808008, {0x60});
    const TraceResult& r = p.Run();
    EXPECT_EQ(p.Length(0x8004), 3);
    EXPECT_EQ(p.Length(0x8008), 1);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{4, 0x808004}, {8, 0x808008}};
    EXPECT_EQ(r.targetAliases, expected);
}

TEST(Trace, LogEntriesAndDataAreFacts) {
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x80, 0x10});                         // bra $8012: a target the log calls data
    p.Put(0x8100, {0xA9, 0x34, 0x12, 0xA2, 0x01, 0x60}); // lda #$1234 ldx #$01 rts
    std::vector<uint8_t> log(0x10000, 0);
    log[0x12] = LOG_DATA;
    for (uint32_t at = 0x100; at < 0x106; ++at)
        log[at] = LOG_CODE | LOG_INDEX_8;
    TraceOptions options;
    options.log = log;
    const TraceResult& r = p.Run(options);
    EXPECT_TRUE(p.IsData(0x8012));
    EXPECT_EQ(p.Length(0x8100), 3);
    EXPECT_EQ(p.Length(0x8103), 2);
    EXPECT_EQ(p.Length(0x8105), 1);
    EXPECT_TRUE(p.Flags(0x8100) & TRACE_ENTRY);
    EXPECT_EQ(r.entries.back().bus, 0x8100u);
    // A log of another size is not used.
    options.log.resize(100);
    p.Run(options);
    EXPECT_TRUE(p.IsData(0x8100));
}

TEST(Trace, BadImagesGiveEmptyResults) {
    const uint8_t bytes[16] = {0x4C, 0x00, 0x80};
    for (size_t size : {size_t(0), size_t(1), size_t(3), size_t(16)}) {
        for (RomMap map : {ROM_MAP_LOROM, ROM_MAP_HIROM}) {
            TraceOptions options;
            options.map = map;
            options.entries = {{0x8000, {}, VECTOR_NONE, {}}, {0xC00000, {}, VECTOR_NONE, {}}};
            const RomBytes rom{size ? bytes : nullptr, size, 0};
            const TraceResult r = Trace(Tables(), rom, options);
            EXPECT_EQ(TraceInvariantFault(Tables(), rom, r), "");
            EXPECT_EQ(r.bytes.size(), size);
        }
    }
}

} // namespace
