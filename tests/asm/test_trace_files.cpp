// The symbol file and the code/data log of a trace: written, read back, and
// bad or foreign files refused with their reason.
#include "TraceFiles.h"

#include <gtest/gtest.h>

namespace {

// A round trip: labels built from one traced call target and two given names are written as symbol
// text, and that same text is parsed again.
TEST(SymbolFile, WrittenLabelsReadBack) {
    TraceResult trace;
    trace.map = ROM_MAP_LOROM;
    trace.bytes.assign(0x10000, TRACE_DATA);
    // In LoROM each bank holds 0x8000 bytes seen from $8000 up, so offset 0x8123 is byte 0x123 of
    // bank 1, or 01:8123. The generated name is built from that bus address, not from the offset.
    trace.bytes[0x8123] = TRACE_OPCODE | TRACE_CALL_TARGET;
    TraceLabels labels;
    labels.Build(trace, 0x10000, {{0x0000, "Start"}, {0xFFF0, "table"}});
    std::string text = WriteSymbolFile(labels, ROM_MAP_LOROM);
    EXPECT_EQ(text, "; labels of a traced ROM, written by zova-dis\n[labels]\n"
                    "00:8000 Start\n01:8123 sub_018123\n01:fff0 table\n");
    SymbolFile read = ReadSymbolFile(text, "t.sym");
    EXPECT_TRUE(read.errors.empty());
    ASSERT_EQ(read.labels.size(), 3u);
    EXPECT_EQ(read.labels[1].bus, 0x018123u);
    EXPECT_EQ(read.labels[1].name, "sub_018123");
    EXPECT_EQ(read.labels[2].line, 5);
}

TEST(SymbolFile, OtherSectionsSkippedBadLinesAndNamesReported) {
    // The lines under [information] and [definitions] would be malformed as labels, so the exact
    // error list below also shows that those sections are passed over.
    SymbolFile read = ReadSymbolFile("; comment\n"
                                     "[information]\n"
                                     "whatever goes here\n"
                                     "[labels]\n"
                                     "00:8000 reset ; the entry\n"
                                     "7e:0010 player.x\n"
                                     "C0:8000\n"
                                     "C08000 nocolon\n"
                                     "zz:8000 bad\n"
                                     "\n"
                                     "[definitions]\n"
                                     "00000010 SIZE\n",
                                     "g.sym");
    // The three malformed lines add no label and do not stop the reading. A name ca65 refuses is
    // no error: its label is kept under the changed name, with a note.
    ASSERT_EQ(read.labels.size(), 2u);
    EXPECT_EQ(read.labels[0].name, "reset");
    EXPECT_EQ(read.labels[1].bus, 0x7E0010u);
    EXPECT_EQ(read.labels[1].name, "player_x");
    EXPECT_EQ(read.notes, std::vector<std::string>{"g.sym:6: 'player.x' is not a name ca65 "
                                                   "accepts; written as 'player_x'"});
    EXPECT_EQ(read.errors, (std::vector<std::string>{
                               "g.sym:7: the label at C0:8000 has no name",
                               "g.sym:8: not a label line \"BB:AAAA name\": 'C08000 "
                               "nocolon'",
                               "g.sym:9: not a label line \"BB:AAAA name\": 'zz:8000 bad'"}));
    EXPECT_EQ(ReadSymbolFile("00:8000 " + std::string(129, 'a') + "\n", "l.sym").errors.size(), 1u);
}

// The CRC32 covers the image behind the copier header, padded with zeros
// to a multiple of 4 KiB (values from an independent CRC32).
TEST(CodeDataLog, HeaderCrcAndSizeFollowTheEmulator) {
    struct {
        std::vector<uint8_t> file;
        int64_t base;
        uint32_t size;
        uint32_t crc;
    } cases[] = {
        {std::vector<uint8_t>(4096, 0), 0, 4096, 0xC71C0011},
        {[] {
             // 100 bytes are padded to 4096 for both the size and the CRC.
             std::vector<uint8_t> b(100);
             for (int i = 0; i < 100; ++i)
                 b[size_t(i)] = uint8_t(i);
             return b;
         }(),
         0, 4096, 0x555FAC81},
        {[] {
             // The copier header is filled with 0xEE, so a CRC that took in any of it would
             // differ. The 0x8000 bytes behind it are already a multiple of 4 KiB and need no
             // padding.
             std::vector<uint8_t> b(0x200 + 0x8000, 0xEE);
             for (size_t i = 0; i < 0x8000; ++i)
                 b[0x200 + i] = uint8_t(i * 7);
             return b;
         }(),
         0x200, 0x8000, 0x8FF2C457},
    };
    for (const auto& c : cases) {
        RomBytes rom{c.file.data(), c.file.size(), c.base};
        EXPECT_EQ(CdlSize(rom), c.size);
        EXPECT_EQ(CdlCrc(rom), c.crc);
        TraceResult trace;
        // The trace holds one byte for each image byte without padding: 100 in the second case,
        // although its log has 4096 flags.
        trace.bytes.assign(size_t(rom.End()), TRACE_DATA);
        trace.bytes[0] = TRACE_OPCODE | TRACE_M8 | TRACE_JUMP_TARGET;
        trace.bytes[1] = TRACE_OPERAND;
        trace.bytes[2] = TRACE_OPCODE | TRACE_X8 | TRACE_CALL_TARGET;
        std::vector<uint8_t> log = MakeCdl(trace, rom);
        // Nine bytes come before the flags: five of signature and four of CRC, lowest byte first.
        // The flag of offset 0 is therefore log[9].
        ASSERT_EQ(log.size(), 9u + c.size);
        EXPECT_EQ(std::string(log.begin(), log.begin() + 5), "CDLv2");
        // The cast on the top byte matters: a uint8_t promotes to int, and a value such as 0xC7
        // shifted left by 24 does not fit a signed 32-bit int.
        EXPECT_EQ(uint32_t(log[5] | log[6] << 8 | log[7] << 16 | uint32_t(log[8]) << 24), c.crc);
        EXPECT_EQ(log[9], 0x25);  // code, jump target, 8-bit accumulator
        // The operand takes over 0x01 and the width bit 0x20 from its opcode, but not the jump
        // target bit: 0x25 without 0x04.
        EXPECT_EQ(log[10], 0x21); // code with the widths of its instruction
        EXPECT_EQ(log[11], 0x19); // code, subroutine entry, 8-bit index
        EXPECT_EQ(log[12], 0x00);
        std::vector<uint8_t> flags;
        std::string error;
        ASSERT_TRUE(ReadCdl(log, rom, &flags, &error)) << error;
        // Reading drops the padding again, so the flags match the image's length and not the
        // log's.
        EXPECT_EQ(flags.size(), rom.End());
        EXPECT_EQ(flags[0], 0x25);
    }
}

// Each log departs from a good one in a single respect, and the message is checked to make sure it
// was refused for that reason.
TEST(CodeDataLog, ForeignDamagedAndShortLogsAreRefused) {
    std::vector<uint8_t> bytes(0x8000, 0x11);
    RomBytes rom{bytes.data(), bytes.size(), 0};
    TraceResult trace;
    trace.bytes.assign(0x8000, TRACE_DATA);
    const std::vector<uint8_t> good = MakeCdl(trace, rom);
    std::vector<uint8_t> foreign = good, noHeader(0x8000, 0), shorter = good, flags;
    // Byte 5 is the lowest byte of the stored CRC, so one flipped bit makes the log belong to a
    // different image.
    foreign[5] ^= 1;
    shorter.pop_back();
    std::string error;
    EXPECT_FALSE(ReadCdl(foreign, rom, &flags, &error));
    EXPECT_NE(error.find("made for another ROM"), std::string::npos) << error;
    // This log is as long as the ROM's flags alone, yet without the signature it is not taken as
    // bare flags.
    EXPECT_FALSE(ReadCdl(noHeader, rom, &flags, &error));
    EXPECT_NE(error.find("\"CDLv2\""), std::string::npos) << error;
    EXPECT_FALSE(ReadCdl(shorter, rom, &flags, &error));
    EXPECT_NE(error.find("32767 flag bytes; this ROM needs 32768"), std::string::npos) << error;
    EXPECT_FALSE(ReadCdl({}, rom, &flags, &error));
}

} // namespace
