// The ca65 source of a range assembles back, with Debian's cc65, into exactly
// the bytes of that range: every opcode under every width, random ROMs of
// several sizes, and ranges that start and end inside instructions.
#include "Ca65Harness.h"

#include "Decoder.h"
#include "Notation.h"
#include "Run.h"

#include <algorithm>

using namespace ca65test;

namespace {

// The bytes a range stands for in the file: from the start offset (which may
// reach into the copier header) for `count` bytes.
std::vector<uint8_t> FileBytes(const std::vector<uint8_t>& file, uint32_t base, int64_t start,
                               uint64_t count) {
    auto from = file.begin() + std::ptrdiff_t(int64_t(base) + start);
    return std::vector<uint8_t>(from, from + std::ptrdiff_t(count));
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Assembles the source of `range` and checks that it gives the range's bytes.
void ExpectRoundTrip(const ScratchDir& dir, const std::vector<uint8_t>& file,
                     const Ca65Range& range, const std::string& what,
                     Ca65Stats* statsOut = nullptr) {
    Ca65Result result;
    Ca65Stats stats;
    std::string source = Source(range, &result, &stats);
    ASSERT_EQ(result, CA65_WRITTEN) << what;
    std::string error;
    std::vector<uint8_t> binary = Assemble(dir, source, &error);
    ASSERT_TRUE(error.empty()) << what << ": " << error;
    int64_t start =
        int64_t(int32_t(range.start)) < 0 ? int64_t(int32_t(range.start)) : int64_t(range.start);
    std::vector<uint8_t> expected =
        FileBytes(file, uint32_t(g_romImage.GetBase()), start, stats.bytes);
    ASSERT_EQ(binary.size(), expected.size()) << what;
    EXPECT_TRUE(binary == expected) << what << ": the bytes differ";
    if (statsOut)
        *statsOut = stats;
}

} // namespace

TEST(Ca65RoundTrip, EveryOpcodeUnderEveryWidthWithEdgeOperands) {
    SKIP_WITHOUT_CC65();
    ScratchDir dir;
    ASSERT_TRUE(LoadRom(dir, std::vector<uint8_t>(16, 0xEA))); // for the tables

    // Backward branches at the very start reach below offset 0.
    std::vector<uint8_t> rom = {0x82, 0x00, 0x80, 0x80, 0x80};
    // Operands: small values that ca65 would shorten without a size prefix,
    // the extreme displacements, and bank pairs for the block moves.
    const uint8_t operands[][3] = {
        {0x12, 0x00, 0x00}, {0xFF, 0x7F, 0xFF}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x7E}};
    size_t instructions = 2;
    for (const auto& operand : operands) {
        for (int flags = 0; flags < 4; ++flags) {
            int m = flags >> 1, x = flags & 1;
            for (int opcode = 0; opcode < 256; ++opcode) {
                // REP #$30, SEP #(the widths wanted), then the opcode.
                rom.insert(rom.end(), {0xC2, 0x30, 0xE2, uint8_t((m ? 0x20 : 0) | (x ? 0x10 : 0))});
                OpcodeInfo info = LookupOpcode(opcode, m, x);
                ASSERT_GE(info.length, 1);
                ASSERT_LE(info.length, 4);
                rom.push_back(uint8_t(opcode));
                rom.insert(rom.end(), operand, operand + (info.length - 1));
                instructions += 3;
            }
        }
    }
    // Forward branches at the very end reach beyond the range.
    rom.insert(rom.end(), {0x80, 0x7F, 0x82, 0xFF, 0x7F});
    instructions += 2;
    ASSERT_LT(rom.size(), 0x8000u); // no copier header: offsets are file positions
    ASSERT_TRUE(LoadRom(dir, rom));

    for (int defaults = 0; defaults < 4; ++defaults) {
        Ca65Range range;
        range.rangeMode = RANGE_END_OFFSET;
        range.end = uint32_t(rom.size() - 1);
        range.m = defaults >> 1;
        range.x = defaults & 1;
        range.notation = OFFSET_HEX;
        std::string source = Source(range);
        EXPECT_EQ(CountOf(source, ".byte"), 0u) << "every instruction has a ca65 form";
        EXPECT_GE(CountOf(source, "\n.a16\n"), 4u * 4u);
        EXPECT_GE(CountOf(source, "\n.i16\n"), 4u * 4u);
        EXPECT_NE(source.find(" BRL *+3-32768 "), std::string::npos);
        EXPECT_NE(source.find(" MVN #$80,#$00 "), std::string::npos); // bytes 54 00 80
        Ca65Stats stats;
        ExpectRoundTrip(dir, rom, range, "all opcodes, defaults " + std::to_string(defaults),
                        &stats);
        EXPECT_EQ(stats.instructions, instructions);
        EXPECT_EQ(stats.bytes, rom.size());
    }
}

TEST(Ca65RoundTrip, RandomRomsOfSeveralSizesWholeImageAndWholeFile) {
    SKIP_WITHOUT_CC65();
    ScratchDir dir;
    const struct {
        uint32_t size;
        int m, x;
    } cases[] = {
        {1000, 1, 1},            // below 0x8000: no copier header
        {0x8000 + 0x200, 0, 0},  // one bank behind a 512-byte header
        {0x20000, 1, 0},         // 128 KiB, no header
        {0x40000 + 0x200, 0, 1}, // 256 KiB behind a header
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rom = RandomBytes(c.size, c.size);
        ASSERT_TRUE(LoadRom(dir, rom));
        uint32_t base = uint32_t(g_romImage.GetBase());
        uint32_t imageSize = c.size - base;
        Ca65Range range;
        range.rangeMode = RANGE_END_OFFSET;
        range.end = imageSize - 1;
        range.m = c.m;
        range.x = c.x;
        range.notation = OFFSET_LOROM;
        Ca65Stats stats;
        ExpectRoundTrip(dir, rom, range, "image of " + std::to_string(c.size), &stats);
        EXPECT_EQ(stats.bytes, imageSize);
        if (base) {
            // From the first byte of the copier header: the whole file.
            range.start = uint32_t(-int32_t(base));
            ExpectRoundTrip(dir, rom, range, "file of " + std::to_string(c.size), &stats);
            EXPECT_EQ(stats.bytes, c.size);
        }
    }
}

TEST(Ca65RoundTrip, RangesThatStartAndEndInsideInstructions) {
    SKIP_WITHOUT_CC65();
    ScratchDir dir;
    std::vector<uint8_t> rom = RandomBytes(0x10000 + 0x200, 7);
    ASSERT_TRUE(LoadRom(dir, rom));
    const uint32_t base = 0x200, imageSize = 0x10000;
    std::mt19937 rng(99);
    int cutByRange = 0, inHeader = 0;
    for (int i = 0; i < 36; ++i) {
        Ca65Range range;
        range.rangeMode = i % 3;
        range.m = int(rng() & 1);
        range.x = int(rng() & 1);
        range.notation = OFFSET_HIROM;
        int64_t start = int64_t(rng() % (imageSize + base)) - int64_t(base);
        if (i % 6 == 0)
            start = int64_t(imageSize) - 1 - int64_t(rng() % 8); // near the image's end
        if (i % 6 == 3)
            start = -int64_t(rng() % base) - 1; // inside the copier header
        uint32_t span = uint32_t(1 + rng() % 700);
        range.start = uint32_t(int32_t(start));
        if (range.rangeMode == RANGE_END_OFFSET)
            range.end = uint32_t(int32_t(std::min<int64_t>(start + span - 1, imageSize - 1)));
        else
            range.end = range.rangeMode == RANGE_BYTE_COUNT ? span : span / 3;
        std::string source = Source(range);
        cutByRange += int(CountOf(source, "cut by the end of the range"));
        inHeader += start < 0 ? 1 : 0;

        Ca65Stats stats;
        std::string what = "range " + std::to_string(i) + " from " + std::to_string(start);
        ExpectRoundTrip(dir, rom, range, what, &stats);
        uint64_t available = uint64_t(int64_t(imageSize) - start);
        if (range.rangeMode == RANGE_END_OFFSET) {
            EXPECT_EQ(stats.bytes, uint64_t(int64_t(int32_t(range.end)) - start + 1)) << what;
        } else if (range.rangeMode == RANGE_BYTE_COUNT) {
            EXPECT_EQ(stats.bytes, std::min<uint64_t>(span, available)) << what;
        }
    }
    EXPECT_GT(cutByRange, 5) << "the ranges should cut instructions";
    EXPECT_GT(inHeader, 0) << "some ranges should start in the copier header";
}
