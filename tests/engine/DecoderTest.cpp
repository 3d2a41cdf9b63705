// The decoder and the listing line against a step-by-step composition of
// each line through the image cursor and the lookups, on the shipped tables.
#include "Decoder.h"
#include "FormatTables.h"
#include "LinePlan.h"
#include "Notation.h"
#include "RecordingView.h"
#include "Run.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// The line of the instruction at the ROM cursor, composed one step at a
// time with the image's cursor, the lookups and FormatOperand.
std::string ComposeLine(int m, int x) {
    CString text = FormatOffset(uint32_t(g_romImage.Tell()), 6);
    text.Insert(2, '/');
    uint8_t bytes[4] = {0, 0, 0, 0};
    bytes[0] = g_romImage.ReadByte();
    int length = LookupLength(bytes[0]);
    int mode = LookupMode(bytes[0]);
    text += ": ";
    text += FormatNumber(bytes[0], 16, 2);
    mode = ApplyImmediateWidth(bytes[0], mode, m, x, &length);
    for (int column = 1; column <= 3; ++column) {
        text += ' ';
        if (column < length) {
            bytes[column] = g_romImage.ReadByte();
            text += FormatNumber(bytes[column], 16, 2);
        } else {
            text += "  ";
        }
    }
    SeekTemplate(mode);
    CString operand = FormatOperand(bytes, mode);
    text += '\t';
    text += LookupMnemonic(bytes[0]);
    text += ' ';
    text += operand;
    text += "\tM:";
    text += char('0' + m);
    text += " X:";
    text += char('0' + x);
    return text.str();
}

class DecoderTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_romImage.Unload();
        g_romImage.SetBase(0);
        g_offsetMode = OFFSET_DECIMAL;
    }
    // Loads random tables in which REP, SEP, PHP, PLP and the separators
    // keep their roles (the shipped tables when `shipped`), and a ROM of
    // `size` random bytes.
    bool LoadRandomRun(std::mt19937& random, size_t size, bool shipped = false) {
        TableSet set = RandomTables(random);
        set.SetOpcode(0xC2, "REP", 4, 1);
        set.SetOpcode(0xE2, "SEP", 4, 1);
        if (!(shipped ? LoadShippedTables() : set.Load(dir.Path())))
            return false;
        ByteVector rom(size);
        for (uint8_t& b : rom)
            b = uint8_t(random());
        return LoadRom(dir.Path(), rom);
    }
    ScratchDir dir;
};

TEST_F(DecoderTest, LinesMatchTheStepByStepComposition) {
    ASSERT_TRUE(LoadShippedTables()) << "the generated tables beside the test program";
    std::mt19937 random(1234);
    ByteVector rom(0x8000 + 0x200);
    for (uint8_t& b : rom)
        b = uint8_t(random());
    ASSERT_TRUE(LoadRom(dir.Path(), rom, 0x200));
    DecoderTables tables;
    tables.Load();
    auto plans = std::make_unique<LinePlans>();
    plans->Build(tables);
    char line[LISTING_LINE_BUFFER];
    for (unsigned notation = 0; notation < 5; ++notation) {
        g_offsetMode = notation == 4 ? uint8_t(OFFSET_MODE_NONE) : uint8_t(notation);
        uint64_t offset = 0;
        int flags = 0;
        while (offset + 4 <= 0x8000) {
            int m = flags & 1, x = (flags >> 1) & 1;
            DecodedInstruction insn;
            ASSERT_TRUE(Decode(tables, RomBytes::Of(g_romImage), offset, m, x, &insn));
            int length = WriteListingLine(tables, insn, g_offsetMode.load(), line);
            g_romImage.Seek(offset);
            std::string expected = ComposeLine(m, x);
            ASSERT_EQ(std::string(line, size_t(length)), expected) << "offset " << offset;
            ASSERT_EQ(g_romImage.Tell(), insn.Next());
            if (notation < 4) {
                ASSERT_EQ(line[length - 5], char('0' + m));
                ASSERT_EQ(line[length - 1], char('0' + x));
                ASSERT_NE(std::string(line, size_t(length)).find('\xA0'), std::string::npos);
            }
            if (notation < 4) {
                char planned[LinePlan::IMAGE];
                int plannedLength = plans->Write(insn, notation, planned);
                ASSERT_EQ(std::string(planned, size_t(plannedLength)), expected);
            }
            const OpcodeInfo slow = LookupOpcode(insn.bytes[0], m, x);
            ASSERT_EQ(slow.length, insn.length);
            ASSERT_EQ(slow.mode, insn.mode);
            offset = insn.Next();
            flags = (flags + 1) & 3;
        }
    }
}

// On random tables, lines written from plans, by WriteListingLine and step
// by step agree.
TEST_F(DecoderTest, PlannedLinesMatchOnRandomTables) {
    std::mt19937 random(99);
    for (int round = 0; round < 6; ++round) {
        TableSet set = RandomTables(random);
        ASSERT_TRUE(set.Load(dir.Path()));
        ByteVector rom(4096);
        for (uint8_t& b : rom)
            b = uint8_t(random());
        ASSERT_TRUE(LoadRom(dir.Path(), rom));
        auto tables = std::make_unique<DecoderTables>();
        tables->Load();
        auto plans = std::make_unique<LinePlans>();
        plans->Build(*tables);
        char planned[LinePlan::IMAGE];
        char listed[LISTING_LINE_BUFFER];
        for (unsigned notation = 0; notation < 4; ++notation) {
            g_offsetMode = uint8_t(notation);
            for (uint64_t offset = 0; offset + 4 <= rom.size(); ++offset) {
                int flags = int(random() % 4);
                DecodedInstruction insn;
                ASSERT_TRUE(Decode(*tables, RomBytes::Of(g_romImage), offset, flags & 1, flags >> 1,
                                   &insn));
                int length = WriteListingLine(*tables, insn, g_offsetMode.load(), listed);
                g_romImage.Seek(offset);
                ASSERT_EQ(std::string(listed, size_t(length)), ComposeLine(flags & 1, flags >> 1))
                    << "offset " << offset;
                if (plans->Plan(insn.bytes[0], insn.m, insn.x).kind == LinePlan::UNPLANNED)
                    continue;
                int plannedLength = plans->Write(insn, notation, planned);
                ASSERT_EQ(std::string(planned, size_t(plannedLength)),
                          std::string(listed, size_t(length)))
                    << "offset " << offset << " notation " << notation;
                // The export text ends where the plan says, whatever the bytes.
                const int exported = LinePlans::ExportLength(listed, length);
                ASSERT_EQ(
                    plans->WriteLine(*tables, insn, notation, planned, LinePlans::Part::Export),
                    exported)
                    << "offset " << offset << " notation " << notation;
                ASSERT_EQ(plans->WriteLine(*tables, insn, notation, planned,
                                           LinePlans::Part::ExportTrimmed),
                          LinePlans::TrimmedLength(listed, exported))
                    << "offset " << offset << " notation " << notation;
            }
        }
    }
}

// The run, which writes most lines straight from the image's bytes, lists
// what the decoder and WriteListingLine give, with the flags and separators
// of FlagTracker, on random tables and ROMs, to the image's last byte.
TEST_F(DecoderTest, RunListsWhatTheDecoderGives) {
    std::mt19937 random(4242);
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(LoadRandomRun(random, 3000 + size_t(random() % 5)));
        RecordingView view;
        view.offsetMode = int(round % 4);
        view.accIs8Bit = round & 1;
        view.indexIs8Bit = (round >> 1) & 1;
        const char* starts[] = {"0", "0", "C00000", "8000"}; // offset 0
        view.startText = starts[round % 4];
        view.rangeMode = RANGE_BYTE_COUNT; // decimal in every notation
        view.endText = "99999999";
        view.Install();
        DisassemblyThread(&g_runBindings);
        g_runBindings = RunBindings();

        DecoderTables tables;
        tables.Load();
        FlagTracker flags;
        flags.Reset(view.accIs8Bit, view.indexIs8Bit);
        uint64_t offset = 0;
        size_t i = 0;
        char line[LISTING_LINE_BUFFER];
        DecodedInstruction insn;
        while (Decode(tables, RomBytes::Of(g_romImage), offset, flags.M(), flags.X(), &insn)) {
            ASSERT_LT(i, view.lines.size());
            int length = WriteListingLine(tables, insn, g_offsetMode.load(), line);
            ASSERT_EQ(view.lines[i], std::string(line, size_t(length))) << "line " << i;
            ASSERT_EQ(view.lineOffsets[i++], uint32_t(offset));
            if (flags.Apply(insn.bytes[0], insn.bytes[1])) {
                ASSERT_LT(i, view.lines.size());
                ASSERT_EQ(view.lines[i++], "");
                flags.SetFlags(view.accIs8Bit, view.indexIs8Bit);
            }
            offset += uint64_t(insn.available);
        }
        EXPECT_EQ(i, view.lines.size());
    }
}

// A listing that keeps codes (the window's) reads back exactly the lines
// and offsets of one that keeps text, with the notation changing during the
// run and the image's end cutting the last instruction; and its rows keep
// their text after other tables are loaded.
TEST_F(DecoderTest, ListingKeptAsCodesReadsBackAsTheTextListing) {
    std::mt19937 random(777);
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(LoadRandomRun(random, 5000 + size_t(random() % 7), round == 0));
        RecordingView views[2];
        for (int keep = 0; keep < 2; ++keep) {
            RecordingView& view = views[keep];
            view.keepCodes = keep == 1;
            view.accIs8Bit = round & 1;
            view.indexIs8Bit = (round >> 1) & 1;
            view.rangeMode = RANGE_BYTE_COUNT;
            view.endText = "99999999";
            // Every notation, and none (a value above 3), in turn.
            view.onAddString = [](size_t index) {
                if (index % 37 == 36)
                    g_offsetMode = uint8_t((g_offsetMode + 1) % 6);
            };
            view.Install();
            DisassemblyThread(&g_runBindings);
            g_runBindings = RunBindings();
        }
        ASSERT_GT(views[0].lines.size(), 1000u);
        ASSERT_EQ(views[1].lines, views[0].lines);
        ASSERT_EQ(views[1].lineOffsets, views[0].lineOffsets);

        // Other tables now: the kept rows are written as they were.
        ASSERT_TRUE(RandomTables(random).Load(dir.Path()));
        ASSERT_NE(views[1].renderer, nullptr);
        char text[LineRenderer::TEXT_ROOM];
        for (size_t i = 0; i < views[1].codes.size(); ++i) {
            const std::optional<LineCode>& code = views[1].codes[i];
            const std::string line =
                code ? std::string(text, size_t(views[1].renderer->Render(*code, text))) : "";
            ASSERT_EQ(line, views[0].lines[i]) << "round " << round << " line " << i;
        }
    }
}

TEST_F(DecoderTest, NeverReadsPastTheImage) {
    ASSERT_TRUE(LoadShippedTables());
    // LDA long: 4 bytes, of which the image holds 2 at its end.
    ASSERT_TRUE(LoadRom(dir.Path(), {0xEA, 0xAF, 0x34}));
    DecoderTables tables;
    tables.Load();
    DecodedInstruction insn;
    ASSERT_TRUE(Decode(tables, RomBytes::Of(g_romImage), 1, 1, 1, &insn));
    EXPECT_EQ(insn.length, 4);
    EXPECT_EQ(insn.read, 4);
    EXPECT_EQ(insn.available, 2);
    EXPECT_TRUE(insn.IsCut());
    EXPECT_EQ(insn.Missing(), 0xCu);
    EXPECT_EQ(insn.bytes[2], 0);
    EXPECT_EQ(insn.bytes[3], 0);
    EXPECT_FALSE(Decode(tables, RomBytes::Of(g_romImage), 3, 1, 1, &insn));
    EXPECT_FALSE(Decode(tables, RomBytes::Of(g_romImage), uint64_t(1) << 40, 1, 1, &insn));
    EXPECT_EQ(RomBytes::Of(g_romImage).End(), 3u);
    g_romImage.SetBase(2);
    EXPECT_EQ(RomBytes::Of(g_romImage).End(), 1u);
    ASSERT_TRUE(Decode(tables, RomBytes::Of(g_romImage), 0, 1, 1, &insn));
    EXPECT_EQ(insn.bytes[0], 0x34);
    EXPECT_FALSE(Decode(tables, RomBytes::Of(g_romImage), 1, 1, 1, &insn));
    g_romImage.SetBase(5); // a base past the end: no bytes at all
    EXPECT_EQ(RomBytes::Of(g_romImage).End(), 0u);
    EXPECT_FALSE(Decode(tables, RomBytes::Of(g_romImage), 0, 1, 1, &insn));
}

TEST(FlagTracker, StackOf256WithWrappingIndex) {
    FlagTracker flags;
    flags.Reset(1, 0);
    EXPECT_FALSE(flags.Apply(0x28, 0)); // PLP with nothing pushed: the start flags
    EXPECT_EQ(flags.StackIndex(), 255);
    EXPECT_EQ(flags.M(), 1);
    EXPECT_EQ(flags.X(), 0);
    flags.Apply(0xC2, 0x20);
    for (int i = 0; i < 256; ++i)
        flags.Apply(0x08, 0);
    EXPECT_EQ(flags.StackIndex(), 255);
    flags.Apply(0xE2, 0x30);
    flags.Apply(0x28, 0);
    EXPECT_EQ(flags.M(), 0);
    EXPECT_EQ(flags.X(), 0);
    for (int opcode = 0; opcode < 256; ++opcode) {
        bool ends = opcode == 0x4C || opcode == 0x5C || opcode == 0x60 || opcode == 0x6B ||
                    opcode == 0x6C || opcode == 0x7C;
        EXPECT_EQ(FlagTracker::EndsStraightLine(uint8_t(opcode)), ends) << opcode;
    }
}

} // namespace
