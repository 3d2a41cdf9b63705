// The further memory maps on their ca65-built fixtures (an 8 MiB ExHiROM
// whose code calls across the 4 MiB line, a 6 MiB ExLoROM, a 4 MiB SA-1
// whose main CPU starts the SA-1 through its registers): the header names
// the map, the trace from its vectors finds every instruction the debug
// information names, and zova-dis's ca65 source rebuilds each image byte
// for byte, with labels and symbol rows for the bytes beyond 4 MiB.
#include "Cc65.h"
#include "MemoryMap.h"
#include "ProgramRun.h"
#include "RomHeader.h"
#include "TableSet.h"
#include "Trace.h"
#include "TraceInvariants.h"
#include "TraceScore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using test_programs::Result;
using test_programs::RunProgram;

struct MapFixture {
    TraceFixture fixture;
    uint32_t size;
    const char* chip;
    // Routines the SA-1 CPU runs (its vectors come from the main CPU's
    // stores to the board's registers), and one the main CPU runs.
    std::vector<const char*> sa1;
    const char* main;
};

const MapFixture FIXTURES[] = {
    {{"exhirom", "exhirom.sfc", ROM_MAP_EXHIROM, 0}, 0x800000, "none", {}, "Reset"},
    {{"exlorom", "exlorom.sfc", ROM_MAP_EXLOROM, 0}, 0x600000, "none", {}, "Reset"},
    {{"sa1", "sa1.sfc", ROM_MAP_SA1, 0},
     0x400000,
     "SA-1",
     {"Sa1Reset", "Sa1Loop", "Sa1Nmi", "Sa1Irq", "Compute"},
     "Present"},
};

std::string FixturePath(const MapFixture& f) {
    return std::string(ZOVA_MAP_FIXTURE_DIR) + "/" + f.fixture.file;
}

TEST(MapFixtures, HeaderNamesTheMapAndTheTraceFindsEveryInstruction) {
    ASSERT_TRUE(LoadShippedTables());
    DecoderTables tables;
    tables.Load();
    for (const MapFixture& m : FIXTURES) {
        SCOPED_TRACE(m.fixture.name);
        LoadedFixture f;
        ASSERT_TRUE(LoadTraceFixture(ZOVA_MAP_FIXTURE_DIR, m.fixture, &f)) << f.error;
        ASSERT_EQ(f.image.size(), m.size);
        RomHeaderInfo info;
        ASSERT_TRUE(ReadRomHeader(f.file.data(), uint32_t(f.file.size()), 0, &info));
        EXPECT_EQ(info.map, m.fixture.map);
        EXPECT_TRUE(info.headerValid);
        EXPECT_EQ(info.headerAt, MemoryMapOf(m.fixture.map).HeaderAt());
        EXPECT_STREQ(RomChipName(info), m.chip);
        EXPECT_TRUE(RomHeaderNotes(info).empty());

        TraceOptions options;
        options.map = info.map;
        const TraceResult trace = Trace(tables, f.Rom(), options);
        EXPECT_EQ(TraceInvariantFault(tables, f.Rom(), trace), "");
        const TraceScore score = ScoreTrace(f.info, trace, f.image);
        std::printf("%s: %s\n", m.fixture.name, score.Text().c_str());
        EXPECT_EQ(score.Coverage(), 1.0);
        EXPECT_EQ(score.Precision(), 1.0);
        EXPECT_GE(score.WidthAccuracy(), 0.999);
        EXPECT_TRUE(trace.problems.empty()) << trace.problems.front().text;
        // Which CPU runs what: the SA-1's code (and only it) is marked.
        auto runsOnSa1 = [&](const char* name) {
            for (const ca65dbg::Symbol& sym : f.info.Symbols())
                if (sym.name == name) {
                    uint32_t offset;
                    EXPECT_TRUE(BusToRomOffset(info.map, sym.value, m.size, &offset)) << name;
                    return trace.Sa1(offset);
                }
            ADD_FAILURE() << "no symbol " << name;
            return false;
        };
        for (const char* name : m.sa1)
            EXPECT_TRUE(runsOnSa1(name)) << name;
        EXPECT_FALSE(runsOnSa1(m.main));
    }
}

class MapRebuild : public ::testing::Test {
protected:
    Result Dis(std::vector<std::string> args) { return RunProgram(ZOVA_DIS, args); }
    // The image ca65 and ld65 build from zova-dis's source for `args` and
    // its ld65 configuration (the same arguments and --ld65-config).
    void Rebuild(const std::vector<std::string>& args, ByteVector* image, std::string* error) {
        std::vector<std::string> configArgs = args;
        configArgs.push_back("--ld65-config");
        Result source = Dis(args), config = Dis(configArgs);
        ASSERT_EQ(source.status, 0) << source.err;
        ASSERT_EQ(config.status, 0) << config.err;
        *image = test_cc65::Assemble(dir, source.out, config.out, error);
    }
    ScratchDir dir;
};

// Each image is rebuilt whole, and in the parts where the 4 MiB line or a
// hole of the map cuts a bank (a part's source names the labels outside it
// by their addresses); the labels and symbol rows are those of the whole
// image.
TEST_F(MapRebuild, Ca65SourceRebuildsEveryMapWholeAndByBanksWithLabelsBeyondFourMiB) {
    if (!test_cc65::HaveCc65())
        GTEST_SKIP() << "ca65 and ld65 are not installed (scripts/deps.sh installs cc65)";
    struct Part {
        const char* start;
        const char* end;
    };
    struct Expected {
        std::vector<Part> parts;
        std::vector<std::string> text;    // in the whole image's traced text
        std::vector<std::string> symbols; // in the whole image's symbol file
    };
    const Expected expected[] = {
        {{{"0", "FFFF"}, {"400000", "40FFFF"}, {"7E0000", "7FFFFF"}},
         {"RESET:\n40/8000: 78", "JSL sub_C00000", "\nsub_3E8000:\n3E/8000: A2", "JSL sub_400000",
          "\nsub_3F8000:\n3F/8000: AD", "\n--/----: "},
         {"\n40:8000 RESET\n", "\n40:0000 sub_400000\n", "\n3e:8000 sub_3E8000\n",
          "\n3f:8000 sub_3F8000\n", "\nc0:0000 sub_C00000\n"}},
        {{{"0", "7FFF"}, {"400000", "40FFFF"}},
         {"RESET:\n00/8000: 78", "JSL sub_808000", "\nsub_018000:\n01/8000: A2"},
         {"\n00:8000 RESET\n", "\n01:8000 sub_018000\n", "\n80:8000 sub_808000\n"}},
        {{{"0", "7FFF"}, {"100000", "107FFF"}, {"200000", "207FFF"}, {"300000", "307FFF"}},
         {"RESET:\n00/8000: 78", "JSL sub_808000", "\nsub_A08000:\nA0/8000: AF"},
         {"\n00:8000 RESET\n", "\n80:8000 sub_808000\n", "\na0:8000 sub_A08000\n"}},
    };
    for (size_t i = 0; i < std::size(FIXTURES); ++i) {
        const MapFixture& m = FIXTURES[i];
        SCOPED_TRACE(m.fixture.name);
        const std::string rom = FixturePath(m);
        const ByteVector file = test_files::ReadFile(rom);
        ASSERT_EQ(file.size(), m.size);
        {
            ByteVector image;
            std::string error;
            ASSERT_NO_FATAL_FAILURE(
                Rebuild({rom, "--quiet", "--trace", "--format", "ca65"}, &image, &error));
            EXPECT_TRUE(image == file) << error;
        }
        for (const Part& part : expected[i].parts) {
            SCOPED_TRACE(part.start);
            ByteVector image;
            std::string error;
            ASSERT_NO_FATAL_FAILURE(
                Rebuild({rom, "--quiet", "--trace", "--format", "ca65", "--notation", "hex",
                         "--start", part.start, "--end", part.end},
                        &image, &error));
            const size_t start = std::stoul(part.start, nullptr, 16);
            const size_t end = std::stoul(part.end, nullptr, 16) + 1;
            EXPECT_TRUE(image == ByteVector(file.begin() + long(start), file.begin() + long(end)))
                << error;
        }

        const std::string sym = dir.File(std::string(m.fixture.name) + ".sym");
        Result text = Dis({rom, "--quiet", "--trace", "--write-sym", sym});
        ASSERT_EQ(text.status, 0) << text.err;
        for (const std::string& line : expected[i].text)
            EXPECT_NE(text.out.find(line), std::string::npos) << line;
        const std::string rows = test_files::ReadText(sym);
        for (const std::string& row : expected[i].symbols)
            EXPECT_NE(rows.find(row), std::string::npos) << row << rows;

        Result info = Dis({rom, "--info"});
        EXPECT_NE(info.out.find(std::string("\nmap: ") + MemoryMapOf(m.fixture.map).Name() + "\n"),
                  std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find(std::string("\nchip: ") + m.chip + "\n"), std::string::npos);
    }
}

// --trace says what the header's chip hides before it traces, and an entry
// may be any mirror of a map's byte: the SA-1's code reached through bank
// $D0 is labelled by its canonical address.
TEST_F(MapRebuild, TraceTellsTheChipAndTakesEntriesThroughEveryMirror) {
    ByteVector rom(0x20000, 0xEA);
    uint8_t* h = rom.data() + LOROM_HEADER_AT;
    std::memcpy(h, "SUPER FX GAME        ", 21);
    h[0x15] = 0x20;
    h[0x16] = 0x15; // Super FX with RAM and battery
    h[0x1C] = 0xFF, h[0x1D] = 0xFF, h[0x1E] = 0, h[0x1F] = 0;
    h[0x3C] = 0x00, h[0x3D] = 0x80;
    const std::string path = dir.File("fx.sfc");
    ASSERT_TRUE(WriteFile(path, rom));
    Result fx = Dis({path, "--trace"});
    EXPECT_EQ(fx.status, 0) << fx.err;
    EXPECT_NE(fx.err.find("Super FX code is not 65816 code"), std::string::npos) << fx.err;
    Result info = Dis({path, "--info"});
    EXPECT_NE(info.out.find("\nchip: Super FX\nnote: "), std::string::npos) << info.out;

    const std::string sa1 = FixturePath(FIXTURES[2]);
    Result entry = Dis({sa1, "--trace", "--notation", "sa1", "--entry", "D00000:m16x16", "--start",
                        "208000", "--end", "20800D"});
    EXPECT_EQ(entry.status, 0) << entry.err;
    EXPECT_NE(entry.out.find("sub_208000:\n20/8000: 29 0F 00"), std::string::npos) << entry.out;
    EXPECT_NE(entry.err.find("entry D0:0000 sub_208000 (--entry)"), std::string::npos) << entry.err;
    Result vectors = Dis({sa1, "--trace"});
    EXPECT_NE(vectors.err.find("SA1_RESET (the SA-1's vector, as the main CPU set it), m8 x8"),
              std::string::npos)
        << vectors.err;
    EXPECT_NE(vectors.out.find("SA1_RESET:\n00/8060: 78"), std::string::npos);
    Result ram = Dis({sa1, "--trace", "--notation", "sa1", "--entry", "403000"});
    EXPECT_EQ(ram.status, 1);
    EXPECT_NE(ram.err.find("is not ROM under the SA-1 map"), std::string::npos) << ram.err;
}

// In an SA-1 cartridge each routine says which CPU runs it: the main CPU's
// from the header's vectors, the SA-1's from the vectors the main CPU writes
// to the SA-1's registers, and the routines each calls.
TEST_F(MapRebuild, Sa1RoutinesSayWhichCpuRunsThem) {
    const std::string sa1 = FixturePath(FIXTURES[2]);
    for (const char* format : {"text", "ca65"}) {
        SCOPED_TRACE(format);
        Result traced = Dis({sa1, "--trace", "--quiet", "--format", format});
        ASSERT_EQ(traced.status, 0) << traced.err;
        for (const char* expected :
             {"; runs on the main CPU\nRESET:\n", "; runs on the SA-1 CPU\nSA1_RESET:\n",
              "; called from SA1_RESET; runs on the SA-1 CPU\nsub_208000:\n",
              "; called from RESET; runs on the main CPU\nsub_808000:\n"})
            EXPECT_NE(traced.out.find(expected), std::string::npos) << expected << traced.out;
    }
    // A LoROM trace names no CPU.
    Result lorom = Dis({sa1, "--trace", "--quiet", "--notation", "lorom"});
    EXPECT_EQ(lorom.out.find("runs on the"), std::string::npos);
}

} // namespace
