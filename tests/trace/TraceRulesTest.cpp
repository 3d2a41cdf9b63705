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
