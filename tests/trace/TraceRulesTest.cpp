// The rules that find the code of real programs, each on the smallest
// program that needs it: routines that take their return address, the
// emulation bit across calls, instructions that are signs of data only in a
// guess, vectors that share a handler, shared epilogues, calls from bytes no
// path reached yet.
#include "Trace.h"
#include "TraceProgram.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Native code with 16-bit registers at $9000 calls the routine at $8100;
// behind the call stand two bytes, then lda $10 bra *.
TEST(TraceRules, ARoutineThatStepsItsReturnAddressSkipsInlineArguments) {
    struct Case {
        const char* what;
        std::vector<int> routine;
        int behind; // where the code behind the call starts, bytes after it
    } const cases[] = {
        {"pla clc adc #2 pha rts", {0x68, 0x18, 0x69, 0x02, 0x00, 0x48, 0x60}, 2},
        {"plx inx inx phx rts", {0xFA, 0xE8, 0xE8, 0xDA, 0x60}, 2},
        {"pla pha rts: balanced", {0x68, 0x48, 0x60}, 0},
        {"pla sta pha rts: balanced", {0x68, 0x85, 0x00, 0x48, 0x60}, 0},
        {"loop over the bytes: not known", {0xFA, 0xE8, 0xCA, 0xD0, 0xFC, 0xDA, 0x60}, -1},
        {"pla and jump: not known", {0x68, 0x85, 0x00, 0x6C, 0x00, 0x00}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        uint32_t at = 0x8100;
        for (const int b : c.routine)
            p.Put(at++, {b});
        p.Put(0x9000, {0x20, 0x00, 0x81});
        const uint32_t code = 0x9003 + uint32_t(c.behind < 0 ? 2 : c.behind);
        if (c.behind == 2)
            p.Put(0x9003, {0x34, 0x12});
        p.Put(code, {0xA5, 0x10, 0x80, 0xFE});
        TraceOptions options;
        options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_EQ(p.Length(0x8100), 1);
        EXPECT_EQ(p.Length(code), c.behind < 0 ? 0 : 2);
        if (c.behind > 0) {
            EXPECT_TRUE(p.IsData(0x9003) && p.IsData(0x9004));
        }
    }
}

// A routine that pulls its return address and jumps through a pointer it
// loads from behind the call ("execute pointer"): the words behind each call
// are a jump table in the caller's bank, its entries run with the widths the
// jump had (8 bits here: lda #$12 is two bytes).
TEST(TraceRules, TheWordsBehindACallOfAnExecutePointerRoutineAreAJumpTable) {
    struct Case {
        const char* what;
        std::vector<int> routine; // at $9100
        uint32_t caller;          // lda #1, then the call, then two words
        int callSize;
        std::vector<int> call;
        uint32_t entries[2];
        int ret; // RTS or RTL
    } const cases[] = {
        {"jsr, jmp (abs)",
         {0x0A, 0xA8, 0x68, 0x85, 0x00, 0xC8, 0xB1, 0x00, 0x85, 0x02, 0xE2, 0x30, 0x6C, 0x02, 0x00},
         0x9000,
         3,
         {0x20, 0x00, 0x91},
         {0x9200, 0x9210},
         0x60},
        {"jsl from another bank, jml [abs]",
         {0x0A, 0xA8, 0x68, 0x85, 0x00, 0xE2, 0x20, 0x68, 0x85, 0x02, 0xC2,
          0x20, 0xC8, 0xB7, 0x00, 0x85, 0x00, 0xE2, 0x30, 0xDC, 0x00, 0x00},
         0x018000,
         4,
         {0x22, 0x00, 0x91, 0x00},
         {0x018200, 0x018210},
         0x6B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p(ROM_MAP_LOROM, 0x20000);
        uint32_t at = 0x9100;
        for (const int b : c.routine)
            p.Put(at++, {b});
        p.Put(c.caller, {0xA9, 0x01, 0x00});
        at = c.caller + 3;
        for (const int b : c.call)
            p.Put(at++, {b});
        for (const uint32_t e : c.entries) {
            p.Put(at, {int(e & 0xFF), int((e >> 8) & 0xFF)});
            at += 2;
            p.Put(e, {0xA9, 0x12, c.ret});
        }
        TraceOptions options;
        options.entries = {{c.caller, {0, 0}, VECTOR_NONE, {}}};
        p.Run(options);
        for (const uint32_t e : c.entries) {
            EXPECT_EQ(p.Length(e), 2) << std::hex << e;
            EXPECT_EQ(p.Length(e + 2), 1);
        }
        const uint32_t table = c.caller + 3 + uint32_t(c.callSize);
        for (uint32_t b = table; b < table + 4; ++b)
            EXPECT_TRUE(p.IsData(b)) << std::hex << b;
    }
}

TEST(TraceRules, TheEmulationBitIsSummarisedAcrossCalls) {
    // RESET (emulation mode) calls a routine that enters native mode (clc
    // xce rts); behind the call, rep #$30 lda #$1234 is native code with a
    // 16-bit accumulator.
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x20, 0x00, 0x81, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0x80, 0xFE});
    p.Put(0x8100, {0x18, 0xFB, 0x60});
    p.Run();
    ExpectInstructions(p, {{0x8003, 2, 1, 1}, {0x8005, 3, 0, 0}, {0x8008, 2, 0, 0}});
}

TEST(TraceRules, NoBitsRepSepAndWdmAreSignsOfDataOnlyInAGuess) {
    // rep #$00 lda #$01 wdm sep #$00 rts: on the path of RESET, code; as the
    // target of a pointer code stored to RAM (a guess), data.
    const std::vector<int> odd = {0xC2, 0x00, 0xA9, 0x01, 0x42, 0x00, 0xE2, 0x00, 0x60};
    for (const bool guess : {false, true}) {
        SCOPED_TRACE(guess);
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        uint32_t at = 0x8100;
        for (const int b : odd)
            p.Put(at++, {b});
        if (guess) // ldx #$8100 stx $10 jmp ($0010), with 16-bit index registers
            p.Put(0x8000, {0x18, 0xFB, 0xC2, 0x10, 0xA2, 0x00, 0x81, 0x86, 0x10, 0x6C, 0x10, 0x00});
        else // jsr $8100 bra *
            p.Put(0x8000, {0x20, 0x00, 0x81, 0x80, 0xFE});
        p.Run();
        EXPECT_EQ(p.Length(0x8100), guess ? 0 : 2);
        EXPECT_EQ(p.Length(0x8104), guess ? 0 : 2);
        EXPECT_EQ(p.Length(0x8106), guess ? 0 : 2);
    }
}

// A table of tests called with jsr ($9100,x) from a known path: once its
// first two entries proved code, a later entry that runs REP or SEP of no
// bits or WDM is an entry still; the first entry alone proves nothing, and a
// later entry into the middle of known code still ends the table.
TEST(TraceRules, LaterEntriesOfATableThatProvedCodeMayRunNoBitsRepSepAndWdm) {
    const std::vector<int> plain = {0xA9, 0x01, 0x60}; // lda #1 rts
    const std::vector<int> odd = {0xC2, 0x00, 0x42, 0x00, 0xE2, 0x00, 0x60};
    struct Case {
        const char* what;
        std::vector<std::vector<int>> tests; // at $9200, $9210, ...
        uint16_t last;                       // the table's last word
        std::vector<int> code;               // per test: its first instruction's length, 0: data
    } const cases[] = {
        {"later entries", {plain, plain, odd, odd}, 0x9230, {2, 2, 2, 2}},
        {"the first entry", {odd, plain, plain}, 0x9220, {0, 0, 0}},
        {"into known code", {plain, plain, odd}, 0x9201, {2, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        // ldx #$0000 jsr ($9100,x) bra *, with 8-bit A and 16-bit X
        p.Put(0x9000, {0xA2, 0x00, 0x00, 0xFC, 0x00, 0x91, 0x80, 0xFE});
        for (size_t i = 0; i < c.tests.size(); ++i) {
            uint32_t at = 0x9200 + 0x10 * uint32_t(i);
            const uint32_t word = i + 1 == c.tests.size() ? c.last : at;
            p.Put(0x9100 + 2 * uint32_t(i), {int(word & 0xFF), int(word >> 8)});
            for (const int b : c.tests[i])
                p.Put(at++, {b});
        }
        TraceOptions options;
        options.entries = {{0x9000, {1, 0}, VECTOR_NONE, {}}};
        p.Run(options);
        for (size_t i = 0; i < c.tests.size(); ++i)
            EXPECT_EQ(p.Length(0x9200 + 0x10 * uint32_t(i)), c.code[i]) << i;
    }
}

// nop, then BRK or COP #$01, then lda #$02 bra *: on a known path, the code
// goes on behind the signature byte where the vector for that instruction
// and mode names a handler (rti); else BRK and COP stay signs of data.
TEST(TraceRules, BrkAndCopWithAHandlerReturnBehindTheirSignature) {
    struct Case {
        const char* what;
        int op;
        TraceVector vector; // the one vector naming the handler
        bool emulation;     // the path runs in emulation mode
        bool code;          // lda #$02 is traced
    } const cases[] = {
        {"brk, native", 0x00, VECTOR_NATIVE_BRK, false, true},
        {"cop, native", 0x02, VECTOR_NATIVE_COP, false, true},
        {"brk in emulation", 0x00, VECTOR_EMULATION_IRQ, true, true},
        {"cop in emulation", 0x02, VECTOR_EMULATION_COP, true, true},
        {"brk, native, only the emulation vector", 0x00, VECTOR_EMULATION_IRQ, false, false},
        {"cop in emulation, only the native vector", 0x02, VECTOR_NATIVE_COP, true, false},
        {"brk, the cop vector", 0x00, VECTOR_NATIVE_COP, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Put(0x9000, {0xEA, c.op, 0x01, 0xA9, 0x02, 0x80, 0xFE});
        p.Put(0x9100, {0x40});
        p.Vector(c.vector, 0x9100);
        TraceOptions options;
        if (c.emulation)
            p.Vector(VECTOR_EMULATION_RESET, 0x9000);
        else
            options.entries = {{0x9000, {1, 1}, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_EQ(p.Length(0x9001), c.code ? 2 : 0);
        EXPECT_EQ(p.Length(0x9003), c.code ? 2 : 0);
        EXPECT_EQ(p.Length(0x9100), 1);
    }
}

// A table of long addresses at $9100 whose entry is copied into the pointer
// at $10 with loads of the table plus 0, 1 and 2, then jml [$0010]: read as a
// table of three-byte entries ($00:9200, $00:9210, then $00:0000 ends it).
// Each target is nop bra *. A bank byte that is not the table's is no such copy.
TEST(TraceRules, ALongTableCopiedIntoAPointerIsReadEntryByEntry) {
    struct Case {
        const char* what;
        std::vector<int> copy; // at $9003, behind ldx #$0000; jml [$0010] follows
        bool table;
    } const cases[] = {
        {"a word, then the word at +1",
         {0xBF, 0x00, 0x91, 0x00, 0x85, 0x10, 0xBF, 0x01, 0x91, 0x00, 0x85, 0x11},
         true},
        {"a word, then the byte at +2",
         {0xBF, 0x00, 0x91, 0x00, 0x85, 0x10, 0xE2, 0x20, 0xBF, 0x02, 0x91, 0x00, 0x85, 0x12},
         true},
        {"byte by byte",
         {0xE2, 0x20, 0xBF, 0x00, 0x91, 0x00, 0x85, 0x10, 0xBF, 0x01,
          0x91, 0x00, 0x85, 0x11, 0xBF, 0x02, 0x91, 0x00, 0x85, 0x12},
         true},
        {"a bank byte of its own",
         {0xBF, 0x00, 0x91, 0x00, 0x85, 0x10, 0xE2, 0x20, 0xA9, 0x00, 0x85, 0x12},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Put(0x9000, {0xA2, 0x00, 0x00});
        uint32_t at = 0x9003;
        for (const int b : c.copy)
            p.Put(at++, {b});
        p.Put(at, {0xDC, 0x10, 0x00});
        p.Put(0x9100, {0x00, 0x92, 0x00, 0x10, 0x92, 0x00});
        p.Put(0x9200, {0xEA, 0x80, 0xFE});
        p.Put(0x9210, {0xEA, 0x80, 0xFE});
        TraceOptions options;
        options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
        p.Run(options);
        EXPECT_EQ(p.Length(at), 3);
        EXPECT_EQ(p.Length(0x9201), c.table ? 2 : 0);
        EXPECT_EQ(p.Length(0x9211), c.table ? 2 : 0);
        int longTables = 0;
        for (const TraceTable& t : p.Result().tables)
            if (t.offset == p.Offset(0x9100) && t.entrySize == 3 && t.count == 2)
                ++longTables;
        EXPECT_EQ(longTables, c.table ? 1 : 0);
    }
}

// The native NMI vector and the emulation IRQ vector share a handler at
// $8200, whose bytes are code under either reading.
TEST(TraceRules, AHandlerSharedByANativeAndAnEmulationVector) {
    struct Case {
        const char* what;
        std::vector<int> handler;
        int assumed; // the widths assumed where unknown (1 = 8 bits)
        std::vector<Expect> expected;
    } const cases[] = {
        // rep #$30 lda #$1234 nop nop rti: read as the native vector runs it
        // (emulation widths give lda #$34 ora ($EA) nop rti).
        {"walked native first",
         {0xC2, 0x30, 0xA9, 0x34, 0x12, 0xEA, 0xEA, 0x40},
         1,
         {{0x8202, 3, 0, 0}, {0x8205, 1, 0, 0}, {0x8206, 1, 0, 0}}},
        // lda #$1234 nop rti with 16 bits assumed: the emulation vector's
        // known widths (lda #$34 ora ($EA) rti) replace that reading.
        {"a known width replaces an assumed one",
         {0xA9, 0x34, 0x12, 0xEA, 0x40},
         0,
         {{0x8200, 2, 1, 1}, {0x8202, 2, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Vector(VECTOR_NATIVE_NMI, 0x8200);
        p.Vector(VECTOR_EMULATION_IRQ, 0x8200);
        p.Put(0x8000, {0x80, 0xFE});
        uint32_t at = 0x8200;
        for (const int b : c.handler)
            p.Put(at++, {b});
        TraceOptions options;
        options.defaultM = options.defaultX = c.assumed;
        p.Run(options);
        for (const Expect& e : c.expected)
            ExpectInstructions(p, {e});
        EXPECT_EQ(p.Length(at - 1), 1); // the RTI, the same either way
        EXPECT_EQ(p.Problems(TraceProblem::CONFLICT).empty(), c.assumed == 0);
    }
}

TEST(TraceRules, ASharedEpilogueRestoresTheStatusItsCallerPushed) {
    // B: php rep #$30 lda #$1234 plp rts. A: php rep #$30 jmp to B's plp,
    // with the widths B has there. Both leave the widths they were entered
    // with: behind the calls, lda #$01 and ldx #$02 are 8 bits wide.
    Program p;
    p.Vector(VECTOR_EMULATION_RESET, 0x8000);
    p.Put(0x8000, {0x18, 0xFB, 0xE2, 0x30, 0x20, 0x00, 0x81, 0x20, 0x00, 0x82, 0xA9, 0x01, 0xA2,
                   0x02, 0x80, 0xFE});
    p.Put(0x8100, {0x08, 0xC2, 0x30, 0xA9, 0x34, 0x12, 0x28, 0x60});
    p.Put(0x8200, {0x08, 0xC2, 0x30, 0x4C, 0x06, 0x81});
    p.Run();
    ExpectInstructions(p, {{0x8007, 3, 1, 1}, {0x800A, 2, 1, 1}, {0x800C, 2, 1, 1}});
}

TEST(TraceRules, CallsInUntracedBytesAndRoutinesAfterAKnownEndAreGuesses) {
    // RESET: jsr $8100 bra *; $8100: lda #$01 rts is the known routine.
    // Behind the BRA stands a routine no path reaches (jsr $8100 rts), at
    // $8200 a call of it in the middle of other code (lda $12 jsr $8100
    // rts). Behind that routine's RTS stand bytes that decode but touch no
    // known code: they stay data.
    struct Case {
        const char* what;
        bool scan;
    } const cases[] = {{"with the scan", true}, {"behind data", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p;
        p.Vector(VECTOR_EMULATION_RESET, 0x8000);
        p.Put(0x8000, {0x20, 0x00, 0x81, 0x80, 0xFE});
        p.Put(0x8100, {0xA9, 0x01, 0x60});
        p.Put(0x8103, {0xEA, 0xA5, 0x12, 0x60}); // behind the RTS: no known code named
        if (c.scan) {
            p.Put(0x8005, {0x20, 0x00, 0x81, 0x60});
            p.Put(0x8200, {0xA5, 0x12, 0x20, 0x00, 0x81, 0x60});
        }
        const TraceResult& r = p.Run();
        EXPECT_EQ(p.Length(0x8005), c.scan ? 3 : 0);
        EXPECT_EQ(p.Length(0x8008), c.scan ? 1 : 0);
        EXPECT_EQ(p.Length(0x8202), c.scan ? 3 : 0);
        EXPECT_EQ(p.Length(0x8205), c.scan ? 1 : 0);
        EXPECT_TRUE(p.IsData(0x8103) && p.IsData(0x8104));
        if (c.scan) {
            EXPECT_TRUE(r.Guessed(p.Offset(0x8005)));
            EXPECT_TRUE(r.Guessed(p.Offset(0x8202)));
        }
        EXPECT_FALSE(r.Guessed(p.Offset(0x8100)));
    }
}

// A routine right behind another's end that calls nothing is no candidate
// of the gap scan on its own; code found later that stores its address to
// the pointer a known call goes through still finds it.
TEST(TraceRules, ADroppedGapCandidateIsNoSignOfDataForALaterJump) {
    Program p;
    // ldx #0; jsr ($0300,x); jsr $9200; bra *
    p.Put(0x9000, {0xA2, 0x00, 0x00, 0xFC, 0x00, 0x03, 0x20, 0x00, 0x92, 0x80, 0xFE});
    p.Put(0x900B, {0xE6, 0x10, 0x60}); // inc $10; rts: the state
    // Untraced: jsr $9200; lda #$900B; sta $0300; rts
    p.Put(0x9100, {0x20, 0x00, 0x92, 0xA9, 0x0B, 0x90, 0x8D, 0x00, 0x03, 0x60});
    p.Put(0x9200, {0x60});
    TraceOptions options;
    options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
    p.Run(options);
    EXPECT_EQ(p.Length(0x9103), 3); // the store, found by the gap scan
    EXPECT_EQ(p.Length(0x900B), 2);
    EXPECT_EQ(p.Length(0x900D), 1);
}

} // namespace
