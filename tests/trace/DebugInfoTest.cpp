// The reader of ld65's debug information on the tracer's fixtures: what it
// calls instructions decodes to those lengths, the internal header is data,
// labels land where the vectors point; and the record syntax it parses.
#include "Ca65Debug.h"
#include "Decoder.h"
#include "MemoryMap.h"
#include "RomHeader.h"
#include "TableSet.h"
#include "TraceScore.h"

#include <gtest/gtest.h>

namespace {

// Reads each fixture with its debug file and holds the two against each other. An instruction
// record carries no M or X state here, so its length passes if it suits the opcode under at least
// one of the four flag settings: 0xA9 may be 2 or 3 bytes long, but not 4. The reset vector, low
// byte first, is then mapped from a bus address to an image offset and compared with the label and
// the byte kinds. These offsets count from behind the copier header, and the shipped tables must
// be loaded before DecoderTables.
TEST(Ca65DebugInfo, FixturesAgreeWithTheInstructionSet) {
    ASSERT_TRUE(LoadShippedTables());
    DecoderTables tables;
    tables.Load();
    for (const TraceFixture& fixture : TRACE_FIXTURES) {
        SCOPED_TRACE(fixture.name);
        LoadedFixture f;
        ASSERT_TRUE(LoadTraceFixture(ZOVA_TRACE_FIXTURE_DIR, fixture, &f)) << f.error;
        const auto& insns = f.info.Instructions();
        EXPECT_GT(insns.size(), 50u);
        for (const ca65dbg::Instruction& insn : insns) {
            ASSERT_LT(insn.offset, f.image.size());
            const uint8_t op = f.image[insn.offset];
            bool fits = false;
            for (int m = 0; m < 2; ++m)
                for (int x = 0; x < 2; ++x)
                    fits = fits || tables.Info(op, m, x).length == insn.length;
            EXPECT_TRUE(fits) << "opcode " << int(op) << " at " << insn.offset << " of length "
                              << int(insn.length);
        }
        // The header with its vectors is data, and the label Reset stands
        // where the reset vector points.
        const uint32_t header = fixture.map == ROM_MAP_HIROM ? HIROM_HEADER_AT : LOROM_HEADER_AT;
        for (uint32_t at = header; at < header + ROM_HEADER_SIZE; ++at)
            ASSERT_EQ(f.info.Bytes()[at], ca65dbg::BYTE_DATA) << at;
        const uint32_t vector =
            f.image[header + ROM_RESET_VECTOR_AT] | f.image[header + ROM_RESET_VECTOR_AT + 1] << 8;
        uint32_t resetAt = 0;
        ASSERT_TRUE(BusToRomOffset(fixture.map, vector, uint32_t(f.image.size()), &resetAt));
        bool sawReset = false;
        for (const ca65dbg::Symbol& s : f.info.Symbols())
            if (s.name == "Reset") {
                sawReset = true;
                EXPECT_EQ(s.offset, int64_t(resetAt));
            }
        EXPECT_TRUE(sawReset);
        EXPECT_EQ(f.info.Bytes()[resetAt], ca65dbg::BYTE_OPCODE);
    }
}

TEST(Ca65DebugInfo, RecordsAndSourceLines) {
    // The name contains a comma and escaped quotes, so splitting at every comma or ending at the
    // first quote would give a wrong value.
    ca65dbg::Attributes a =
        ca65dbg::ParseAttributes(R"(id=3,name="a, \"b\".s",size=0x20,span=1+17+4)");
    EXPECT_EQ(a["name"], "a, \"b\".s");
    // Numbers may be hexadecimal: 0x20 is 32.
    EXPECT_EQ(ca65dbg::Number(a, "size"), 32);
    EXPECT_EQ(ca65dbg::Number(a, "id"), 3);
    // A missing attribute reads as -1, which keeps it apart from a real 0.
    EXPECT_EQ(ca65dbg::Number(a, "missing"), -1);
    // List items are joined by "+" and keep their order, here 1, 17, 4 and not sorted.
    EXPECT_EQ(ca65dbg::NumberList(a, "span"), (std::vector<int64_t>{1, 17, 4}));

    struct Case {
        const char* line;
        const char* word;
        bool mnemonic;
    };
    // A label in front, be it named, local with "@" or a bare ":", is skipped. Directives and
    // macro names are still returned as the first word, and it is IsMnemonic that rejects them; a
    // line with only a label gives an empty word.
    const Case cases[] = {
        {"        lda #$12", "lda", true},
        {"Reset:  SEI", "SEI", true},
        {"@loop: inx", "inx", true},
        {": bra :-", "bra", true},
        {"Table: .addr A, B", ".addr", false},
        {"        .res 3, $20", ".res", false},
        {"Label:", "", false},
        {"        foo 1, 2 ; a macro", "foo", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ca65dbg::FirstWord(c.line), c.word) << c.line;
        EXPECT_EQ(ca65dbg::IsMnemonic(ca65dbg::FirstWord(c.line)), c.mnemonic) << c.line;
    }
}

} // namespace
