// zova-dis --trace with a project: what --write-project writes, --project
// reads back into the same trace and output; a project's names and comments
// reach the text and the ca65 source, which still rebuilds the ROM byte for
// byte; every project that cannot be used is refused with its reason, and
// no file that is not a readable project is written over without --force.
#include "Cc65.h"
#include "DisTraceRun.h"
#include "ProgramRun.h"
#include "Project.h"
#include "TableSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_files::ReadFile;
using test_files::ReadText;
using test_files::WriteText;
using test_programs::Result;

// Runs the built disassembler as a child program and judges it by exit status, standard output,
// standard error and the project files it leaves behind. Project files come from two sides: the
// program writes them with --write-project, and NamedProject builds them through the project
// library, so names and comments can be tested without the program having written them. GoogleTest
// makes a new fixture object for each test, so files put in dir by one test are not shared through
// it with another.
class ZovaDisProject : public ::testing::Test {
protected:
    // `args` after the ROM, with --trace.
    Result Trace(const std::string& rom, std::vector<std::string> args) {
        // The ROM path and --trace go in front, so a case may end in an option that lacks its
        // value. The vector is taken by value, which leaves the caller's list unchanged for the
        // next run.
        args.insert(args.begin(), {rom, "--trace"});
        return Dis(args);
    }
    // A project for `rom` with user names and a comment of two lines.
    std::string NamedProject(const std::string& rom) {
        const ByteVector file = ReadFile(rom);
        // The view points into file's buffer, so file has to stay alive and unresized while bytes
        // is in use.
        const RomBytes bytes{file.data(), file.size(), 0};
        Project p = NewProject(bytes, ROM_MAP_LOROM);
        // Keys are ROM offsets, not bus addresses: under the LoROM map offset 0x0056 is 00:8056,
        // the form in which the project file spells it.
        p.labels = {{0x0000, "PowerOn"}, {0x0056, "ClearRegisters"}};
        p.comments = {{0x0000, "Entered in emulation mode.\nSets up the machine."},
                      {0x0056, "Zeroes the video registers."}};
        const std::string path = dir.File("named.zova");
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function. The path is returned even after a failed write.
        EXPECT_TRUE(WriteProjectFile(path, p, &error)) << error;
        return path;
    }
    ScratchDir dir;
};

TEST_F(ZovaDisProject, WrittenThenReadGivesTheSameTraceAndOutput) {
    const std::string rom = Fixture("lorom.sfc"), sym = dir.File("own.sym");
    const std::string project = dir.File("lorom.zova");
    ASSERT_TRUE(WriteText(sym, "[labels]\n00:8056 ClearRegs\n"));
    const std::vector<std::string> given = {"--entry", "00C000:m8x16", "--labels", sym};
    std::vector<std::string> first = given;
    first.insert(first.end(), {"--write-project", project});
    Result written = Trace(rom, first);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string text = ReadText(project);
    EXPECT_NE(text.find("\"map\": \"LoROM\""), std::string::npos) << text;
    // The line break straight after the value, with no comma, also pins this as the last entry of
    // its JSON object.
    EXPECT_NE(text.find("\n    \"00:C000\": \"m8x16\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    \"00:8056\": \"ClearRegs\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"defaultWidths\": \"m16x16\""), std::string::npos) << text;

    for (const char* format : {"text", "ca65", "map"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> direct = given;
        direct.insert(direct.end(), {"--format", format});
        Result a = Trace(rom, direct);
        Result b = Trace(rom, {"--project", project, "--format", format});
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        // Standard error must match too, so reading the entry and labels from a project may not
        // add or lose a message compared with giving them as options.
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
    }
    // Written again from the project alone: the same file.
    Result again = Trace(rom, {"--project", project, "--write-project", dir.File("again.zova")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadText(dir.File("again.zova")), text);
    // The command line's widths win over the project's and are written.
    Result m8 = Trace(rom, {"--project", project, "--m8", "--write-project", project});
    ASSERT_EQ(m8.status, 0) << m8.err;
    EXPECT_NE(ReadText(project).find("\"defaultWidths\": \"m8x16\""), std::string::npos);
}

TEST_F(ZovaDisProject, NamesAndCommentsReachTheSourceWhichStillRebuildsTheRom) {
    const std::string rom = Fixture("lorom.sfc");
    const std::string project = NamedProject(rom);
    Result text = Trace(rom, {"--project", project, "--quiet"});
    ASSERT_EQ(text.status, 0) << text.err;
    // rfind with position 0 can match only at the start, so this is a prefix test: both comment
    // lines, the label and the first instruction must open the output.
    EXPECT_EQ(text.out.rfind("; Entered in emulation mode.\n; Sets up the machine.\nPowerOn:\n"
                             "00/8000: 78 ",
                             0),
              0u)
        << text.out.substr(0, 200);
    EXPECT_NE(text.out.find("\tJSR ClearRegisters\t"), std::string::npos);
    // The comment stands among the comment lines right above its label.
    const size_t label = text.out.find("\nClearRegisters:\n");
    ASSERT_NE(label, std::string::npos);
    const size_t block = text.out.rfind("\n\n", label);
    ASSERT_NE(block, std::string::npos);
    // The slice runs from the last blank line before the label up to and including the line break
    // that ends the line above it, so a comment directly above the label still matches with its
    // own line break.
    EXPECT_NE(text.out.substr(block, label - block + 1).find("\n; Zeroes the video registers.\n"),
              std::string::npos)
        << text.out.substr(block, label - block + 1);

    Result source = Trace(rom, {"--project", project, "--quiet", "--format", "ca65"});
    Result config =
        Trace(rom, {"--project", project, "--quiet", "--format", "ca65", "--ld65-config"});
    ASSERT_EQ(source.status, 0) << source.err;
    EXPECT_NE(source.out.find("; Sets up the machine.\nPowerOn:"), std::string::npos);
    EXPECT_NE(source.out.find("JSR a:.loword(ClearRegisters)"), std::string::npos);
    // The skip comes after the text checks, so those run even where the assembler is absent.
    if (!test_cc65::HaveCc65())
        GTEST_SKIP() << "ca65 and ld65 are not installed (scripts/deps.sh installs cc65)";
    std::string error;
    EXPECT_TRUE(test_cc65::Assemble(dir, source.out, config.out, &error) == ReadFile(rom)) << error;
}

TEST_F(ZovaDisProject, ProjectsThatCannotBeUsedAreRefusedWithTheirReason) {
    const std::string rom = Fixture("lorom.sfc");
    const std::string good = NamedProject(rom);
    const std::string goodText = ReadText(good);
    const std::string broken = dir.File("broken.zova"), newer = dir.File("newer.zova"),
                      outside = dir.File("outside.zova"), notes = dir.File("notes.txt");
    ASSERT_TRUE(WriteText(broken, "{\n  \"format\": \"zova-project\",\n  \"version\": 1,,\n}\n"));
    ASSERT_TRUE(WriteText(newer, "{\"format\": \"zova-project\", \"version\": 3}\n"));
    std::string far = goodText;
    // Searching with the name finds the label entry and not the comment at the same address. The 8
    // characters replaced are the opening quote and 00:8056. Bank 05 at 8000 is LoROM offset
    // 0x28000, past the 65536 bytes of this ROM.
    far.replace(far.find("\"00:8056\": \"ClearRegisters\""), 8, "\"05:8000");
    ASSERT_TRUE(WriteText(outside, far));
    ASSERT_TRUE(WriteText(notes, "my notes\n"));
    const std::string other = Fixture("hirom.sfc");
    struct Case {
        const char* name;
        std::string rom;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 1 marks a file or ROM that is refused, status 2 a wrong command line. The ROM as
    // target is refused even with --force.
    const Case cases[] = {
        {"broken", rom, {"--project", broken}, 1, "not valid JSON at line 3, column 16"},
        {"newer", rom, {"--project", newer}, 1, "project version 3); this one reads version 1"},
        {"outside", rom, {"--project", outside}, 1, "label address 05:8000 lies outside the ROM"},
        {"missing", rom, {"--project", dir.File("none.zova")}, 1, "No such file"},
        {"another ROM",
         other,
         {"--project", good},
         1,
         "was made for another ROM: it names 65536 bytes, CRC32 "},
        {"unreadable target",
         rom,
         {"--write-project", notes},
         1,
         "exists and is not a project this program can read"},
        {"broken both ways",
         rom,
         {"--project", broken, "--write-project", broken},
         1,
         "not valid JSON"},
        {"the ROM itself", rom, {"--write-project", rom, "--force"}, 1, "it is the ROM itself"},
        {"no trace", rom, {"--project"}, 2, "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Trace(c.rom, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A refusal comes before any output, so a redirected listing never holds a partial result.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Nothing that could not be read was written over.
    EXPECT_EQ(ReadText(notes), "my notes\n");
    EXPECT_EQ(ReadText(broken).substr(0, 10), "{\n  \"forma");
    EXPECT_EQ(ReadFile(rom), ReadFile(Fixture("lorom.sfc")));
    // Called through Dis, since Trace would add the --trace whose absence is tested.
    Result noTrace = Dis({rom, "--project", good});
    EXPECT_EQ(noTrace.status, 2);
    EXPECT_NE(noTrace.err.find("option --project needs --trace"), std::string::npos);

    // The other ROM's project says both identities, and --force takes it;
    // --force also writes over the file that is no project.
    Result refused = Trace(other, {"--project", good});
    EXPECT_NE(refused.err.find("; this ROM has "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("(--force takes it all the same)"), std::string::npos);
    Result forced = Trace(other, {"--project", good, "--force", "--quiet", "--notation", "hirom"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // The label from the project shows up, so --force applies its contents and does not merely
    // silence the refusal.
    EXPECT_NE(forced.out.find("PowerOn"), std::string::npos);
    Result overwrite = Trace(rom, {"--write-project", notes, "--force", "--quiet"});
    EXPECT_EQ(overwrite.status, 0) << overwrite.err;
    Project back;
    EXPECT_FALSE(ReadProjectFile(notes, &back)) << ReadText(notes);
}

} // namespace
