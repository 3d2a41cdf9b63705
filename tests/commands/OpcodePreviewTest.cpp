// The items of the patch dialog's opcode list, with the generated tables.
#include "OpcodePreview.h"
#include "CommandsFixture.h"
#include "Export.h"
#include "Operand.h"

#include <gtest/gtest.h>

using namespace commands_test;

namespace {

class OpcodePreview : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadShippedTables()); }

    // What an item shows before its filler.
    static std::string Shown(int opcode, const PreviewInput& input) {
        return std::string(ExportText(OpcodePreviewText(opcode, input).view()));
    }
};

PreviewInput Input(std::initializer_list<uint8_t> bytes, uint64_t offset, int m, int x) {
    PreviewInput input;
    int k = 0;
    for (uint8_t b : bytes)
        input.bytes[k++] = b;
    input.offset = offset;
    input.accIs8Bit = m;
    input.indexIs8Bit = x;
    input.notation = g_offsetMode.load(); // as the dialog takes it
    return input;
}

TEST_F(OpcodePreview, ImmediateWidthFollowsTheLinesFlags) {
    OffsetModeScope hex(OFFSET_HEX);
    // M 0, X 1: opcodes of the flag-dependent immediate with low four bits 8
    // to 15 take two operand bytes, those with 0 to 7 keep one.
    const PreviewInput m0x1 = Input({0xA9, 0x05, 0x00, 0x5C}, 0x8000, 0, 1);
    EXPECT_EQ(Shown(0xA9, m0x1), "LDA #$0005");
    EXPECT_EQ(Shown(0x09, m0x1), "ORA #$0005");
    EXPECT_EQ(Shown(0xA2, m0x1), "LDX #$05");
    EXPECT_EQ(Shown(0xC2, m0x1), "REP #$05"); // always one byte

    const PreviewInput m1x0 = Input({0xA9, 0x05, 0x00, 0x5C}, 0x8000, 1, 0);
    EXPECT_EQ(Shown(0xA9, m1x0), "LDA #$05");
    EXPECT_EQ(Shown(0xA2, m1x0), "LDX #$0005");

    // The dialog's bytes 1 to 3, whatever opcode the item stands for.
    EXPECT_EQ(Shown(0xAD, m1x0), "LDA $0005");
    EXPECT_EQ(Shown(0xEA, m1x0), "NOP ");
    EXPECT_EQ(Shown(0x54, m1x0), "MVN $00,$05");
}

TEST_F(OpcodePreview, RelativeTargetsCountFromBehindEachCandidate) {
    OffsetModeScope hex(OFFSET_HEX);
    // A line at 0x1000 with the bytes 80 FE FF 00.
    const PreviewInput input = Input({0x80, 0xFE, 0xFF, 0x00}, 0x1000, 1, 1);
    EXPECT_EQ(Shown(0x80, input), "BRA 1000"); // two bytes long: 0x1002 - 2
    EXPECT_EQ(Shown(0x82, input), "BRL 1001"); // three bytes long: 0x1003 - 2

    PreviewInput lorom = input;
    lorom.notation = OFFSET_LOROM;
    EXPECT_EQ(Shown(0x80, lorom), "BRA 9000");
}

TEST_F(OpcodePreview, NeitherReadsNorMovesTheRom) {
    OffsetModeScope hex(OFFSET_HEX);
    TempDir dir;
    ASSERT_TRUE(LoadRomBytes(dir / "rom.smc", Bytes(16, 0x11)));
    g_romImage.Seek(3);
    // An offset far behind the image's end is previewed without a read.
    const PreviewInput far = Input({0x80, 0x10, 0, 0}, 0x7FFFFF00, 1, 1);
    CString items[OPCODE_COUNT];
    FillOpcodePreviews(far, items);
    EXPECT_EQ(g_romImage.Tell(), 3u);
    EXPECT_EQ(std::string(ExportText(items[0x80].view())), "BRA FF12");
    g_romImage.Unload();
    FillOpcodePreviews(far, items); // no buffer at all
    EXPECT_EQ(std::string(ExportText(items[0x80].view())), "BRA FF12");
}

TEST_F(OpcodePreview, BytesBehindTheImagesEndShowAsBlanks) {
    OffsetModeScope hex(OFFSET_HEX);
    PreviewInput input = Input({0xAD, 0x34, 0, 0}, 0x10, 1, 1);
    input.bytesInImage = 2; // bytes 2 and 3 lie behind the end
    EXPECT_EQ(Shown(0xAD, input), "LDA $  34");
    EXPECT_EQ(Shown(0x82, input), "BRL     ");
    EXPECT_EQ(Shown(0x80, input), "BRA 0046");
}

// The items are what the listing's own formatter gives for opcode i with the
// dialog's bytes, with the ROM position placed behind each candidate.
TEST_F(OpcodePreview, EveryItemMatchesTheOperandFormatter) {
    TempDir dir;
    ASSERT_TRUE(LoadRomBytes(dir / "rom.smc", Bytes(0x20000, 0)));
    const uint8_t byteSets[][4] = {
        {0xA9, 0x05, 0x00, 0x5C}, {0x80, 0xFE, 0xFF, 0x00}, {0x00, 0x80, 0x00, 0x80}};
    for (uint8_t notation = OFFSET_DECIMAL; notation <= OFFSET_LOROM; ++notation) {
        OffsetModeScope notationScope(notation);
        for (const auto& bytes : byteSets) {
            for (int flags = 0; flags < 4; ++flags) {
                PreviewInput input;
                std::copy(bytes, bytes + 4, input.bytes);
                input.offset = 0x12345;
                input.accIs8Bit = flags & 1;
                input.indexIs8Bit = flags >> 1;
                input.notation = notation;
                CString items[OPCODE_COUNT];
                FillOpcodePreviews(input, items);
                for (int i = 0; i < OPCODE_COUNT; ++i) {
                    g_romImage.Seek(input.offset + uint64_t(LookupLength(i)));
                    int mode =
                        ApplyImmediateWidth(i, LookupMode(i), input.accIs8Bit, input.indexIs8Bit);
                    SeekTemplate(mode);
                    CString expected = LookupMnemonic(i) + " " + FormatOperand(input.bytes, mode);
                    ASSERT_EQ(items[i].str(), expected.str())
                        << "opcode " << i << " flags " << flags << " notation " << int(notation);
                }
            }
        }
    }
    g_romImage.Unload();
}

} // namespace
