// The processor facts behind the trace: each control-flow opcode's kind and
// target, the flag effects, the bank-wrapping program counter, the map's
// bus addresses with their mirrors, and the decode over a view of bytes.
#include "Flow.h"
#include "Decoder.h"
#include "MemoryMap.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The rows name sample opcodes, and the sweep after them catches any change in how many opcodes
// leave the straight line. Flow and target are separate facts: 0x62 runs on to the next
// instruction, yet its operand still names a relative address.
TEST(Flow, ControlFlowOpcodes) {
    struct Case {
        uint8_t opcode;
        FlowKind flow;
        TargetKind target;
    };
    const Case cases[] = {
        {0x10, FLOW_BRANCH, TARGET_RELATIVE8},
        {0xF0, FLOW_BRANCH, TARGET_RELATIVE8},
        {0x80, FLOW_JUMP, TARGET_RELATIVE8},
        {0x82, FLOW_JUMP, TARGET_RELATIVE16},
        {0x4C, FLOW_JUMP, TARGET_ABSOLUTE},
        {0x5C, FLOW_JUMP, TARGET_LONG},
        {0x6C, FLOW_JUMP_INDIRECT, TARGET_POINTER},
        {0xDC, FLOW_JUMP_INDIRECT, TARGET_POINTER_LONG},
        {0x7C, FLOW_JUMP_TABLE, TARGET_TABLE},
        {0x20, FLOW_CALL, TARGET_ABSOLUTE},
        {0x22, FLOW_CALL, TARGET_LONG},
        {0xFC, FLOW_CALL_TABLE, TARGET_TABLE},
        {0x60, FLOW_RETURN, TARGET_NONE},
        {0x6B, FLOW_RETURN, TARGET_NONE},
        {0x40, FLOW_RETURN, TARGET_NONE},
        {0xDB, FLOW_STOP, TARGET_NONE},
        {0x00, FLOW_INTERRUPT, TARGET_NONE},
        {0x02, FLOW_INTERRUPT, TARGET_NONE},
        {0xEA, FLOW_NEXT, TARGET_NONE},
        {0xA9, FLOW_NEXT, TARGET_NONE},
        {0xCB, FLOW_NEXT, TARGET_NONE},
        {0x62, FLOW_NEXT, TARGET_RELATIVE16},
    };
    for (const Case& c : cases) {
        // The cast makes a failure print the opcode as a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(c.opcode));
        EXPECT_EQ(FlowOf(c.opcode).flow, c.flow);
        EXPECT_EQ(FlowOf(c.opcode).target, c.target);
    }
    // Each comparison adds 0 or 1. Only two of the eight branches have a row above, so for the
    // other six this total is the only check.
    int flowing = 0;
    for (int op = 0; op < 256; ++op)
        flowing += FlowOf(uint8_t(op)).flow == FLOW_NEXT;
    // 8 branches, 7 jumps (direct, indirect, table), 3 calls, 3 returns, STP, BRK, COP.
    EXPECT_EQ(flowing, 256 - 24);
}

// Seven different opcodes are each tied to an effect, so a total of exactly seven proves that no
// other opcode has one.
TEST(Flow, FlagEffects) {
    EXPECT_EQ(FlowOf(0xC2).effect, EFFECT_REP);
    EXPECT_EQ(FlowOf(0xE2).effect, EFFECT_SEP);
    EXPECT_EQ(FlowOf(0x08).effect, EFFECT_PHP);
    EXPECT_EQ(FlowOf(0x28).effect, EFFECT_PLP);
    EXPECT_EQ(FlowOf(0xFB).effect, EFFECT_XCE);
    EXPECT_EQ(FlowOf(0x18).effect, EFFECT_CLC);
    EXPECT_EQ(FlowOf(0x38).effect, EFFECT_SEC);
    int changing = 0;
    for (int op = 0; op < 256; ++op)
        changing += FlowOf(uint8_t(op)).effect != EFFECT_NONE;
    EXPECT_EQ(changing, 7);
}

TEST(Flow, StackDataOperandsAndCarry) {
    struct Case {
        uint8_t opcode;
        StackEffect stack;
        DataOperand data;
        // A push to the stack does not count as a write, so pha stays false, while inc abs and asl
        // abs store their result back and are true. plp changes the carry because it pulls the
        // whole status register.
        bool writes, changesCarry;
    };
    const Case cases[] = {
        {0x48, STACK_PUSH, DATA_NONE, false, false},     // pha
        {0xF4, STACK_PUSH, DATA_NONE, false, false},     // pea
        {0x62, STACK_PUSH, DATA_NONE, false, false},     // per
        {0x68, STACK_PULL, DATA_NONE, false, false},     // pla
        {0x28, STACK_PULL, DATA_NONE, false, true},      // plp
        {0xAD, STACK_NONE, DATA_ABSOLUTE, false, false}, // lda abs
        {0xB9, STACK_NONE, DATA_ABSOLUTE, false, false}, // lda abs,y
        {0x9D, STACK_NONE, DATA_ABSOLUTE, true, false},  // sta abs,x
        {0xEE, STACK_NONE, DATA_ABSOLUTE, true, false},  // inc abs
        {0x0E, STACK_NONE, DATA_ABSOLUTE, true, true},   // asl abs
        {0xBF, STACK_NONE, DATA_LONG, false, false},     // lda long,x
        {0x8F, STACK_NONE, DATA_LONG, true, false},      // sta long
        {0x54, STACK_NONE, DATA_BLOCK, false, false},    // mvn
        {0xA5, STACK_NONE, DATA_NONE, false, false},     // lda dp
        {0x4C, STACK_NONE, DATA_NONE, false, false},     // jmp abs names code
        {0x69, STACK_NONE, DATA_NONE, false, true},      // adc #
        {0xF2, STACK_NONE, DATA_NONE, false, true},      // sbc (dp)
        {0xDF, STACK_NONE, DATA_LONG, false, true},      // cmp long,x
        {0xE0, STACK_NONE, DATA_NONE, false, true},      // cpx #
        {0x6A, STACK_NONE, DATA_NONE, false, true},      // ror a
        {0xEB, STACK_NONE, DATA_NONE, false, false},     // xba
        {0xCB, STACK_NONE, DATA_NONE, false, false},     // wai
        {0x29, STACK_NONE, DATA_NONE, false, false},     // and #
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.opcode));
        EXPECT_EQ(FlowOf(c.opcode).stack, c.stack);
        EXPECT_EQ(FlowOf(c.opcode).data, c.data);
        EXPECT_EQ(FlowOf(c.opcode).writes, c.writes);
        EXPECT_EQ(FlowOf(c.opcode).changesCarry, c.changesCarry);
    }
    // The ten pushes are pha, phx, phy, php, phb, phd, phk, pea, pei and per; the six pulls are
    // their pl- partners, as phk and the three pe- opcodes have none. Calls and returns use the
    // stack too, but must not be counted here.
    int pushes = 0, pulls = 0;
    for (int op = 0; op < 256; ++op) {
        pushes += FlowOf(uint8_t(op)).stack == STACK_PUSH;
        pulls += FlowOf(uint8_t(op)).stack == STACK_PULL;
    }
    EXPECT_EQ(pushes, 10);
    EXPECT_EQ(pulls, 6);
}

// A relative target counts from the next instruction, and only the low 16 bits move. From
// 0x80FFFC, length 2 gives 0xFFFE, and adding 0x10 gives 0x1000E; the carry is dropped and bank
// 0x80 stays, hence 0x80000E.
TEST(Flow, TargetsWrapInsideTheBank) {
    struct Case {
        TargetKind kind;
        uint32_t pc;
        int length;
        // The operand is passed raw, so TargetAddress must extend the sign itself: 0xFE means -2,
        // which cancels the length of 2.
        uint32_t operand;
        uint32_t target;
    };
    // Absolute and table operands take their bank from pc, whereas TARGET_POINTER lies in bank 0
    // whatever pc is: 0x1234 seen from bank 0x7F gives 0x001234. With no target the result is all
    // ones, which no 24-bit address can equal.
    const Case cases[] = {
        {TARGET_RELATIVE8, 0x008000, 2, 0x05, 0x008007},
        {TARGET_RELATIVE8, 0x008000, 2, 0xFE, 0x008000}, // BRA to itself
        {TARGET_RELATIVE8, 0x80FFFC, 2, 0x10, 0x80000E}, // wraps to the bank's start
        {TARGET_RELATIVE8, 0xC00002, 2, 0x80, 0xC0FF84}, // and back past $0000
        {TARGET_RELATIVE16, 0x01F000, 3, 0x2000, 0x011003},
        {TARGET_RELATIVE16, 0x01F000, 3, 0xF000, 0x01E003},
        {TARGET_ABSOLUTE, 0xC12345, 3, 0x8000, 0xC18000},
        {TARGET_TABLE, 0x02ABCD, 3, 0x9000, 0x029000},
        {TARGET_LONG, 0x008000, 4, 0xC08123, 0xC08123},
        {TARGET_POINTER, 0x7F8000, 3, 0x1234, 0x001234},
        {TARGET_NONE, 0x008000, 1, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pc);
        EXPECT_EQ(TargetAddress(c.kind, c.pc, c.length, c.operand), c.target);
    }
    // The bank byte never takes the carry: 0xFFFE + 4 is 0x10002, which leaves 0x0002 in bank
    // 0x81.
    EXPECT_EQ(NextPc(0x00FFFF, 1), 0x000000u);
    EXPECT_EQ(NextPc(0x81FFFE, 4), 0x810002u);
}

// In the LoROM rows the bank without its top bit counts 32 KiB pieces: 0xC18000 is bank 0x41, and
// 0x41 * 0x8000 is 0x208000. In the HiROM rows the low 22 bits are the offset, so 0x7D1234 gives
// 0x3D1234.
TEST(MemoryMap, BusAddressesAndMirrors) {
    struct Case {
        RomMap map;
        uint32_t bus;
        bool rom;
        uint32_t offset;
    };
    // The image fills the whole 4 MiB, so a false row comes from the map itself and not from the
    // image's end.
    constexpr uint32_t SIZE = 0x400000; // 4 MiB
    const Case cases[] = {
        {ROM_MAP_LOROM, 0x008000, true, 0x000000}, {ROM_MAP_LOROM, 0x808000, true, 0x000000},
        {ROM_MAP_LOROM, 0x00FFFF, true, 0x007FFF}, {ROM_MAP_LOROM, 0x018000, true, 0x008000},
        {ROM_MAP_LOROM, 0xC18000, true, 0x208000}, {ROM_MAP_LOROM, 0xFFFFFF, true, 0x3FFFFF},
        {ROM_MAP_LOROM, 0x007FFF, false, 0},       {ROM_MAP_LOROM, 0x7E8000, false, 0},
        {ROM_MAP_LOROM, 0x7F8000, false, 0},       {ROM_MAP_LOROM, 0xFE8000, true, 0x3F0000},
        {ROM_MAP_HIROM, 0xC00000, true, 0x000000}, {ROM_MAP_HIROM, 0x400000, true, 0x000000},
        {ROM_MAP_HIROM, 0x00FFAD, true, 0x00FFAD}, {ROM_MAP_HIROM, 0x80FFAD, true, 0x00FFAD},
        {ROM_MAP_HIROM, 0x3F8000, true, 0x3F8000}, {ROM_MAP_HIROM, 0xFFFFFF, true, 0x3FFFFF},
        {ROM_MAP_HIROM, 0x007FFF, false, 0},       {ROM_MAP_HIROM, 0x7E0000, false, 0},
        {ROM_MAP_HIROM, 0x7D1234, true, 0x3D1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        // No row expects 0xDEAD, so a call that reports ROM without storing an offset fails the
        // comparison.
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(BusToRomOffset(c.map, c.bus, SIZE, &offset), c.rom);
        if (c.rom) {
            EXPECT_EQ(offset, c.offset);
        }
    }
    // Beyond a small image there is no ROM, mirror or not.
    EXPECT_FALSE(BusToRomOffset(ROM_MAP_LOROM, 0x108000, 0x80000, nullptr));
    // 0x80000 bytes are sixteen 32 KiB banks: bank 0x0F starts at 0x78000 and is inside, bank 0x10
    // starts at 0x80000, the first offset outside.
    EXPECT_TRUE(BusToRomOffset(ROM_MAP_LOROM, 0x0F8000, 0x80000, nullptr));
    EXPECT_TRUE(SameRomByte(ROM_MAP_HIROM, 0x00FFAD, 0xC0FFAD, SIZE));
    EXPECT_FALSE(SameRomByte(ROM_MAP_LOROM, 0x008000, 0x018000, SIZE));
}

TEST(MemoryMap, CanonicalAddressesRoundTrip) {
    for (RomMap map : {ROM_MAP_LOROM, ROM_MAP_HIROM}) {
        // The step is odd and no divisor of a bank, so the samples drift through the positions
        // within a bank instead of hitting the same ones.
        for (uint32_t offset = 0; offset < 0x400000; offset += 0x1FF1) {
            uint32_t bus = RomOffsetToBus(map, offset);
            uint32_t back = 0xFFFFFFFF;
            // A failed lookup ends the test here, since there would be no offset to compare.
            ASSERT_TRUE(BusToRomOffset(map, bus, 0x400000, &back)) << map << " " << offset;
            EXPECT_EQ(back, offset);
        }
        EXPECT_EQ(RomOffsetToBus(map, 0x400000), 0xFFFFFFFFu);
    }
    EXPECT_EQ(RomOffsetToBus(ROM_MAP_LOROM, 0), 0x008000u);
    // 0x3F8000 is piece 0x7F, but bank 0x7F is work RAM, so the address has to come from the
    // mirror at 0xFF.
    EXPECT_EQ(RomOffsetToBus(ROM_MAP_LOROM, 0x3F8000), 0xFF8000u);
    EXPECT_EQ(RomOffsetToBus(ROM_MAP_HIROM, 0x10000), 0xC10000u);
}

class DecodeView : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here leaves SetUp before tables.Load, and gtest then skips the test body.
        ASSERT_TRUE(LoadShippedTables());
        tables.Load();
    }
    DecoderTables tables;
};

TEST_F(DecodeView, ReadsOnlyTheViewAndItsEnd) {
    // Behind a 2-byte header: LDA #$1234 under 16-bit M, then a JSL cut by the end.
    const std::vector<uint8_t> bytes = {0xEE, 0xEE, 0xA9, 0x34, 0x12, 0x22, 0x00, 0x80};
    // Offsets start behind the header, so offset 0 is the 0xA9 and End is 8 - 2 = 6.
    const RomBytes rom{bytes.data(), bytes.size(), 2};
    EXPECT_EQ(rom.End(), 6u);
    DecodedInstruction insn;
    ASSERT_TRUE(Decode(tables, rom, 0, 0, 1, &insn));
    EXPECT_EQ(insn.length, 3);
    EXPECT_EQ(insn.Operand(), 0x1234u);
    // The same bytes under 8-bit M: the immediate shrinks to one byte and 0x12 is no longer part
    // of the instruction.
    ASSERT_TRUE(Decode(tables, rom, 0, 1, 1, &insn));
    EXPECT_EQ(insn.length, 2);
    EXPECT_EQ(insn.Operand(), 0x34u);
    // Three bytes remain from offset 3 while JSL needs four. Length keeps the full size, available
    // tells what was read, and the lost bank byte counts as zero in the operand.
    ASSERT_TRUE(Decode(tables, rom, 3, 1, 1, &insn));
    EXPECT_EQ(insn.length, 4);
    EXPECT_EQ(insn.available, 3);
    EXPECT_TRUE(insn.IsCut());
    EXPECT_EQ(insn.Operand(), 0x8000u); // the bytes that exist
    EXPECT_EQ(FlowOf(insn.bytes[0]).flow, FLOW_CALL);
    // The header is reachable below offset 0; nothing past the end.
    ASSERT_TRUE(Decode(tables, rom, uint64_t(-2), 1, 1, &insn));
    // The unsigned offset wraps: -2 plus the header size of 2 is index 0 of the vector.
    EXPECT_EQ(insn.bytes[0], 0xEE);
    // Offset 6 equals End, so not even an opcode is there and decoding fails, unlike the cut JSL,
    // which still succeeds.
    EXPECT_FALSE(Decode(tables, rom, 6, 1, 1, &insn));
    EXPECT_FALSE(Decode(tables, RomBytes{}, 0, 1, 1, &insn));
}

} // namespace
