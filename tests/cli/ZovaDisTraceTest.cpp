// zova-dis --trace as a user runs it: the ca65 fixtures and random ROMs
// reassembled byte for byte, the text and the map, the symbol file and the
// code/data log in both directions, and bad input refused with its reason.
#include "Cc65.h"
#include "DisTraceRun.h"
#include "ProgramRun.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_cc65::HaveCc65;
using test_files::ReadFile;
using test_files::ReadText;
using test_programs::Result;
using test_programs::RunProgram;

// Counts newline characters, so a last line without one would not be counted. The map test relies
// on every row ending in a newline when it compares this count with the number of instructions.
size_t CountLines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// googletest builds a fresh fixture object for each test, so each one gets its own `dir` and
// shares no files with the others. Tests put their input there through Rom() or WriteFile() and
// then run the program with Dis().
class ZovaDisTrace : public ::testing::Test {
protected:
    // The default name gives the same path on each call within a test, so a second ROM meant to
    // stand beside the first needs its own name. EXPECT_TRUE does not stop the helper: the path is
    // returned even if the write failed.
    std::string Rom(const ByteVector& bytes, const char* name = "rom.sfc") {
        std::string path = dir.File(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // The source and configuration zova-dis writes for `args`, through ca65
    // and ld65: the binary, or empty with `error` set.
    ByteVector Reassemble(const std::vector<std::string>& args, std::string* error) {
        // Source and linker configuration come from two separate runs. Both start from the same
        // `args`, because the configuration fits the source only if both runs trace the same
        // entries and range.
        std::vector<std::string> source = args, config = args;
        source.insert(source.end(), {"--trace", "--format", "ca65", "--quiet"});
        config.insert(config.end(), {"--trace", "--format", "ca65", "--quiet", "--ld65-config"});
        Result s = Dis(source), c = Dis(config);
        // If either run fails, the messages of both are joined and nothing is assembled. The empty
        // result then differs from the bytes the caller expects, and `error` is what the failed
        // check prints.
        if (s.status != 0 || c.status != 0) {
            *error = s.err + c.err;
            return {};
        }
        return test_cc65::Assemble(dir, s.out, c.out, error);
    }
    ScratchDir dir;
};

// The fixtures (LoROM, HiROM, FastROM behind a copier header, code found
// through RAM, a header left zeroed, a game of 256 KiB, a CPU test program) and random
// ROMs traced from --entry points: whole files and ranges come back exactly.
TEST_F(ZovaDisTrace, Ca65SourceReassemblesByteForByte) {
    // Without the assembler and linker the test counts as skipped and not as failed, and nothing
    // below runs.
    if (!HaveCc65())
        GTEST_SKIP() << "ca65 and ld65 are not installed (scripts/deps.sh installs cc65)";
    for (const char* name : {"lorom.sfc", "hirom.sfc", "fastrom.smc", "objects.sfc", "homebrew.sfc",
                             "game.sfc", "cputest.sfc"}) {
        SCOPED_TRACE(name);
        const ByteVector file = ReadFile(Fixture(name));
        // Needed for the comparison below: a failed Reassemble() gives an empty vector, which
        // would equal an empty fixture and let the test pass.
        ASSERT_FALSE(file.empty());
        std::string error;
        EXPECT_TRUE(Reassemble({Fixture(name)}, &error) == file) << error;
    }
    const ByteVector lorom = ReadFile(Fixture("lorom.sfc"));
    std::string error;
    // --end names the last byte included. In LoROM 00:8123 is offset 0x0123 and 01:8010 is offset
    // 0x8010, so the expected range stops one past it, at 0x8011.
    ByteVector part =
        Reassemble({Fixture("lorom.sfc"), "--start", "8123", "--end", "18010"}, &error);
    EXPECT_TRUE(part == ByteVector(lorom.begin() + 0x0123, lorom.begin() + 0x8011)) << error;

    // The fixed seed gives a build the same ROMs and entries on each run, so a failure can be
    // repeated. Bytes and entries draw from the one generator: changing a size or the number of
    // entries changes all that is drawn later.
    std::mt19937 rng(12);
    // The second size is 0x10200, 64 KiB and 512 bytes more, the length of a ROM behind a copier
    // header. The comparison takes in those 512 bytes too.
    for (uint32_t size : {0x10000u, 0x8200u + 0x8000u}) {
        ByteVector bytes(size);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        std::string rom = Rom(bytes);
        // The same bytes are traced under both maps, each time from eight newly drawn entries.
        for (const char* notation : {"lorom", "hirom"}) {
            std::vector<std::string> args = {rom, "--notation", notation};
            for (int i = 0; i < 8; ++i) {
                char entry[16];
                // The mask keeps the address within 8000 to FFFF: a draw ending in 0x1234 gives
                // 009234 or C09234. That is offset 0x1234 in LoROM and 0x9234 in HiROM, and both
                // ranges lie inside the smaller ROM. The longest text, such as "C0FFFF:m16x16",
                // has 13 characters and fits the buffer.
                std::snprintf(entry, sizeof entry, "%s%04X:m%sx%s",
                              notation[0] == 'l' ? "00" : "C0", unsigned(0x8000 + (rng() & 0x7FFF)),
                              rng() & 1 ? "8" : "16", rng() & 1 ? "8" : "16");
                args.insert(args.end(), {"--entry", entry});
            }
            EXPECT_TRUE(Reassemble(args, &error) == bytes) << notation << " " << error;
        }
    }
}

TEST_F(ZovaDisTrace, TextAndMapOfAFixture) {
    Result text = Dis({Fixture("lorom.sfc"), "--trace"});
    ASSERT_EQ(text.status, 0) << text.err;
    // rfind() with position 0 can match only at the very start, so this means "begins with". The
    // same form is used throughout these tests.
    EXPECT_EQ(text.out.rfind("RESET:\n00/8000: 78         \tSEI\tM:1 X:1\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("\tJSR sub_008056\t"), std::string::npos);
    EXPECT_NE(text.out.find("\n\n; called from RESET\nsub_008056:\n00/8056: "), std::string::npos);
    EXPECT_NE(text.out.find("\nNMI:\n"), std::string::npos);
    EXPECT_NE(text.out.find(": .byte $"), std::string::npos);
    // The report: entries, counts, nothing on standard output of it.
    EXPECT_NE(text.err.find("zova-dis: entry 00:8000 RESET (emulation RESET vector), m8 x8\n"),
              std::string::npos)
        << text.err;
    size_t at = text.err.find("zova-dis: traced ");
    // Must stop the test here: npos + 17 wraps round to 16, and the number would be read from an
    // unrelated place.
    ASSERT_NE(at, std::string::npos);
    // The text searched for is 17 characters long, so the number starts at `at + 17`; stoul stops
    // at the first character that is no digit.
    const unsigned long instructions = std::stoul(text.err.substr(at + 17));

    Result map = Dis({Fixture("lorom.sfc"), "--trace", "--format", "map", "--quiet"});
    ASSERT_EQ(map.status, 0);
    EXPECT_EQ(map.err, "");
    // The map has one row per traced instruction, so its length must agree with the count that the
    // earlier text run reported.
    EXPECT_EQ(CountLines(map.out), instructions);
    // The map gives file offsets, not addresses: 00:8000 is offset 000000 in LoROM. After it come
    // the instruction's length, the widths of m and x in bits, and how sure the path is.
    EXPECT_EQ(map.out.rfind("000000\t1\t8\t8\tknown\n", 0), 0u) << map.out.substr(0, 200); // RESET
    // Each step goes one past the next newline. The loop ends because the last row has one too,
    // which brings `line` to the text's size.
    for (size_t line = 0; line < map.out.size(); line = map.out.find('\n', line) + 1) {
        const std::string row = map.out.substr(line, map.out.find('\n', line) - line);
        // Six offset digits, a tab, one length digit, a tab. The size is tested first so that a
        // short row is never indexed, and a failure stops the test before row[7] is read below.
        ASSERT_EQ(row.size() >= 12 && row[6] == '\t' && row[8] == '\t', true) << row;
        // 65816 instructions are one to four bytes long.
        EXPECT_TRUE(row[7] >= '1' && row[7] <= '4') << row;
        EXPECT_TRUE(row.ends_with("\tknown") || row.ends_with("\tguess")) << row;
    }
    // A map notation of the user's: HiROM addresses for the HiROM fixture.
    Result hirom =
        Dis({Fixture("hirom.sfc"), "--trace", "--quiet", "--start", "C08000", "--end", "C08003"});
    EXPECT_EQ(hirom.out.rfind("RESET:\nC0/8000: ", 0), 0u) << hirom.out;
}

TEST_F(ZovaDisTrace, SymbolFileAndCodeDataLogBothWays) {
    const std::string rom = Fixture("hirom.sfc"), sym = dir.File("t.sym"), cdl = dir.File("t.cdl");
    // One run writes the listing, the symbols and the log, so all three describe the same trace
    // and can be compared when they are read back.
    Result first = Dis({rom, "--trace", "--quiet", "--write-sym", sym, "--write-cdl", cdl});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string symbols = ReadText(sym);
    EXPECT_EQ(symbols.rfind("; labels of a traced ROM, written by zova-dis\n[labels]\n", 0), 0u);
    EXPECT_NE(symbols.find("\nc0:8000 RESET\n"), std::string::npos) << symbols;
    const ByteVector log = ReadFile(cdl);
    const ByteVector image = ReadFile(rom);
    // The log has a head of 9 bytes, then one flag byte for each byte of the ROM; the flag of
    // offset n is at 9 + n.
    ASSERT_EQ(log.size(), 9 + image.size());
    EXPECT_EQ(std::string(log.begin(), log.begin() + 5), "CDLv2");
    EXPECT_EQ(log[9 + 0x8000] & 0x01, 0x01); // RESET is code

    // The labels read back name the same places; the log is taken.
    Result named = Dis({rom, "--trace", "--quiet", "--labels", sym, "--cdl", cdl});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, first.out);

    // Own names: a bad name is changed with a message; bad lines refused.
    WriteFile(dir.File("own.sym"), ByteVector{});
    // In HiROM 00:8000 and c0:8000 are the same byte, offset 0x8000, so both lines name one place.
    // The listing must show the first name, in its changed form.
    const std::string own = "[labels]\n00:8000 start.here\nc0:8000 other\n";
    WriteFile(dir.File("own.sym"), ByteVector(own.begin(), own.end()));
    Result renamed = Dis({rom, "--trace", "--labels", dir.File("own.sym"), "--start", "C08000"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_NE(renamed.err.find("own.sym:2: 'start.here' is not a name ca65 accepts; written as "
                               "'start_here'"),
              std::string::npos)
        << renamed.err;
    EXPECT_EQ(renamed.out.rfind("start_here:\n", 0), 0u) << renamed.out.substr(0, 100);
    const std::string bad = "[labels]\n00:8000 ok\nthis is no label\n00:8000\n";
    WriteFile(dir.File("bad.sym"), ByteVector(bad.begin(), bad.end()));
    Result refused = Dis({rom, "--trace", "--labels", dir.File("bad.sym")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("bad.sym:3: not a label line"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("bad.sym:4: the label at 00:8000 has no name"), std::string::npos);

    // A log of another ROM, and one of another size.
    ByteVector foreign = log;
    // Byte 5 is the first after the five letters "CDLv2", in the part of the head that ties the
    // log to its ROM. Letters and length stay right, so only that tie can refuse it.
    foreign[5] ^= 0xFF;
    WriteFile(dir.File("foreign.cdl"), foreign);
    Result other = Dis({rom, "--trace", "--cdl", dir.File("foreign.cdl")});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("made for another ROM"), std::string::npos) << other.err;
    // The head is kept whole and only flag bytes are cut off, so here the length is the reason.
    ByteVector shorter(log.begin(), log.end() - 0x1000);
    WriteFile(dir.File("short.cdl"), shorter);
    Result cut = Dis({rom, "--trace", "--cdl", dir.File("short.cdl")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("flag bytes; this ROM needs"), std::string::npos) << cut.err;
    Result notALog = Dis({rom, "--trace", "--cdl", sym});
    EXPECT_EQ(notALog.status, 1);
    EXPECT_NE(notALog.err.find("\"CDLv2\" header"), std::string::npos) << notALog.err;
}

TEST_F(ZovaDisTrace, TheReportListsWhatTheTraceCouldNotFollow) {
    // From --entry 8000: lda #$00 jmp ($0010), with nothing stored there.
    ByteVector bytes(0x10000, 0x00);
    // The m8 in the entry matters: with 8-bit A, A9 takes one operand byte and the jump starts at
    // 8002. With 16-bit A it would take 6C as well. The pointer's address is stored low byte
    // first: 10 00 is $0010. The jump ends at 8004, the --end given below.
    const uint8_t code[] = {0xA9, 0x00, 0x6C, 0x10, 0x00};
    std::copy(std::begin(code), std::end(code), bytes.begin());
    const std::string report = dir.File("t.tsv");
    Result r = Dis({Rom(bytes), "--trace", "--quiet", "--entry", "8000:m8x8", "--report", report,
                    "--end", "8004"});
    ASSERT_EQ(r.status, 0) << r.err;
    const ByteVector written = ReadFile(report);
    const std::string text(written.begin(), written.end());
    EXPECT_EQ(text.rfind("# kind\taddress\tjump\tpath\treason\n", 0), 0u) << text;
    EXPECT_NE(text.find("\ncannot-follow\t00:8002\tJMP (abs)\tknown\tthe jump at $00:8002 goes "
                        "through a pointer at $00:0010, which is not ROM"),
              std::string::npos)
        << text;
    // Status 2 stands for options that do not go together; status 1 is for input or files that are
    // refused.
    Result alone = Dis({Rom(bytes), "--report", report});
    EXPECT_EQ(alone.status, 2);
}

TEST_F(ZovaDisTrace, BadInputIsRefusedWithItsReason) {
    // Filled with NOPs, the ROM has no header, and its RESET vector reads $EAEA, where only
    // another NOP stands.
    const std::string noHeader = Rom(ByteVector(0x10000, 0xEA), "plain.sfc");
    Result nothing = Dis({noHeader, "--trace"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("no valid LoROM header, no map's RESET vector names the start of "
                               "a program, and no --entry or --cdl was given"),
              std::string::npos)
        << nothing.err;
    Result entered = Dis({noHeader, "--trace", "--entry", "8000:m8x8", "--end", "8003"});
    EXPECT_EQ(entered.status, 0) << entered.err;
    EXPECT_NE(entered.err.find("no valid LoROM header: its vectors are not traced"),
              std::string::npos)
        << entered.err;
    EXPECT_EQ(entered.out.rfind("sub_008000:\n00/8000: EA         \tNOP\tM:1 X:1\n", 0), 0u)
        << entered.out;
    // A zeroed header whose RESET vector names code that starts as programs
    // do (SEI): traced from the vectors of the likelier map, and said so.
    ByteVector zeroed(0x20000, 0x00);
    // Both places hold the vector $8000, low byte first. In LoROM that is offset 0, which holds a
    // zero byte; in HiROM it is offset 0x8000, where the SEI is put below. Only the HiROM map
    // therefore leads to a likely start.
    for (const uint32_t at : {0xFFFCu, 0x7FFCu}) { // the HiROM place names $8000 too
        zeroed[at] = 0x00;
        zeroed[at + 1] = 0x80;
    }
    zeroed[0x8000] = 0x78; // HiROM $8000 is offset $8000: sei stp
    // STP ends the path, so the map must have exactly two rows.
    zeroed[0x8001] = 0xDB;
    Result guessed = Dis({Rom(zeroed, "zeroed.sfc"), "--trace", "--format", "map"});
    EXPECT_EQ(guessed.status, 0) << guessed.err;
    EXPECT_NE(guessed.err.find("no valid header: traced from the vectors of the HiROM map"),
              std::string::npos)
        << guessed.err;
    EXPECT_EQ(guessed.out, "008000\t1\t8\t8\tknown\n008001\t1\t8\t8\tknown\n");

    // Each case is a set of options after the ROM's path, the exit status, and a part of the
    // message. The ROM is 64 KiB, so 02:8000 in LoROM, offset 0x10000, is the first byte past its
    // end.
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--entry", "7E1000"}, 1, "is not ROM under the LoROM map (it is RAM)"},
        {{"--entry", "001234"}, 1, "is not ROM under the LoROM map"},
        {{"--entry", "028000"}, 1, "lies beyond the ROM's end"},
        {{"--notation", "hex", "--entry", "10000"}, 1, "lies beyond the ROM image"},
        {{"--entry", "8000:m9"}, 2, "the widths after ':'"},
        {{"--entry", "8000:m8m8"}, 2, "the widths after ':'"},
        {{"--entry", ":m8"}, 2, "has no address"},
        {{"--entry", "G000"}, 2, "'G000' is not a hexadecimal number"},
        {{"--entry", "1000000"}, 2, "of at most FFFFFF"},
        {{"--notation", "decimal", "--entry", "8000h"}, 2, "is not a decimal number"},
        {{"--bytes", "4"}, 2, "--trace takes --start and --end, not --bytes"},
        {{"--format", "listing"}, 2, "not listing"},
        {{"--entry", "8000", "--start", "7E0000"}, 1, "work RAM"},
        {{"--entry", "8000", "--start", "8010", "--end", "8000"}, 1, "range refused"},
        {{"--entry", "8000", "--cdl", "/nonexistent.cdl"}, 1, "No such file"},
        {{"--entry", "8000", "--write-sym", "/"}, 1, "cannot write the symbol file '/'"},
        {{"--entry", "8000", "--write-cdl", noHeader}, 1, "it is the ROM itself"},
        {{"--entry", "8000", "--force", "--write-cdl", noHeader}, 1, "it is the ROM itself"},
        {{"--entry", "8000", "--write-sym", noHeader + ".sym"}, 1, "exists (--force replaces it)"},
        {{"--force"}, 2, "option --force needs --trace"},
    };
    // Must exist before the cases run: one of them expects --write-sym to refuse an existing file.
    // The check after the loop shows that its content was left alone.
    WriteFile(noHeader + ".sym", ByteVector{'o', 'l', 'd'});
    for (const auto& c : cases) {
        std::vector<std::string> args = {noHeader};
        // The case of --force alone tests the option without --trace, so the option must not be
        // added there.
        if (c.args != std::vector<std::string>{"--force"})
            args.push_back("--trace");
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Dis(args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.back() << ": " << r.err;
    }
    EXPECT_EQ(ReadFile(noHeader + ".sym"), (ByteVector{'o', 'l', 'd'}));
    Result forced =
        Dis({noHeader, "--trace", "--entry", "8000", "--force", "--write-sym", noHeader + ".sym"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    const ByteVector written = ReadFile(noHeader + ".sym");
    EXPECT_NE(std::string(written.begin(), written.end()).find("[labels]"), std::string::npos);
    // The options of the trace need it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{noHeader, "--entry", "8000"},
          std::vector<std::string>{noHeader, "--format", "map"},
          std::vector<std::string>{noHeader, "--write-cdl", "x.cdl"}}) {
        Result r = Dis(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_NE(r.err.find("needs --trace"), std::string::npos) << r.err;
    }
    // Vectors that point outside the ROM are reported, the rest is traced.
    ByteVector bytes(0x8000, 0xEA);
    // The title field is 21 bytes, 0x7FC0 to 0x7FD4; copying just 21 leaves out the string's
    // closing zero. The map mode byte follows at 0x7FD5, and 0x20 there means LoROM.
    std::memcpy(bytes.data() + 0x7FC0, "VECTOR TEST          ", 21);
    bytes[0x7FD5] = 0x20;
    bytes[0x7FFC] = 0x00, bytes[0x7FFD] = 0x80; // reset at $8000
    // The vectors left as $EAEA point into this ROM, at offset 0x6AEA, so of them all this one is
    // chosen to miss it.
    bytes[0x7FEA] = 0x00, bytes[0x7FEB] = 0x10; // native NMI at $1000: RAM
    Result vectors = Dis({Rom(bytes, "vectors.sfc"), "--trace", "--end", "8000"});
    EXPECT_EQ(vectors.status, 0) << vectors.err;
    EXPECT_NE(vectors.err.find("00:1000: outside the ROM"), std::string::npos) << vectors.err;
    // Writing to /dev/full fails as a full disk does, which checks that a failed write of the
    // listing changes the exit status. The shell is there for the redirection, and the quotes keep
    // paths with spaces whole.
    if (std::filesystem::exists("/dev/full")) {
        Result full = RunProgram("/bin/sh", {"-c", std::string("'") + ZOVA_DIS + "' '" + noHeader +
                                                       "' --trace --entry 8000 >/dev/full"});
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    }
}

} // namespace
