// The parts of the trace on their own: a path's state over single
// instructions (flags, PHP stack, emulation bit, a return address taken),
// what routines' returns join to, and where the gap scan looks for code.
#include "TraceProgram.h"
#include "trace/GapScan.h"
#include "trace/PathState.h"
#include "trace/Summary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace trace;

DecodedInstruction Insn(std::vector<uint8_t> bytes, int m, int x) {
    static std::vector<uint8_t> image;
    image = bytes;
    image.resize(8, 0);
    DecodedInstruction insn;
    EXPECT_TRUE(Decode(Tables(), {image.data(), image.size(), 0}, 0, m, x, &insn));
    return insn;
}

// Steps `s` over instructions given as bytes, each decoded with its widths.
void Step(PathState* s, std::initializer_list<std::vector<uint8_t>> code) {
    for (const std::vector<uint8_t>& bytes : code)
        ApplyFlagEffect(Insn(bytes, s->e == 1 || s->m.value != 0, s->e == 1 || s->x.value != 0), s);
}

TEST(TraceParts, FlagEffectsOnAPath) {
    PathState s;
    s.e = 1;
    s.m = s.x = {1, true};
    Step(&s, {{0xC2, 0x30}}); // rep #$30 in emulation mode: no effect
    EXPECT_EQ(s.m.value, 1);
    Step(&s, {{0x18}, {0xFB}}); // clc xce: native, the carry the old E
    EXPECT_EQ(s.e, 0);
    EXPECT_EQ(s.carry, 1);
    EXPECT_FALSE(s.eFromEntry);
    Step(&s, {{0x08}, {0xC2, 0x20}}); // php rep #$20
    EXPECT_EQ(s.m.value, 0);
    EXPECT_EQ(s.depth, 1);
    Step(&s, {{0x28}}); // plp: the pushed widths, still the entry's
    EXPECT_EQ(s.m.value, 1);
    EXPECT_TRUE(s.m.fromEntry);
    Step(&s, {{0x28}}); // plp of nothing pushed: widths unknown
    EXPECT_EQ(s.m.value, -1);
    Step(&s, {{0xE2, 0x31}, {0xEA}, {0x8D, 0x00, 0x10}}); // sep #$31 nop sta: carry set, kept
    EXPECT_EQ(s.carry, 1);
    EXPECT_TRUE(s.carrySet);
    Step(&s, {{0x69, 0x01}}); // adc: the carry unknown
    EXPECT_EQ(s.carry, -1);
    EXPECT_NE(StateBit(s), StateBit(PathState{}));
}

TEST(TraceParts, AReturnAddressTakenAndGivenBack) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> code; // with 16-bit registers
        bool kept;
        int step;
    } const cases[] = {
        {"pla clc adc #3 pha", {{0x68}, {0x18}, {0x69, 0x03, 0x00}, {0x48}}, true, 3},
        {"ply iny iny phy", {{0x7A}, {0xC8}, {0xC8}, {0x5A}}, true, 2},
        {"plx phx", {{0xFA}, {0xDA}}, true, 0},
        {"pla tax pha: X changes, not A", {{0x68}, {0xAA}, {0x48}}, true, 0},
        {"pla lda: changed", {{0x68}, {0xA9, 0x00, 0x00}}, false, 0},
        {"pla sec adc #1 pha", {{0x68}, {0x38}, {0x69, 0x01, 0x00}, {0x48}}, true, 2},
        {"pla plx: two pulls", {{0x68}, {0xFA}}, false, 0},
        {"pla phx: another pushed", {{0x68}, {0xDA}}, false, 0},
        {"pla jsr", {{0x68}, {0x20, 0x00, 0x80}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathState s;
        s.m = s.x = {0, true};
        EnterRoutine(&s, 0x1234);
        bool kept = true;
        for (const std::vector<uint8_t>& bytes : c.code) {
            const DecodedInstruction insn = Insn(bytes, 0, 0);
            kept = TrackReturnAddress(insn, &s) && kept;
            ApplyFlagEffect(insn, &s);
            const uint8_t op = insn.bytes[0];
            s.balance = int16_t(s.balance + (op == 0x48 || op == 0xDA || op == 0x5A) -
                                (op == 0x68 || op == 0xFA || op == 0x7A));
        }
        EXPECT_EQ(kept, c.kept);
        if (c.kept) {
            EXPECT_EQ(s.returnStep, c.step);
        }
    }
}

TEST(TraceParts, ReturnsJoinIntoASummary) {
    EXPECT_EQ(JoinLeaves(LEAVES_NOTHING_YET, LEAVES_8), LEAVES_8);
    EXPECT_EQ(JoinLeaves(LEAVES_ENTRY, LEAVES_ENTRY), LEAVES_ENTRY);
    EXPECT_EQ(JoinLeaves(LEAVES_8, LEAVES_16), LEAVES_MIXED);
    EXPECT_EQ(Through(LEAVES_ENTRY, {0, false}), LEAVES_16);
    EXPECT_EQ(Through(LEAVES_8, {0, false}), LEAVES_8);
    Summary callee;
    callee.m = LEAVES_16;
    callee.x = LEAVES_ENTRY;
    callee.e = LEAVES_16; // native
    PathState behind;
    behind.e = 1;
    behind.m = behind.x = {1, false};
    ApplyLeaves(callee, &behind);
    EXPECT_EQ(behind.e, 0);
    EXPECT_EQ(behind.m.value, 0);
    EXPECT_EQ(behind.x.value, 1);
}

TEST(TraceParts, TheGapScanLooksBehindPathEndsAndAtCallsOfKnownRoutines) {
    // rts | lda #$01 (free) | ... | jsr $8000 (free) | jsl $008000 (free) |
    // jsr $9000 (not a routine) | rts (traced) then data marked.
    std::vector<uint8_t> image(0x40, 0xEA);
    image[0x00] = 0x60;
    image[0x01] = 0xA9;
    const uint8_t jsr[] = {0x20, 0x00, 0x80}, jsl[] = {0x22, 0x00, 0x80, 0x00},
                  other[] = {0x20, 0x00, 0x90};
    std::copy(std::begin(jsr), std::end(jsr), image.begin() + 0x10);
    std::copy(std::begin(jsl), std::end(jsl), image.begin() + 0x14);
    std::copy(std::begin(other), std::end(other), image.begin() + 0x1A);
    image[0x20] = 0x60;
    std::vector<uint8_t> bytes(image.size(), TRACE_DATA), marks(image.size(), 0);
    bytes[0x00] = bytes[0x20] = TRACE_OPCODE | TRACE_M8 | TRACE_X8;
    marks[0x21] = 1; // known data behind the second RTS
    GapView view;
    view.tables = &Tables();
    view.rom = {image.data(), image.size(), 0};
    view.size = uint32_t(image.size());
    view.bytes = bytes.data();
    view.marks = marks.data();
    view.dataMarks = 1;
    view.routine = [](uint32_t offset) { return offset == 0; };
    const std::vector<GapCandidate> found = FindGapCandidates(view);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].offset, 0x01u);
    EXPECT_TRUE(found[0].afterEnd);
    EXPECT_EQ(found[0].from, 0x00u);
    EXPECT_EQ(found[1].offset, 0x10u);
    EXPECT_FALSE(found[1].afterEnd);
    EXPECT_EQ(found[2].offset, 0x14u);
}

TEST(TraceParts, ALaterGapScanFindsWhatAWholeScanWould) {
    // Calls to $8000 and $8100 and an RTS in free bytes; between scans the
    // trace changes: the routine at $8100 becomes known, code is traced
    // behind whose RTS a byte is free, and a traced instruction is cleared
    // over a call it hid.
    std::vector<uint8_t> image(0x200, 0xEA);
    const uint8_t calls[][3] = {{0x20, 0x00, 0x80}, {0x20, 0x00, 0x81}};
    std::copy(std::begin(calls[0]), std::end(calls[0]), image.begin() + 0x20);
    std::copy(std::begin(calls[1]), std::end(calls[1]), image.begin() + 0x40);
    std::copy(std::begin(calls[1]), std::end(calls[1]), image.begin() + 0x80);
    image[0x60] = 0x60;
    image[0x100] = 0x60;
    std::vector<uint8_t> bytes(image.size(), TRACE_DATA);
    bytes[0x00] = TRACE_OPCODE | TRACE_M8 | TRACE_X8;
    bytes[0x80] = TRACE_OPCODE | TRACE_M8 | TRACE_X8; // the call at $0080, traced
    bytes[0x81] = bytes[0x82] = TRACE_OPERAND;
    bool secondKnown = false;
    GapView view;
    view.tables = &Tables();
    view.rom = {image.data(), image.size(), 0};
    view.size = uint32_t(image.size());
    view.bytes = bytes.data();
    view.routine = [&](uint32_t offset) { return offset == 0 || (secondKnown && offset == 0x100); };
    auto offsets = [](const std::vector<GapCandidate>& found) {
        std::vector<std::pair<uint32_t, bool>> out;
        for (const GapCandidate& c : found)
            out.push_back({c.offset, c.afterEnd});
        return out;
    };
    GapScanner scanner;
    EXPECT_EQ(offsets(scanner.Scan(view)), offsets(FindGapCandidates(view)));
    secondKnown = true;
    bytes[0x100] = TRACE_OPCODE | TRACE_M8 | TRACE_X8;
    bytes[0x5F] = TRACE_OPCODE | TRACE_M8 | TRACE_X8; // nop, then the rts at $0060
    bytes[0x60] = TRACE_OPCODE | TRACE_M8 | TRACE_X8;
    bytes[0x80] = bytes[0x81] = bytes[0x82] = TRACE_DATA;
    const std::vector<GapCandidate> later = scanner.Scan(view);
    EXPECT_EQ(offsets(later), offsets(FindGapCandidates(view)));
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {0x20, false}, {0x40, false}, {0x61, true}, {0x80, false}, {0x101, true}};
    EXPECT_EQ(offsets(later), expected);
    // Nothing changed: the same candidates again, still free.
    EXPECT_EQ(offsets(scanner.Scan(view)), expected);
}

} // namespace
