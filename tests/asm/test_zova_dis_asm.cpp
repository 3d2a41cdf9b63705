// zova-dis end to end: --info, --notation auto, --format ca65 reassembled
// with cc65, --ld65-config, and the bad inputs of these commands.
#include "Ca65Harness.h"

#include "RomHeader.h"

#include <algorithm>
#include <cstring>
#include <sys/wait.h>

using namespace ca65test;

namespace {

// One finished run; status keeps -1 unless the shell exited normally, and no test here expects -1,
// so such a run fails its status check.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs zova-dis (beside this test program) with `args`, already quoted.
Outcome ZovaDis(const ScratchDir& dir, const std::string& args) {
    std::string program = GetProgramDirectory().str() + "/zova-dis";
    // The quotes keep a path with spaces in one piece, and /dev/null gives the program an empty
    // input instead of the terminal. Each run overwrites the same two files in `dir`.
    std::string command = "'" + program + "' " + args + " >'" + dir.File("out") + "' 2>'" +
                          dir.File("err") + "' </dev/null";
    int status = std::system(command.c_str());
    Outcome o;
    // std::system returns a wait status, not the exit code, so the code has to be unpacked before
    // a test can compare it with 1 or 2.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<uint8_t> out = ReadFile(dir.File("out")), err = ReadFile(dir.File("err"));
    o.out.assign(out.begin(), out.end());
    o.err.assign(err.begin(), err.end());
    return o;
}

// Single quotes for the shell; the path must not hold a single quote itself.
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// A ROM of random bytes with a real header at the HiROM or LoROM place, a
// true checksum, and a copier header of `copier` bytes in front.
std::vector<uint8_t> RomWithHeader(uint32_t size, bool hiRom, uint32_t copier) {
    std::vector<uint8_t> image = RandomBytes(size, size + (hiRom ? 1 : 0));
    // `h` points into the image before the copier header is put in front, so the indexes below
    // count from the title's first byte.
    uint8_t* h = image.data() + (hiRom ? HIROM_HEADER_AT : LOROM_HEADER_AT);
    std::memcpy(h, "ZOVA FIXTURE         ", ROM_TITLE_LENGTH);
    // The byte right after the 21 of the title. Bytes 0x16 and 0x1A are not set and stay random,
    // as do the vectors other than the one at 0x3C.
    h[0x15] = hiRom ? 0x31 : 0x20;
    h[0x17] = 0x09;
    h[0x18] = 0x00;
    h[0x19] = 0x02;
    h[0x1B] = 0x01;
    // Placeholders that add up to what the final four bytes will: FF+FF+00+00 is 0x1FE, and each
    // checksum byte plus its complement byte is 0xFF, twice. For a sum of 0x1234, 34+CB and 12+ED
    // give 0x1FE again, so storing the result does not change it.
    h[0x1C] = h[0x1D] = 0xFF;
    h[0x1E] = h[0x1F] = 0x00;
    // The emulation-mode reset vector, low byte first: $8000.
    h[0x3C] = 0x00;
    h[0x3D] = 0x80;
    uint16_t sum = ComputeRomChecksum(image.data(), size);
    // ~sum is a negative int after promotion; the casts keep just the low byte here and bits 8 to
    // 15 on the next line.
    h[0x1C] = uint8_t(~sum);
    h[0x1D] = uint8_t(~sum >> 8);
    h[0x1E] = uint8_t(sum);
    h[0x1F] = uint8_t(sum >> 8);
    // Added after the checksum is taken, so the copier header does not count in it.
    std::vector<uint8_t> file(copier, 0);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

} // namespace

TEST(ZovaDisAsm, InfoPrintsTheHeaderKeysInOrder) {
    ScratchDir dir;
    std::vector<uint8_t> rom = RomWithHeader(0x20000, true, 512);
    WriteFile(dir.File("hi.smc"), rom.data(), rom.size());
    Outcome o = ZovaDis(dir, "--info " + Quoted(dir.File("hi.smc")));
    ASSERT_EQ(o.status, 0) << o.err;
    // Skips the 512 copier bytes; the result equals the checksum stored in the header, hence one
    // value for both "checksum" and "computed".
    uint16_t sum = ComputeRomChecksum(rom.data() + 512, 0x20000);
    char expected[400];
    // The size counts the copier header, 131072 + 512 = 131584, and the title is expected without
    // its padding spaces.
    std::snprintf(expected, sizeof expected,
                  "size: %u\ncopier-header: 512\nmap: HiROM\ntitle: ZOVA FIXTURE\nmap-mode: 31\n"
                  "rom-size: 09\nram-size: 00\ncountry: 2\nversion: 1\nchecksum: %04X\n"
                  "complement: %04X\ncomputed: %04X\nchecksum-ok: yes\n",
                  unsigned(rom.size()), unsigned(sum), unsigned(uint16_t(~sum)), unsigned(sum));
    // An ASSERT, because the key scan below starts at the end of this prefix and would read
    // nonsense if the prefix differed.
    ASSERT_EQ(o.out.substr(0, std::strlen(expected)), expected);
    // Then where the header stands, the map byte decoded, the vectors and
    // the cartridge type with its chip.
    std::string keys;
    // Steps from line start to line start, taking the text before the colon. It relies on a
    // newline after the last line, which brings `at` to the size and ends the loop.
    for (size_t at = std::strlen(expected); at < o.out.size(); at = o.out.find('\n', at) + 1)
        keys += o.out.substr(at, o.out.find(':', at) - at) + " ";
    // Names and order alone are compared, since several of the values come from random bytes.
    EXPECT_EQ(keys, "header-at mapping speed vector-native-cop vector-native-brk "
                    "vector-native-abort vector-native-nmi vector-native-irq vector-emulation-cop "
                    "vector-emulation-abort vector-emulation-nmi vector-emulation-reset "
                    "vector-emulation-irq chipset chip ");
    // The header is at image offset 0xFFC0; with the 0x200 copier bytes that is 0x101C0 in the
    // file.
    EXPECT_NE(o.out.find("\nheader-at: 00FFC0 (file offset 0101C0)\nmapping: HiROM\n"
                         "speed: FastROM\n"),
              std::string::npos);
    EXPECT_EQ(o.err, "");
}

// The same offset 0x10000 must be read from --start and printed back in the map's own notation.
// HiROM has 64 KiB banks from C0, giving C1/0000; LoROM has 32 KiB banks at 8000, giving 02/8000.
TEST(ZovaDisAsm, NotationAutoFollowsTheChosenMap) {
    ScratchDir dir;
    const struct {
        bool hiRom;
        const char* firstLine; // offset 0x10000 in the chosen notation
    } cases[] = {{true, "C1/0000: "}, {false, "02/8000: "}};
    for (const auto& c : cases) {
        std::vector<uint8_t> rom = RomWithHeader(0x20000, c.hiRom, 0);
        WriteFile(dir.File("rom.sfc"), rom.data(), rom.size());
        std::string start = c.hiRom ? "C10000" : "028000";
        Outcome o = ZovaDis(dir, Quoted(dir.File("rom.sfc")) + " --notation auto --start " + start +
                                     " --opcodes 1 --quiet");
        ASSERT_EQ(o.status, 0) << o.err;
        // rfind from position 0 matches at the very start or not at all, so this is a prefix test.
        EXPECT_EQ(o.out.rfind(c.firstLine, 0), 0u) << o.out;
        o = ZovaDis(dir, Quoted(dir.File("rom.sfc")) + " --notation auto --format ca65 --start " +
                             start + " --opcodes 1");
        ASSERT_EQ(o.status, 0) << o.err;
        // The source comment gives the plain hex offset first, then the notation; 7 characters
        // drop the ": " that belongs to the listing.
        EXPECT_NE(o.out.find("; 010000 " + std::string(c.firstLine, 7) + "\n"), std::string::npos)
            << o.out;
    }
}

TEST(ZovaDisAsm, Ca65SourceOfTheWholeFileReassemblesToIt) {
    SKIP_WITHOUT_CC65();
    ScratchDir dir;
    std::vector<uint8_t> rom = RomWithHeader(0x10000, false, 512);
    WriteFile(dir.File("rom.smc"), rom.data(), rom.size());
    Outcome config = ZovaDis(dir, "--ld65-config");
    ASSERT_EQ(config.status, 0) << config.err;
    // The printed config must match the harness's, and the printed one is then used for linking,
    // so the program's own output is what gets tested.
    EXPECT_EQ(config.out, Ld65Config());
    WriteFile(dir.File("T.cfg"), config.out);

    const struct {
        const char* args;
        // Offset 0 is the image's first byte, file byte 512, and negative offsets reach into the
        // copier header. So -10 is file byte 502, and 14 bytes from there run through offset 3;
        // hex -20 is -32, file byte 480.
        size_t from, count; // file bytes the source must give
    } cases[] = {
        {"--format ca65", 512, 0x10000},                                  // the image
        {"--format ca65 --start -512 --m8 --x8", 0, 0x10200},             // the whole file
        {"--format ca65 --start -10 --end 3", 502, 14},                   // across the base
        {"--format ca65 --notation hex --start -20 --bytes 40", 480, 40}, // -0x20, 40 bytes
        {"--format ca65 --notation lorom --start 00FFF0 --bytes 5", 512 + 0x7FF0, 5},
    };
    for (const auto& c : cases) {
        Outcome o = ZovaDis(dir, Quoted(dir.File("rom.smc")) + " " + c.args);
        ASSERT_EQ(o.status, 0) << c.args << ": " << o.err;
        WriteFile(dir.File("T.s"), o.out);
        // The && chain and the ASSERT stop the test on a failed step; otherwise T.o or T.bin left
        // by the case before could be compared.
        std::string command = "cd '" + dir.Path() + "' && " + CA65 + " --cpu 65816 -o T.o T.s && " +
                              LD65 + " -C T.cfg -o T.bin T.o";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.args;
        std::vector<uint8_t> binary = ReadFile(dir.File("T.bin"));
        std::vector<uint8_t> expected(rom.begin() + std::ptrdiff_t(c.from),
                                      rom.begin() + std::ptrdiff_t(c.from + c.count));
        // Compared as a bool so that a mismatch prints a size and not tens of thousands of bytes.
        EXPECT_TRUE(binary == expected) << c.args << ": " << binary.size() << " bytes";
    }
}

// What one instruction line says: offset text, mnemonic, widths; a
// separator is an empty entry.
struct Decoded {
    std::string offset, mnemonic;
    // 1 for 8 bits, 0 for 16; -1 means no width is known, as in a separator.
    int m = -1, x = -1;
    bool operator==(const Decoded&) const = default;
};

// Takes each non-empty line as an instruction, so the listing must come without other text, and
// each line must end in a newline.
std::vector<Decoded> FromListing(const std::string& text) {
    std::vector<Decoded> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        Decoded d;
        if (!line.empty()) {
            d.offset = line.substr(0, 7);
            size_t tab = line.find('\t');
            d.mnemonic = line.substr(tab + 1, 3);
            // Searched from the end, where the flags stand; in "\tM:1 X:0" the digits are 3 and 7
            // places after the tab.
            size_t flags = line.rfind("\tM:");
            d.m = line[flags + 3] - '0';
            d.x = line[flags + 7] - '0';
        }
        lines.push_back(d);
    }
    return lines;
}

// The source states widths by directive, not per line, so the last .a8/.a16 and .i8/.i16 carry
// forward to each instruction. Blank lines before the first instruction belong to the preamble and
// are dropped; later ones are separators.
std::vector<Decoded> FromCa65(const std::string& text) {
    std::vector<Decoded> lines;
    int m = -1, x = -1;
    bool started = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == ".a8" || line == ".a16")
            m = line == ".a8";
        else if (line == ".i8" || line == ".i16")
            x = line == ".i8";
        size_t comment = line.find("; ");
        if (line.rfind("        ", 0) == 0 && comment != std::string::npos) {
            started = true;
            Decoded d;
            // Past "; ", six hex digits and a space, 2 + 6 + 1 = 9, stands the offset text the
            // listing shows.
            d.offset = line.substr(comment + 9, 7);
            d.mnemonic = line.substr(8, 3);
            d.m = m;
            d.x = x;
            lines.push_back(d);
        } else if (line.empty() && started) {
            lines.push_back(Decoded());
        }
    }
    return lines;
}

TEST(ZovaDisAsm, Ca65SourceDecodesLikeTheListing) {
    ScratchDir dir;
    std::vector<uint8_t> rom = RandomBytes(0x10000, 77);
    // NOPs, then a long LDA cut by the image's end: no earlier instruction
    // reaches the last byte.
    std::fill(rom.end() - 4, rom.end() - 1, 0xEA);
    // 0xAF needs three operand bytes and has none. An instruction is at most four bytes, so one
    // starting just before the three NOPs ends on the last NOP.
    rom.back() = 0xAF;
    WriteFile(dir.File("rom.sfc"), rom.data(), rom.size());
    for (const char* widths : {"", " --m8", " --x8", " --m8 --x8"}) {
        std::string common = Quoted(dir.File("rom.sfc")) + " --notation hex --quiet" + widths;
        Outcome listing = ZovaDis(dir, common + " --format listing");
        Outcome source = ZovaDis(dir, common + " --format ca65");
        ASSERT_EQ(listing.status, 0) << listing.err;
        ASSERT_EQ(source.status, 0) << source.err;
        std::vector<Decoded> expected = FromListing(listing.out);
        std::vector<Decoded> got = FromCa65(source.out);
        // Guards against a pass on nearly empty output, where two short lists would agree.
        ASSERT_GT(expected.size(), 20000u);
        // Separators count too, so equal sizes let the loop pair entries by index.
        ASSERT_EQ(got.size(), expected.size()) << widths;
        // The cut instruction is .byte in the source: no mnemonic, no widths.
        EXPECT_EQ(got.back().mnemonic, ".by");
        EXPECT_EQ(got.back().offset, expected.back().offset);
        got.pop_back();
        expected.pop_back();
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i] == expected[i])
                << widths << " line " << i << ": " << expected[i].offset << " "
                << expected[i].mnemonic << " M" << expected[i].m << " X" << expected[i].x
                << " in the listing, " << got[i].offset << " " << got[i].mnemonic << " M"
                << got[i].m << " X" << got[i].x << " in the source";
    }
}

TEST(ZovaDisAsm, BadInputsGetClearMessages) {
    ScratchDir dir;
    WriteFile(dir.File("tiny.sfc"), std::string(100, '\xEA'));
    const std::string tiny = Quoted(dir.File("tiny.sfc"));
    const std::string folder = Quoted(dir.Path());
    const std::string missing = Quoted(dir.File("missing.sfc"));
    const struct {
        std::string args;
        // 2 for a faulty command line, 1 when the file or the range cannot be used.
        int status;
        const char* message; // a piece of standard error
    } cases[] = {
        {"--info", 2, "no ROM file given"},
        {"--format ca65", 2, "no ROM file given"},
        {"--format z80 " + tiny, 2, "--format"},
        {"--notation bank " + tiny, 2, "--notation"},
        {"--info " + missing, 1, "No such file or directory"},
        {"--info " + folder, 1, "is a directory"},
        {"--info " + tiny, 1, "too small to hold a header: 100 bytes"},
        {"--notation auto " + tiny, 1, "too small to hold a header"},
        {"--format ca65 " + folder, 1, "cannot read ROM"},
        {"--format ca65 " + missing, 1, "No such file or directory"},
        {"--format ca65 --notation hex --start 10 --end 5 " + tiny, 1, "range refused"},
    };
    for (const auto& c : cases) {
        Outcome o = ZovaDis(dir, c.args);
        EXPECT_EQ(o.status, c.status) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
        // A refused command must leave standard output empty, so a redirected result holds no
        // partial text.
        EXPECT_EQ(o.out, "") << c.args;
    }
    // A ROM of 100 bytes holds no header, but its code still has a ca65 form.
    Outcome o = ZovaDis(dir, "--format ca65 " + tiny);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("        NOP "), std::string::npos);
}
