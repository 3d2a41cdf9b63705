// zova-dis as a user runs it: options, defaults, both formats, messages and
// exit statuses, progress only on a terminal.
#include "ProgramRun.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using test_files::ReadText;
using test_programs::Result;
using test_programs::RunProgram;

Result Dis(const std::vector<std::string>& args) {
    return RunProgram(ZOVA_DIS, args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A listing of a ROM with `args` after its path: how many lines it has and
// how the first of them starts.
struct Listed {
    std::vector<std::string> args;
    size_t lines;
    std::string first;
};

// zova-dis lists `rom` as each case says, and exits with 0.
void ExpectListings(const std::string& rom, const std::vector<Listed>& cases) {
    for (const Listed& c : cases) {
        std::vector<std::string> args = {rom};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : c.args)
            shown += " " + a;
        Result r = Dis(args);
        EXPECT_EQ(r.status, 0) << shown << " " << r.err;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.lines) << shown;
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].substr(0, 11), c.first) << shown;
        }
    }
}

class ZovaDisTest : public ::testing::Test {
protected:
    // A ROM file in the scratch directory.
    std::string Rom(const ByteVector& bytes, const char* name = "rom.sfc") {
        std::string path = dir.File(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // A copy of zova-dis in a directory of its own, with the given tables
    // beside it (none when `tables` is null).
    std::string ProgramWith(const TableSet* tables) {
        std::string home = dir.File("program");
        std::filesystem::create_directories(home);
        std::string copy = home + "/zova-dis";
        std::filesystem::copy_file(ZOVA_DIS, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        if (tables) {
            EXPECT_TRUE(tables->WriteTo(home));
        }
        return copy;
    }
    ScratchDir dir;
};

TEST_F(ZovaDisTest, HelpExplainsEveryOption) {
    Result r = Dis({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--notation", "--start", "--end", "--bytes", "--opcodes", "--m8", "--x8", "--format",
          "--quiet", "--help", "--trace", "--entry", "--cdl", "--labels", "--write-sym",
          "--write-cdl", "--ld65-config", "--info"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
}

TEST_F(ZovaDisTest, BadCommandLinesExitWithTwo) {
    std::string rom = Rom({0xEA});
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--m8"},
        {rom, "--frobnicate"},
        {rom, "--notation", "octal"},
        {rom, "--format", "pdf"},
        {rom, "--start"},
        {rom, "--end", "10", "--bytes", "4"},
        {rom, "--bytes", "12x"},
        {rom, "--notation", "hex", "--start", "G1"},
        {rom, "--start", "1F"}, // not decimal
        {rom, "--m8=1"},
        {rom, rom},
        // Beyond what the notation can mean: no wrapping around.
        {rom, "--format", "ca65", "--start=-4294967295"},
        {rom, "--format", "ca65", "--start=-2147483649"},
        {rom, "--start", "4294967296"},
        {rom, "--notation", "hirom", "--start", "1000000"},
        {rom, "--notation", "lorom", "--end", "1C08000"},
    };
    for (const auto& args : cases) {
        Result r = Dis(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("zova-dis: "), std::string::npos);
    }
    EXPECT_NE(Dis({}).err.find("no ROM file given"), std::string::npos);
    EXPECT_NE(Dis({rom, "--frobnicate"}).err.find("unknown option '--frobnicate'"),
              std::string::npos);
}

TEST_F(ZovaDisTest, UnreadableRomAndMissingTablesExitWithOne) {
    Result missing = Dis({dir.File("absent.sfc")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read ROM"), std::string::npos);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
    Result directory = Dis({dir.Path()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;

    std::string bare = ProgramWith(nullptr);
    Result noTables = RunProgram(bare, {Rom({0xEA})});
    EXPECT_EQ(noTables.status, 1);
    EXPECT_NE(noTables.err.find("Can't find ASM format files"), std::string::npos);
    EXPECT_EQ(noTables.out, "");
}

TEST_F(ZovaDisTest, RefusedRangeIsSaidAsSuch) {
    std::string rom = Rom(ByteVector(16, 0xEA));
    Result below = Dis({rom, "--start", "8", "--end", "4"});
    EXPECT_EQ(below.status, 1);
    EXPECT_EQ(below.out, "");
    EXPECT_NE(below.err.find("range refused"), std::string::npos);
    Result above = Dis({rom, "--notation", "hex", "--end", "80000000"});
    EXPECT_EQ(above.status, 1);
    EXPECT_NE(above.err.find("range refused"), std::string::npos);
}

// With no range the whole image is listed, header skipped; each line is the
// export text, as "&New" writes it, and nothing goes to standard error.
TEST_F(ZovaDisTest, DefaultsListTheWholeImageAsText) {
    ByteVector rom(0x8000 + 0x200, 0xEA);
    rom[0x200] = 0xA9; // LDA #imm, 16-bit by default
    rom[0x201] = 0x34;
    rom[0x202] = 0x12;
    rom[0x203] = 0x60;  // RTS
    rom[0x81FF] = 0xAD; // LDA abs, cut by the image's end
    Result r = Dis({Rom(rom)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u + 1u + (0x7FFF - 4) + 1u);
    EXPECT_EQ(lines[0], "00/0000: A9 34 12   \tLDA #$1234");
    EXPECT_EQ(lines[1], "00/0003: 60         \tRTS"); // no blank behind an implied mnemonic
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "00/0004: EA         \tNOP");
    EXPECT_EQ(lines.back(), "03/2767: AD         \t.byte $AD"); // the bytes the image holds
}

// An instruction cut by the image's end: its bytes as data in the text,
// the line as the run writes it in the listing.
TEST_F(ZovaDisTest, InstructionCutByTheEnd) {
    std::string rom = Rom({0xEA, 0xFD, 0xFF}); // SBC $FFxx,X without its last byte
    Result text = Dis({rom});
    EXPECT_EQ(text.out, "00/0000: EA         \tNOP\n00/0001: FD FF      \t.byte $FD,$FF\n");
    Result listing = Dis({rom, "--format", "listing"});
    EXPECT_NE(listing.out.find("00/0001: FD FF      \tSBC $  FF,X"), std::string::npos)
        << listing.out;
}

TEST_F(ZovaDisTest, ListingFormatKeepsTheWholeLine) {
    Result r = Dis({Rom({0xA9, 0x05}), "--m8", "--x8", "--format", "listing"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "00/0000: A9 05      \tLDA #$05" + std::string(11, '\xA0') + "\tM:1 X:1\n");
}

// Start and end in each notation; counts in decimal whatever the notation.
TEST_F(ZovaDisTest, RangesInTheNotations) {
    std::string rom = Rom(ByteVector(0x10000, 0xEA));
    const std::vector<Listed> cases = {
        {{"--start", "100", "--end", "102"}, 3, "00/0100: EA"},
        {{"--notation", "hex", "--start", "100", "--end", "102"}, 3, "00/0100: EA"},
        {{"--notation", "hex", "--start", "0x100", "--bytes", "10"}, 10, "00/0100: EA"},
        {{"--notation", "hirom", "--start", "C08000", "--opcodes", "12"}, 12, "C0/8000: EA"},
        {{"--notation", "lorom", "--start", "018000", "--end", "018001"}, 2, "01/8000: EA"},
        {{"--notation", "lorom", "--start", "018000"}, 0x8000, "01/8000: EA"},
    };
    ExpectListings(rom, cases);
}

// Tables of the test's own, beside a copy of the program: a template that
// yields no filler gives an empty export text, one with fillers is cut.
TEST_F(ZovaDisTest, OwnTablesBesideTheProgram) {
    TableSet tables;
    tables.SetOpcode(0x01, "ONE", 5, 1);
    tables.SetTemplate(5, {'<', 1, '>'});
    tables.SetOpcode(0x02, "TWO", 6, 0);
    tables.frmt.resize(size_t(TEMPLATE_SIZE) * 30, 0xA0);
    for (int i = 0; i < 16; ++i)
        tables.frmt[6 * TEMPLATE_SIZE + size_t(i)] = 'Q';
    std::string program = ProgramWith(&tables);
    std::string rom = Rom({0x01, 0x7F, 0x02});
    Result text = RunProgram(program, {rom});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "00/0000: 01 7F      \tONE <7F>\n\n");
    Result listing = RunProgram(program, {rom, "--format", "listing"});
    EXPECT_EQ(Lines(listing.out)[1], "00/0002: 02         \tTWO QQQQQQQQQQQQQQQQ\tM:0 X:0");
}

TEST_F(ZovaDisTest, FailedOutputExitsWithOne) {
    Result r = RunProgram(ZOVA_DIS, {Rom(ByteVector(100000, 0xEA))}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the listing"), std::string::npos);
}

// On a terminal standard error shows progress and the elapsed time, unless
// --quiet; standard output holds the lines alone.
TEST_F(ZovaDisTest, ProgressOnlyOnATerminal) {
    if (!std::filesystem::exists("/usr/bin/script"))
        GTEST_SKIP() << "no script(1) to make a terminal";
    if (RunProgram("/usr/bin/script", {"-qec", "true", "/dev/null"}).status != 0)
        GTEST_SKIP() << "script(1) cannot make a terminal here (no /dev/pts?)";
    std::string rom = Rom(ByteVector(5000, 0xEA));
    std::string listing = dir.File("listing.txt");
    auto onTerminal = [&](const std::string& extra) {
        std::string command =
            std::string("'") + ZOVA_DIS + "' '" + rom + "' " + extra + " > '" + listing + "'";
        return RunProgram("/usr/bin/script", {"-qec", command, "/dev/null"});
    };
    Result shown = onTerminal("");
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("100%"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(" ms"), std::string::npos);
    EXPECT_EQ(Lines(ReadText(listing)).size(), 5000u);
    EXPECT_EQ(ReadText(listing).find('%'), std::string::npos);

    Result quiet = onTerminal("--quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out.find('%'), std::string::npos) << quiet.out;
}

TEST_F(ZovaDisTest, AssembledProgramWithTheShippedTables) {
    Result r = Dis(
        {ZOVA_FIXTURES "/cc65/program.bin", "--notation", "hex", "--m8", "--x8", "--end", "57"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 42u);
    EXPECT_EQ(lines[26], "00/0033: 54 7F 7E   \tMVN $7E,$7F");
    EXPECT_EQ(lines[32], "00/0047: 4C 4A 80   \tJMP $804A");
    EXPECT_EQ(lines[33], "");
    EXPECT_EQ(lines[36], "00/004E: A2 EF CD   \tLDX #$CDEF");
}

// No --start: the ROM's first byte in every notation, listed in full; a
// start at or beyond the end is a refused range (exit 1), said even with
// --quiet.
TEST_F(ZovaDisTest, DefaultStartIsTheFirstByteInEveryNotation) {
    std::string rom = Rom(ByteVector(0x10000, 0xEA));
    const std::pair<const char*, const char*> cases[] = {
        {"decimal", "00/0000: EA"}, {"hex", "00/0000: EA"},  {"hirom", "C0/0000: EA"},
        {"lorom", "00/8000: EA"},   {"auto", "00/8000: EA"},
    };
    for (const auto& [notation, first] : cases) {
        for (const char* format : {"text", "ca65"}) {
            Result r = Dis({rom, "--notation", notation, "--quiet", "--format", format});
            EXPECT_EQ(r.status, 0) << notation << " " << format << r.err;
            if (std::string(format) == "text") {
                std::vector<std::string> lines = Lines(r.out);
                ASSERT_EQ(lines.size(), 0x10000u) << notation;
                EXPECT_EQ(lines[0].substr(0, 11), first) << notation;
            } else {
                EXPECT_NE(r.out.find("NOP"), std::string::npos) << notation;
            }
        }
    }
    for (const char* format : {"text", "ca65"}) {
        Result beyond = Dis({rom, "--start", "65536", "--quiet", "--format", format});
        EXPECT_EQ(beyond.status, 1) << format;
        EXPECT_NE(beyond.err.find("range refused"), std::string::npos) << beyond.err;
    }
}

// Every mirror of a ROM byte names it; addresses that are not ROM are
// refused with their reason.
TEST_F(ZovaDisTest, MirrorAddressesInStartAndEnd) {
    std::string rom = Rom(ByteVector(0x20000, 0xEA));
    const std::vector<Listed> cases = {
        {{"--notation", "lorom", "--start", "808000", "--end", "808002"}, 3, "00/8000: EA"},
        {{"--notation", "lorom", "--start", "818000", "--end", "01800F"}, 16, "01/8000: EA"},
        {{"--notation", "hirom", "--start", "00FFFD", "--end", "C0FFFF"}, 3, "C0/FFFD: EA"},
        {{"--notation", "hirom", "--start", "40FFFD", "--end", "81FFFF"}, 0x10003, "C0/FFFD: EA"},
        {{"--notation", "hirom", "--start", "C10000", "--opcodes", "2"}, 2, "C1/0000: EA"},
    };
    ASSERT_NO_FATAL_FAILURE(ExpectListings(rom, cases));
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--notation", "lorom", "--start", "7E8000"}, "work RAM"},
        {{"--notation", "lorom", "--start", "001234"}, "low half"},
        {{"--notation", "hirom", "--start", "007FFF"}, "not a ROM address under the HiROM map"},
        {{"--notation", "hirom", "--start", "C00000", "--end", "7F0000"}, "--end 7F0000"},
    };
    for (const auto& [extra, why] : refused) {
        std::vector<std::string> args = {rom, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r = Dis(args);
        EXPECT_EQ(r.status, 1) << extra[3];
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The notations of the further maps over an 8 MiB image: each line's
// offset is the map's bus address (--/---- where the map shows none), every
// mirror names its byte, branch targets are the bus address's low digits,
// and auto takes the map of the header.
TEST_F(ZovaDisTest, FurtherMapNotations) {
    ByteVector bytes(0x800000, 0xEA);
    bytes[0x200000] = 0x80; // BRA to 0x200002
    bytes[0x200001] = 0x00;
    const std::string rom = Rom(bytes);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines; // their starts
    };
    const Case cases[] = {
        {{"exhirom", "--start", "008000", "--opcodes", "1"}, {"40/8000: EA"}},
        {{"exhirom", "--start", "80FFFF", "--opcodes", "2"}, {"C0/FFFF: EA", "C1/0000: EA"}},
        {{"exhirom", "--start", "3E8000", "--opcodes", "1"}, {"3E/8000: EA"}},
        {{"exhirom", "--start", "7DFFFF", "--opcodes", "2"}, {"7D/FFFF: EA", "--/----: EA"}},
        {{"exlorom", "--start", "008000", "--end", "008001"}, {"00/8000: EA", "00/8001: EA"}},
        {{"exlorom", "--start", "FFFFFF", "--opcodes", "2"}, {"FF/FFFF: EA", "00/8000: EA"}},
        {{"exlorom", "--start", "7DFFFF", "--opcodes", "2"}, {"7D/FFFF: EA", "--/----: EA"}},
        {{"sa1", "--start", "E00000", "--opcodes", "1"}, {"80/8000: 80 00      \tBRA 8002"}},
        {{"sa1", "--start", "D08000", "--opcodes", "1"}, {"21/8000: EA"}},
        {{"sa1", "--start", "1FFFFF", "--opcodes", "2"}, {"1F/FFFF: EA", "20/8000: EA"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {rom, "--quiet", "--notation"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Dis(args);
        ASSERT_EQ(r.status, 0) << c.args[0] << " " << c.args[2] << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.lines.size()) << r.out;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]) << c.args[2];
    }
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"exhirom", "--start", "7E0000"}, "work RAM"},
        {{"exhirom", "--start", "3F7FFF"}, "is not a ROM address under the ExHiROM map"},
        {{"exlorom", "--start", "807FFF"}, "the low half of that bank"},
        {{"sa1", "--start", "400000"}, "is not a ROM address under the SA-1 map"},
        {{"sa1", "--start", "003000"}, "the low half of that bank"},
    };
    for (const auto& [extra, why] : refused) {
        std::vector<std::string> args = {rom, "--quiet", "--notation"};
        args.insert(args.end(), extra.begin(), extra.end());
        Result r = Dis(args);
        EXPECT_EQ(r.status, 1) << extra[2];
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
    // auto: the header at the ExHiROM place names the map.
    uint8_t* h = bytes.data() + 0x40FFC0;
    std::memcpy(h, "AUTO EXHIROM         ", 21);
    h[0x15] = 0x35;
    h[0x1C] = 0xFF, h[0x1D] = 0xFF, h[0x1E] = 0, h[0x1F] = 0;
    h[0x3C] = 0x00, h[0x3D] = 0x80;
    const std::string header = Rom(bytes, "exhirom.sfc");
    Result r = Dis({header, "--notation", "auto", "--opcodes", "1"});
    EXPECT_EQ(r.out.substr(0, 11), "C0/0000: EA") << r.err;
    Result info = Dis({header, "--info"});
    EXPECT_NE(info.out.find("\nmap: ExHiROM\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nheader-at: 40FFC0 (file offset 40FFC0)\n"), std::string::npos);
}

TEST_F(ZovaDisTest, HelpSaysWhereEmptyLinesGo) {
    Result r = Dis({"--help"});
    EXPECT_NE(r.out.find("JMP a, JMP (a), JMP (a,X), JML al, RTS and RTL"), std::string::npos);
    EXPECT_NE(r.out.find("(RTI, JML [a], BRA and\nBRL do not)"), std::string::npos) << r.out;
}

// Output that cannot be written fails with the reason, whatever is written.
TEST_F(ZovaDisTest, FullDeviceFailsEveryOutput) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    std::string rom = Rom(ByteVector(0x8000, 0xEA));
    for (const std::string& command :
         {std::string("--help"), std::string("--ld65-config"), "--info '" + rom + "'",
          "'" + rom + "'", "'" + rom + "' --format ca65"}) {
        std::string shell = std::string("'") + ZOVA_DIS + "' " + command + " > /dev/full";
        Result r = RunProgram("/bin/sh", {"-c", shell});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << command << r.err;
    }
}

TEST_F(ZovaDisTest, ControlCharactersInFileNamesAreEscaped) {
    Result r = Dis({dir.File("evil\x1b[31m\n.sfc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("evil\\x1B[31m\\x0A.sfc"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// --info reads the ROM read-only and whole, and tells the vectors, the
// decoded map byte and where the header stands.
TEST_F(ZovaDisTest, InfoOfReadOnlyProcAndHugeFiles) {
    ByteVector rom(0x200 + 0x10000, 0);
    uint8_t* h = rom.data() + 0x200 + 0xFFC0;
    std::memcpy(h, "INFO TEST            ", 21);
    h[0x15] = 0x35;                 // ExHiROM, FastROM
    h[0x3C] = 0x00, h[0x3D] = 0x80; // reset
    h[0x2A] = 0x10, h[0x2B] = 0x81; // native NMI
    h[0x1C] = 0xFF, h[0x1D] = 0xFF; // complement of checksum 0
    std::string path = Rom(rom, "info.sfc");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Result r = Dis({"--info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"\nmap: HiROM\n", "\nheader-at: 00FFC0 (file offset 0101C0)\n", "\nmapping: ExHiROM\n",
          "\nspeed: FastROM\n", "\nvector-native-nmi: 8110\n", "\nvector-emulation-reset: 8000\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;

    // A file that reports the size 0 is read to its end.
    Result proc = Dis({"--info", "/proc/self/status"});
    EXPECT_EQ(proc.status, 1);
    EXPECT_NE(proc.err.find("too small to hold a header"), std::string::npos) << proc.err;
    EXPECT_EQ(proc.err.find(": 0 bytes"), std::string::npos) << proc.err;
    Result procListing = Dis({"/proc/self/status"});
    EXPECT_EQ(procListing.status, 0) << procListing.err;
    EXPECT_GT(procListing.out.size(), 100u) << "listed as if it were empty";

    // 4 GiB, sparse: refused with the limit, listing and --info alike.
    std::string huge = dir.File("huge.sfc");
    {
        int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(4294967296LL)), 0);
        ::close(fd);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--info", huge}, std::vector<std::string>{huge}}) {
        Result big = Dis(args);
        EXPECT_EQ(big.status, 1);
        EXPECT_NE(big.err.find("too large"), std::string::npos) << big.err;
        EXPECT_NE(big.err.find("up to 4294967295 bytes"), std::string::npos) << big.err;
    }
    std::remove(huge.c_str());
}

} // namespace
