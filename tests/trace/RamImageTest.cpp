// The RAM image of the trace and the register values that feed it: what
// code stores where, read back as the words of a pointer or a table in RAM
// and as the bytes of code written there; and the trace following jumps and
// calls through it (object states dispatched with JSR (abs,X), a trampoline
// stored byte by byte, a routine copied with MVN).
#include "trace/RamImage.h"
#include "Trace.h"
#include "TraceProgram.h"
#include "trace/Registers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using trace::RamImage;
using trace::StoredValue;

TEST(RamImage, StoresReadBackAsWordsBytesAndCopies) {
    RamImage ram;
    EXPECT_TRUE(ram.Store(0x000010, {0x8100, 2, false, false}));  // low RAM seen from bank 0
    EXPECT_FALSE(ram.Store(0x7E0010, {0x8100, 2, false, false})); // the same byte
    EXPECT_TRUE(ram.Store(0x800020, {0x00, 1, false, false}));    // a byte to each half
    EXPECT_TRUE(ram.Store(0x000021, {0x82, 1, false, false}));
    EXPECT_TRUE(ram.Store(0x000200, {0x8300, 2, false, true}));  // sta $0200,x
    EXPECT_TRUE(ram.Store(0x000206, {0x8400, 2, false, false})); // sta $0206
    EXPECT_TRUE(ram.Store(0x000300, {0x00A000, 2, true, true})); // a table's words, by index
    struct Case {
        uint32_t bus;
        bool indexed;
        std::vector<uint32_t> words, tables;
    } const cases[] = {
        {0x7E0010, false, {0x8100}, {}},  {0x000020, false, {0x8200}, {}},
        {0x000200, false, {}, {}},        {0x000200, true, {0x8300, 0x8400}, {}},
        {0x000201, true, {}, {}}, // $0206 lies an odd distance on
        {0x000300, true, {}, {0x00A000}}, {0x000400, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bus << " " << c.indexed);
        std::vector<uint32_t> words, tables;
        ram.Words(c.bus, c.indexed, &words, &tables);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(tables, c.tables);
    }
    std::vector<uint8_t> bytes;
    ram.Bytes(0x7E0011, &bytes); // the high byte of the word at $10
    EXPECT_EQ(bytes, std::vector<uint8_t>{0x81});
    // Too many bytes at one address: a value that changes at run time.
    for (uint32_t v = 0; v < 20; ++v)
        ram.Store(0x000500, {v, 1, false, false});
    EXPECT_EQ(ram.At(0x000500)->size(), 16u);
    // But a game sets an object's state routine, a word, in as many places
    // as it has states: each one counts, beside the bytes.
    for (uint32_t v = 0; v < 100; ++v)
        EXPECT_TRUE(ram.Store(0x000500, {0x8000 + v * 4, 2, false, false}));
    EXPECT_EQ(ram.At(0x000500)->size(), 116u);
    for (uint32_t v = 0; v < 100; ++v)
        ram.Store(0x000600, {0x8000 + v * 4, 2, false, true}); // sta $0600,x
    std::vector<uint32_t> many, noTables;
    ram.Words(0x000600, true, &many, &noTables);
    EXPECT_EQ(many.size(), 100u);
    uint32_t source = 0;
    ram.Copy(0x7E2000, 0x00C000, 0x40);
    EXPECT_TRUE(ram.CopiedFrom(0x7E2010, &source));
    EXPECT_EQ(source, 0x00C010u);
    EXPECT_FALSE(ram.CopiedFrom(0x7E2040, &source));
    EXPECT_EQ(trace::CanonicalRam(0x801FFF), 0x7E1FFFu);
    EXPECT_EQ(trace::CanonicalRam(0xBF2100), 0x002100u);
    EXPECT_EQ(trace::CanonicalRam(0xC01000), 0xC01000u);
    EXPECT_TRUE(trace::IsWorkRam(0x7F8000));
    EXPECT_FALSE(trace::IsWorkRam(0x002100));
}

TEST(RamImage, RegistersCarryConstantsAndTableWordsToStores) {
    const DecoderTables& tables = Tables();
    struct Step {
        std::vector<uint8_t> bytes;
        int m, x;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool store;
        uint32_t bus;
        StoredValue value;
    } const cases[] = {
        {"lda # sta abs,x",
         {{{0xA9, 0x34, 0x12}, 0, 0}, {{0x9D, 0x00, 0x02}, 0, 0}},
         true,
         0x800200,
         {0x1234, 2, false, true}},
        {"lda # sep sta dp",
         {{{0xA9, 0x34, 0x12}, 0, 0}, {{0xE2, 0x20}, 0, 0}, {{0x85, 0x10}, 1, 0}},
         true,
         0x000010,
         {0x34, 1, false, false}},
        {"8-bit load, 16-bit store",
         {{{0xA9, 0x34}, 1, 0}, {{0x8D, 0x00, 0x02}, 0, 0}},
         false,
         0,
         {}},
        {"ldx # txa sta long",
         {{{0xA2, 0x00, 0x81}, 0, 0}, {{0x8A}, 0, 0}, {{0x8F, 0x00, 0x00, 0x7E}, 0, 0}},
         true,
         0x7E0000,
         {0x8100, 2, false, false}},
        {"lda table,y sta dp,x",
         {{{0xB9, 0x00, 0xA0}, 0, 0}, {{0x95, 0x40}, 0, 0}},
         true,
         0x000040,
         {0x80A000, 2, true, true}},
        {"inc a forgets",
         {{{0xA9, 0x34, 0x12}, 0, 0}, {{0x1A}, 0, 0}, {{0x85, 0x10}, 0, 0}},
         false,
         0,
         {}},
        {"stz", {{{0x9C, 0x02, 0x00}, 1, 1}}, true, 0x800002, {0, 1, false, false}},
        {"a store to ROM", {{{0xA9, 0x34}, 1, 1}, {{0x8D, 0x00, 0x90}, 1, 1}}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace::Registers registers;
        trace::Registers::Effect last;
        for (const Step& step : c.steps) {
            std::vector<uint8_t> image = step.bytes;
            image.resize(8, 0);
            DecodedInstruction insn;
            ASSERT_TRUE(Decode(tables, {image.data(), image.size(), 0}, 0, step.m, step.x, &insn));
            last = registers.Step(insn, 0x808000);
        }
        EXPECT_EQ(last.store, c.store);
        if (c.store) {
            EXPECT_EQ(last.bus, c.bus);
            EXPECT_EQ(last.value, c.value);
        }
    }
}

TEST(RamImage, TheTraceFollowsWhatCodeStoredToRam) {
    struct Case {
        const char* what;
        std::vector<int> code; // at $9000, in native mode with 16-bit registers
        uint32_t target;       // found as guessed code
    } const cases[] = {
        // An object's state stored by index, dispatched through the state table.
        {"jsr (abs,x)",
         {0xA2, 0x04, 0x00, 0xA9, 0x00, 0x81, 0x9D, 0x00, 0x03, 0xA6, 0x10, 0xFC, 0x00, 0x03, 0x80,
          0xFE},
         0x8100},
        // A trampoline stored byte by byte, then called: jml $018200.
        {"trampoline",
         {0xE2, 0x20, 0xA9, 0x5C, 0x8F, 0x00, 0x00, 0x7E, 0xA9, 0x00, 0x8F,
          0x01, 0x00, 0x7E, 0xA9, 0x82, 0x8F, 0x02, 0x00, 0x7E, 0xA9, 0x01,
          0x8F, 0x03, 0x00, 0x7E, 0x22, 0x00, 0x00, 0x7E, 0x80, 0xFE},
         0x018200},
        // A routine copied to $7E2000 with MVN and called there.
        {"mvn",
         {0xA2, 0x00, 0xC0, 0xA0, 0x00, 0x20, 0xA9, 0x0F, 0x00, 0x54, 0x7E, 0x00, 0x22, 0x00, 0x20,
          0x7E, 0x80, 0xFE},
         0xC000},
        // A long pointer: the word and the bank byte stored apart.
        {"jml [dp]",
         {0xA9, 0x00, 0x82, 0x85, 0x20, 0xE2, 0x20, 0xA9, 0x01, 0x85, 0x22, 0xDC, 0x20, 0x00},
         0x018200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program p(ROM_MAP_LOROM, 0x20000);
        p.Put(0x8100, {0xA5, 0x10, 0x60});       // lda $10 rts
        p.Put(0x018200, {0xA5, 0x10, 0x6B});     // lda $10 rtl
        p.Put(0xC000, {0xA5, 0x10, 0xEA, 0x6B}); // lda $10 nop rtl
        uint32_t at = 0x9000;
        for (const int b : c.code)
            p.Put(at++, {b});
        TraceOptions options;
        options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
        const TraceResult& r = p.Run(options);
        EXPECT_EQ(p.Length(c.target), 2);
        EXPECT_TRUE(r.Guessed(p.Offset(c.target)));
        EXPECT_FALSE(r.Guessed(0x1000));
    }
}

// A game's objects go through many states, each storing the next one into
// the object's slot: all of them are found, however many there are.
TEST(RamImage, EveryStateStoredToAnObjectSlotIsTried) {
    constexpr int STATES = 40;
    Program p(ROM_MAP_LOROM, 0x20000);
    // ldx #0; lda #state0; sta $0300,x; jsr ($0300,x); bra -3
    p.Put(0x9000,
          {0xA2, 0x00, 0x00, 0xA9, 0x00, 0xA0, 0x9D, 0x00, 0x03, 0xFC, 0x00, 0x03, 0x80, 0xFB});
    for (int i = 0; i < STATES; ++i) {
        const uint32_t at = 0xA000 + uint32_t(i) * 16;
        const uint32_t next = i + 1 < STATES ? at + 16 : 0xA000;
        // inc $10; lda #next; sta $0300,x; rts
        p.Put(at, {0xE6, 0x10, 0xA9, int(next & 0xFF), int(next >> 8), 0x9D, 0x00, 0x03, 0x60});
    }
    TraceOptions options;
    options.entries = {{0x9000, {0, 0}, VECTOR_NONE, {}}};
    p.Run(options);
    for (int i = 0; i < STATES; ++i)
        EXPECT_EQ(p.Length(0xA000 + uint32_t(i) * 16), 2) << i;
}

} // namespace
