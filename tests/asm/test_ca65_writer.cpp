// The ca65 source's own layout and rules: width directives where the widths
// change, separators, the ca65 forms of the special modes, header bytes,
// cut instructions, refused ranges, failing output, and the ld65 config.
#include "Ca65Harness.h"

#include "Notation.h"
#include "Run.h"

using namespace ca65test;

namespace {

Ca65Range WholeRange(uint32_t imageSize, unsigned notation) {
    Ca65Range range;
    range.rangeMode = RANGE_END_OFFSET;
    range.end = imageSize - 1;
    range.m = 1;
    range.x = 1;
    range.notation = notation;
    return range;
}

const char* const PREAMBLE = "; ca65 source written by zova-dis; build it with\n"
                             ";   ca65 --cpu 65816 -o T.o T.s && ld65 -C T.cfg -o T.bin T.o\n"
                             "; where T.cfg is the output of zova-dis --ld65-config.\n"
                             ".p816\n"
                             ".segment \"CODE\"\n";

class FailingSink : public Ca65Sink {
public:
    bool Write(const char*, size_t) override {
        ++calls;
        return false;
    }
    int calls = 0;
};

} // namespace

TEST(Ca65Writer, SourceOfAShortProgramLineByLine) {
    ScratchDir dir;
    const std::vector<uint8_t> rom = {
        0xA9, 0x12,                   // LDA #$12 (8-bit by default)
        0xC2, 0x30,                   // REP #$30
        0xA9, 0x34, 0x12,             // LDA #$1234
        0xA2, 0x00, 0x80,             // LDX #$8000
        0x00, 0x12, 0x02, 0x00,       // BRK, COP with their signature bytes
        0x42, 0x01,                   // WDM
        0x54, 0x7E, 0x7F,             // MVN: destination 7E, source 7F
        0xA3, 0x05,                   // stack relative
        0xB5, 0x10,                   // direct page, X
        0xBD, 0x00, 0x01,             // absolute, X
        0xBF, 0x56, 0x34, 0x12,       // long, X
        0x80, 0xFE,                   // BRA to itself
        0x82, 0x00, 0x80,             // BRL -32768: target below offset 0
        0x62, 0x01, 0x00,             // PER
        0x08, 0xE2, 0x20, 0xA9, 0x01, // PHP, SEP #$20, LDA #$01
        0x28, 0xA9, 0x02, 0x00,       // PLP: 16 bits again
        0x60,                         // RTS: separator, default widths
        0xA9, 0x03,                   //
        0xDC, 0x34, 0x12,             // JML [$1234] ends nothing
        0xEA, 0x4C, 0x00, 0x80,       // NOP, JMP: separator
        0xAD, 0x12,                   // LDA a cut by the image's end
    };
    ASSERT_TRUE(LoadRom(dir, rom));
    Ca65Result result;
    Ca65Stats stats;
    std::string source = Source(WholeRange(uint32_t(rom.size()), OFFSET_LOROM), &result, &stats);
    EXPECT_EQ(result, CA65_WRITTEN);
    EXPECT_EQ(source, std::string(PREAMBLE) + R"(.a8
.i8
        LDA #$12                ; 000000 00/8000
        REP #$30                ; 000002 00/8002
.a16
.i16
        LDA #$1234              ; 000004 00/8004
        LDX #$8000              ; 000007 00/8007
        BRK $12                 ; 00000A 00/800A
        COP $00                 ; 00000C 00/800C
        WDM $01                 ; 00000E 00/800E
        MVN #$7F,#$7E           ; 000010 00/8010
        LDA $05,S               ; 000013 00/8013
        LDA z:$10,X             ; 000015 00/8015
        LDA a:$0100,X           ; 000017 00/8017
        LDA f:$123456,X         ; 00001A 00/801A
        BRA *+2-2               ; 00001E 00/801E
        BRL *+3-32768           ; 000020 00/8020
        PER *+3+1               ; 000023 00/8023
        PHP                     ; 000026 00/8026
        SEP #$20                ; 000027 00/8027
.a8
        LDA #$01                ; 000029 00/8029
        PLP                     ; 00002B 00/802B
.a16
        LDA #$0002              ; 00002C 00/802C
        RTS                     ; 00002F 00/802F

.a8
.i8
        LDA #$03                ; 000030 00/8030
        JML [$1234]             ; 000032 00/8032
        NOP                     ; 000035 00/8035
        JMP a:$8000             ; 000036 00/8036

        .byte $AD,$12           ; 000039 00/8039 cut by the end of the image
)");
    EXPECT_EQ(stats.instructions, 25u);
    EXPECT_EQ(stats.bytes, rom.size());
}

TEST(Ca65Writer, CommentsCarryTheOffsetInEachNotation) {
    ScratchDir dir;
    std::vector<uint8_t> rom(0x18000, 0xEA); // 96 KiB of NOP: no copier header
    ASSERT_TRUE(LoadRom(dir, rom));
    const struct {
        unsigned notation;
        const char* comment; // of the instruction at 0x12345
    } cases[] = {
        {OFFSET_DECIMAL, "; 012345 07/4565\n"}, // 74565 in decimal
        {OFFSET_HEX, "; 012345 01/2345\n"},
        {OFFSET_HIROM, "; 012345 C1/2345\n"},
        {OFFSET_LOROM, "; 012345 02/A345\n"},
    };
    for (const auto& c : cases) {
        Ca65Range range = WholeRange(0x18000, c.notation);
        range.start = 0x12345;
        range.rangeMode = RANGE_OPCODE_COUNT;
        range.end = 1;
        std::string source = Source(range);
        EXPECT_EQ(source, std::string(PREAMBLE) + ".a8\n.i8\n        NOP" + std::string(21, ' ') +
                              c.comment)
            << c.notation;
    }
}

TEST(Ca65Writer, CopierHeaderBytesWhenTheRangeStartsInsideIt) {
    ScratchDir dir;
    std::vector<uint8_t> file(0x8000 + 20, 0xEA); // a header of 20 bytes
    for (int i = 0; i < 20; ++i)
        file[size_t(i)] = uint8_t(0xF0 + i % 16);
    ASSERT_TRUE(LoadRom(dir, file));
    ASSERT_EQ(g_romImage.GetBase(), 20);

    Ca65Range range = WholeRange(0x8000, OFFSET_HEX);
    range.start = uint32_t(-18); // the header's third byte
    range.rangeMode = RANGE_BYTE_COUNT;
    range.end = 19; // the rest of the header and one NOP
    Ca65Stats stats;
    std::string source = Source(range, nullptr, &stats);
    EXPECT_NE(source.find("\n        .byte $F2,$F3,$F4,$F5,$F6,$F7,$F8,$F9,$FA,$FB,$FC,$FD,$FE,"
                          "$FF,$F0,$F1 ; copier header, file byte 0002\n"
                          "        .byte $F2,$F3           ; copier header, file byte 0012\n"
                          "        NOP                     ; 000000 00/0000\n"),
              std::string::npos)
        << source;
    EXPECT_EQ(stats.bytes, 19u);
    EXPECT_EQ(stats.instructions, 1u);

    // A range that ends inside the header holds header bytes only.
    range.rangeMode = RANGE_END_OFFSET;
    range.end = uint32_t(-15);
    source = Source(range, nullptr, &stats);
    EXPECT_NE(source.find(".byte $F2,$F3,$F4,$F5 "), std::string::npos) << source;
    EXPECT_EQ(source.find("NOP"), std::string::npos);
    EXPECT_EQ(stats.bytes, 4u);

    // Below the header, an offset is an ordinary (huge) unsigned one: nothing.
    range.start = uint32_t(-21);
    range.rangeMode = RANGE_BYTE_COUNT;
    range.end = 10;
    source = Source(range, nullptr, &stats);
    EXPECT_EQ(stats.bytes, 0u);
}

TEST(Ca65Writer, InstructionsCutByTheRangeAndEmptyRanges) {
    ScratchDir dir;
    const std::vector<uint8_t> rom = {0xEA, 0xAF, 0x56, 0x34, 0x12, 0xEA};
    ASSERT_TRUE(LoadRom(dir, rom));
    const struct {
        uint32_t start;
        int mode;
        uint32_t end;
        Ca65Result result;
        uint64_t bytes;
        const char* has; // a piece of the text, or null
    } cases[] = {
        {0, RANGE_END_OFFSET, 2, CA65_WRITTEN, 3, ".byte $AF,$56 "},
        {0, RANGE_BYTE_COUNT, 4, CA65_WRITTEN, 4, "cut by the end of the range"},
        {0, RANGE_BYTE_COUNT, 0, CA65_WRITTEN, 0, nullptr},
        {0, RANGE_OPCODE_COUNT, 2, CA65_WRITTEN, 5, "LDA f:$123456 "},
        {0, RANGE_OPCODE_COUNT, 0, CA65_WRITTEN, 1, "NOP"},        // one, as a run lists one
        {3, RANGE_END_OFFSET, 5, CA65_WRITTEN, 3, "BIT z:$12,X "}, // decoded from inside
        {5, RANGE_END_OFFSET, 5, CA65_WRITTEN, 1, "NOP"},
        {6, RANGE_END_OFFSET, 9, CA65_WRITTEN, 0, nullptr}, // beyond the image
        {3, RANGE_END_OFFSET, 2, CA65_REFUSED, 0, nullptr},
        {0, RANGE_END_OFFSET, 0x80000000u, CA65_REFUSED, 0, nullptr},
        {0, 7, 1, CA65_REFUSED, 0, nullptr},
    };
    for (const auto& c : cases) {
        Ca65Range range = WholeRange(uint32_t(rom.size()), OFFSET_HEX);
        range.start = c.start;
        range.rangeMode = c.mode;
        range.end = c.end;
        Ca65Result result;
        Ca65Stats stats;
        std::string source = Source(range, &result, &stats);
        std::string what =
            std::to_string(c.start) + "/" + std::to_string(c.mode) + "/" + std::to_string(c.end);
        EXPECT_EQ(result, c.result) << what;
        if (c.result != CA65_WRITTEN) {
            EXPECT_EQ(source, "") << what;
            continue;
        }
        EXPECT_EQ(stats.bytes, c.bytes) << what;
        if (c.has) {
            EXPECT_NE(source.find(c.has), std::string::npos) << what << "\n" << source;
        }
        if (c.bytes == 0) {
            EXPECT_EQ(source, std::string(PREAMBLE) + ".a8\n.i8\n") << what;
        }
    }
}

TEST(Ca65Writer, FailingOutputAndMissingImageAreReported) {
    ScratchDir dir;
    ASSERT_TRUE(LoadRom(dir, std::vector<uint8_t>(100, 0xEA)));
    FailingSink sink;
    EXPECT_EQ(WriteCa65Source(WholeRange(100, OFFSET_HEX), sink), CA65_WRITE_FAILED);
    EXPECT_EQ(sink.calls, 1); // stops at the first refusal

    g_romImage.Unload();
    StringSink out;
    EXPECT_EQ(WriteCa65Source(WholeRange(100, OFFSET_HEX), out), CA65_NO_IMAGE);
    EXPECT_EQ(out.text_, "");
}

TEST(Ca65Writer, Ld65ConfigLinksFlatBinariesUpTo16MiB) {
    SKIP_WITHOUT_CC65();
    ScratchDir dir;
    std::string error;
    // 16 MiB between two marks; the filling comes from a file, which ca65
    // takes far faster than .res blocks.
    std::string fill(0x1000000 - 2, char(0xEA));
    WriteFile(dir.File("fill.bin"), fill);
    std::vector<uint8_t> binary = Assemble(
        dir, ".p816\n.segment \"CODE\"\n.byte $42\n.incbin \"fill.bin\"\n.byte $24\n", &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(binary.size(), 0x1000000u);
    EXPECT_EQ(binary.front(), 0x42);
    EXPECT_EQ(binary[0x800000], 0xEA);
    EXPECT_EQ(binary.back(), 0x24);

    // One byte more does not fit the memory area.
    binary = Assemble(dir, ".p816\n.byte 1, 2\n.incbin \"fill.bin\"\n.byte 3\n", &error);
    EXPECT_TRUE(binary.empty());
    EXPECT_FALSE(error.empty()); // one byte too many for the memory area
}
