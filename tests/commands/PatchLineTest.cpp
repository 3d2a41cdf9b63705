// Reading a listing line for the patch flow, recovering its true offset, and
// the bounded reading and writing of the four bytes at it.
#include "PatchLine.h"
#include "CommandsFixture.h"

#include <gtest/gtest.h>

using namespace commands_test;

namespace {

// Stands behind the operand text in the test lines, as bytes of value A0 and not as ordinary
// spaces.
const std::string FILLER(11, char(0xA0));

// The byte column is padded to 11 characters, the width of four bytes such as "A9 05 00 5C". Only
// the offset digits and the two flags differ between the lines built here.
std::string LdaLine(std::string_view digits, int m, int x) {
    return MakeLine(digits, "A9 05      ", "LDA #$05" + FILLER, m, x);
}

TEST(PatchLine, ReadsFlagsAndOffsetDigits) {
    const std::string line = LdaLine("008000", 0, 1);
    ASSERT_TRUE(IsInstructionLine(line));
    EXPECT_EQ(LineAccFlag(line), 0);
    EXPECT_EQ(LineIndexFlag(line), 1);
    EXPECT_EQ(LineOffsetDigits(line), "008000");
    // The same six digits read in three notations: 8000 hexadecimal, 8000 decimal, and LoROM bank
    // 00 address 8000, which is the first byte of the ROM.
    EXPECT_EQ(LineTextOffset(line, OFFSET_HEX), 0x8000u);
    EXPECT_EQ(LineTextOffset(line, OFFSET_DECIMAL), 8000u);
    EXPECT_EQ(LineTextOffset(line, OFFSET_LOROM), 0u);

    const std::string other = LdaLine("C01234", 1, 0);
    EXPECT_EQ(LineAccFlag(other), 1);
    EXPECT_EQ(LineIndexFlag(other), 0);
    // HiROM bank C0 starts at offset 0, so C0/1234 is offset 1234.
    EXPECT_EQ(LineTextOffset(other, OFFSET_HIROM), 0x1234u);
}

TEST(PatchLine, TellsInstructionLinesFromOthers) {
    EXPECT_FALSE(IsInstructionLine(""));
    // The slash is in its place, but the line ends before the flag digits.
    EXPECT_FALSE(IsInstructionLine("00/8000: A9"));
    std::string line = LdaLine("008000", 1, 1);
    EXPECT_TRUE(IsInstructionLine(line));
    line.back() = '2'; // a flag digit is 0 or 1
    EXPECT_FALSE(IsInstructionLine(line));
    std::string noSlash = LdaLine("008000", 1, 1);
    // Index 2 is the slash between bank and address. The rest of the line stays valid, so the
    // slash alone decides.
    noSlash[2] = ':';
    EXPECT_FALSE(IsInstructionLine(noSlash));
}

struct RecoverCase {
    const char* name;
    const char* digits; // as the run wrote them
    // The offset kept apart from the text when the line was written; empty if there is none.
    std::optional<uint32_t> stored;
    unsigned current; // notation at the time of the patch
    LineOffsetCheck check;
    bool usable;
};

TEST(PatchLine, RecoversTheLinesOwnOffset) {
    // The stored offset decides, and the text has to confirm it in some notation. LoROM 01/8000 is
    // offset 8000. HiROM offset 400000 would need seven digits, 1000000, of which 000000 remain;
    // decimal 1234567 likewise leaves 234567. The digits 008000 give 9000 in none of the
    // notations, so that line is refused.
    const RecoverCase cases[] = {
        {"same notation", "008000", 0x8000u, OFFSET_HEX, LineOffsetCheck::Agrees, true},
        {"hex line, now LoROM", "008000", 0x8000u, OFFSET_LOROM, LineOffsetCheck::OtherNotation,
         true},
        {"hex line, now decimal", "008000", 0x8000u, OFFSET_DECIMAL, LineOffsetCheck::OtherNotation,
         true},
        {"LoROM line, now HiROM", "018000", 0x8000u, OFFSET_HIROM, LineOffsetCheck::OtherNotation,
         true},
        {"HiROM beyond six digits", "000000", 0x400000u, OFFSET_HIROM,
         LineOffsetCheck::DigitsDropped, true},
        {"decimal beyond six digits", "234567", 1234567u, OFFSET_DECIMAL,
         LineOffsetCheck::DigitsDropped, true},
        {"text of another offset", "008000", 0x9000u, OFFSET_HEX, LineOffsetCheck::Mismatch, false},
        {"no stored offset", "008000", std::nullopt, OFFSET_HEX, LineOffsetCheck::NoStoredOffset,
         false},
    };
    for (const RecoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineOffset got = RecoverLineOffset(LdaLine(c.digits, 1, 1), c.stored, c.current);
        EXPECT_EQ(got.check, c.check);
        EXPECT_EQ(got.usable, c.usable);
        // The case without a stored offset is not usable, so `*c.stored` is never read while
        // empty.
        if (c.usable) {
            EXPECT_EQ(got.offset, *c.stored);
        }
    }
    // A stored offset alone is not enough: an empty line is refused even with a valid one.
    EXPECT_FALSE(RecoverLineOffset("", 0u, OFFSET_HEX).usable);
}

// A ROM of `size` bytes numbered 0, 1, 2, ... loaded with `base`.
void LoadNumberedRom(const TempDir& dir, size_t size, int32_t base) {
    Bytes rom(size);
    // A byte's value is its position in the file, so a value read back tells where it came from.
    // With base 4, offset 0 reads as 4.
    for (size_t i = 0; i < size; ++i)
        rom[i] = uint8_t(i);
    ASSERT_TRUE(LoadRomBytes(dir / "rom.smc", rom, base));
}

TEST(PatchBytes, StayInsideTheImage) {
    TempDir dir;
    LoadNumberedRom(dir, 16, 4); // offsets 0 to 11
    // With 12 offsets the count is 12 minus the offset, at most 4 and at least 0: offset 9 gives
    // 3, offset 12 gives 0. In 32 bits, FFFFFFFE plus the base 4 would wrap to 2, and FFFFFFFC + 4
    // to 0, both inside the image.
    struct {
        uint64_t offset;
        int count;
    } cases[] = {{0, 4},
                 {7, 4},
                 {8, 4},
                 {9, 3},
                 {10, 2},
                 {11, 1},
                 {12, 0},
                 {1000, 0},
                 // A sum that wraps in 32 bits must not land back inside.
                 {0xFFFFFFFEull, 0},
                 {0xFFFFFFFCull + 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(PatchBytesInImage(g_romImage, c.offset), c.count);
        PatchBytes read;
        // One byte inside is enough for success. At offset 10 the bytes are 14, 15, 0, 0 with a
        // count of 2, so callers must look at the count to tell a real zero from a missing byte.
        EXPECT_EQ(ReadPatchBytes(g_romImage, c.offset, &read), c.count > 0);
        EXPECT_EQ(read.count, c.count);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(read.bytes[k], k < c.count ? uint8_t(c.offset + 4 + uint64_t(k)) : 0);
    }

    // Writing four bytes two before the end changes those two only.
    const uint8_t patch[4] = {0xEA, 0xEB, 0xEC, 0xED};
    // Offset 10 is file position 14 because of the base, and the result is the number of bytes
    // written, not the four asked for.
    EXPECT_EQ(WritePatchBytes(g_romImage, 10, patch, 4), 2);
    EXPECT_TRUE(g_romImage.IsDirty());
    // The two bytes that do not fit are dropped; the image must not grow to take them.
    EXPECT_EQ(g_romImage.GetSize(), 16u);
    EXPECT_EQ(g_romImage.Data()[14], 0xEA);
    EXPECT_EQ(g_romImage.Data()[15], 0xEB);
    EXPECT_EQ(g_romImage.Data()[13], 13);
    g_romImage.Unload();
}

TEST(PatchBytes, ImageWithoutBufferIsNeitherReadNorWritten) {
    TempDir dir;
    LoadNumberedRom(dir, 16, 0);
    ASSERT_TRUE(g_romImage.Save()); // a clean start
    g_romImage.Unload();            // as after a Load whose tables failed
    PatchBytes read;
    EXPECT_FALSE(ReadPatchBytes(g_romImage, 0, &read));
    const uint8_t patch[4] = {1, 2, 3, 4};
    // A write that stores nothing must not mark the image as changed either, or the user would be
    // asked to save an image that is not there.
    EXPECT_EQ(WritePatchBytes(g_romImage, 0, patch, 4), 0);
    EXPECT_FALSE(g_romImage.IsDirty());
}

TEST(PreparePatch, ReadsTheBytesAtTheLinesOffset) {
    TempDir dir;
    // The rest is FF, so a read at a wrong offset, such as the 0 that LoROM gives for this text,
    // cannot match the expected bytes.
    Bytes rom(0x8010, 0xFF);
    rom[0x8000] = 0xA9;
    rom[0x8001] = 0x05;
    rom[0x8002] = 0x00;
    rom[0x8003] = 0x5C;
    ASSERT_TRUE(LoadRomBytes(dir / "rom.smc", rom));

    PatchRequest request;
    // Written in hexadecimal, patched after a change to LoROM: the text now
    // reads as offset 0, but the stored offset is the line's own.
    ASSERT_EQ(PreparePatch(LdaLine("008000", 0, 1), 0x8000u, OFFSET_LOROM, g_romImage, &request),
              PatchDecline::None);
    EXPECT_EQ(request.offset, 0x8000u);
    EXPECT_EQ(request.check, LineOffsetCheck::OtherNotation);
    EXPECT_EQ(request.accIs8Bit, 0);
    EXPECT_EQ(request.indexIs8Bit, 1);
    EXPECT_EQ(request.bytes.count, 4);
    const uint8_t expected[4] = {0xA9, 0x05, 0x00, 0x5C};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(request.bytes.bytes[k], expected[k]);

    EXPECT_EQ(PreparePatch("", 0u, OFFSET_HEX, g_romImage, &request), PatchDecline::EmptyLine);
    // The digits can be read, but without a stored offset the notation they were written in is
    // unknown, so they are not trusted.
    EXPECT_EQ(PreparePatch(LdaLine("008000", 0, 1), std::nullopt, OFFSET_HEX, g_romImage, &request),
              PatchDecline::NoOffset);
    // Text and stored offset agree, so the refusal comes from the image alone, which ends at 8010.
    EXPECT_EQ(PreparePatch(LdaLine("009000", 0, 1), 0x9000u, OFFSET_HEX, g_romImage, &request),
              PatchDecline::OutsideImage);
    g_romImage.Unload();
    // This line and offset lie inside the ROM loaded before, so only the unloaded image can be the
    // reason, and it is reported as such and not as OutsideImage.
    EXPECT_EQ(PreparePatch(LdaLine("008000", 0, 1), 0x8000u, OFFSET_HEX, g_romImage, &request),
              PatchDecline::NoImage);
}

} // namespace
