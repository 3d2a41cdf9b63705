// The project file: what is written reads back as the same project, in a
// stable line-per-entry form; every way a file can be wrong is refused with
// a message that says where and what; another ROM's project and a file
// that would be lost are told apart.
#include "Project.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using ByteVector = test_files::Bytes;
using test_files::PatternBytes;
using test_files::TempDir;
using test_files::WriteText;

// A project with a fact of every kind, given out of order where the file
// sorts them.
Project FullProject(RomMap map, uint32_t imageSize) {
    // Facts are keyed by image offset, while the file shows bus addresses. A fact added here
    // changes the expected text in OneEntryPerLineInAddressOrder too, which compares the whole
    // file.
    Project p;
    p.rom = {imageSize, 0x1A2B3C4D, 512};
    p.map = map;
    // The first number is M and the second X; 1 stands for 8 bits and 0 for 16, so {1, 0} is
    // written as m8x16.
    p.defaultWidths = {1, 0};
    p.followJumpTables = false;
    p.useVectors = false;
    const uint32_t code = map == ROM_MAP_HIROM ? 0x400000 : 0x808000; // mirrors of offset 0
    // An entry keeps the bus address it was given beside its offset, so under LoROM the first one
    // is written as 80:8000 although the label at the same offset is written as 00:8000. The empty
    // widths of the second entry are written as an empty string.
    p.entries = {{0x0000, code, {1, 1}}, {0x0123, RomOffsetToBus(map, 0x0123), {}}};
    p.labels = {{0x0000, "Reset"}, {0x0040, "Tables_2"}, {0x7FF0, "_last"}};
    // The newline, quotes, tab and backslash have to be escaped in JSON and come back unchanged;
    // the Ü goes into the file as it is.
    p.comments = {{0x0000, "Starts here.\n\"Quoted\", a tab\tand \\ too"},
                  {0x0041, "Übersicht: not ASCII"}};
    // The second offset of a mark is one past its last byte, so 0x0100 to 0x0110 covers 16 bytes
    // and is written with the last byte 00:810F. The next mark can therefore begin at 0x0110
    // without overlapping. The code mark's {0, 1} becomes m16x8; the other kinds have no widths
    // here.
    p.marks = {{ProjectMark::CODE, 0x0100, 0x0110, {0, 1}},
               {ProjectMark::DATA, 0x0110, 0x0200, {}},
               {ProjectMark::WORD_TABLE, 0x0200, 0x0220, {}},
               {ProjectMark::LONG_TABLE, 0x0220, 0x0226, {}},
               {ProjectMark::TEXT, 0x0300, 0x0310, {}}};
    // -1 leaves a width alone: {1, -1} is written as m8 and {-1, 0} as x16.
    p.widthOverrides = {{0x0400, {1, -1}}, {0x0402, {-1, 0}}};
    return p;
}

TEST(ProjectFile, WrittenAndReadBackIsTheSameProject) {
    // Both maps are run because addresses are translated through the map in both directions, and
    // the same offset gets a different address under each.
    for (RomMap map : {ROM_MAP_LOROM, ROM_MAP_HIROM}) {
        SCOPED_TRACE(map);
        const Project p = FullProject(map, 0x10000);
        const std::string text = WriteProjectText(p);
        Project back;
        // A ProjectProblem converts to true when something went wrong, so success is asserted with
        // ASSERT_FALSE.
        ProjectProblem problem = ParseProject(text, "p.zova", &back);
        ASSERT_FALSE(problem) << problem.message << "\n" << text;
        EXPECT_TRUE(back == p) << text;
        // Equal projects could still be written differently, so the second text is compared as
        // well: loading and saving an unchanged project must not alter the file.
        EXPECT_EQ(WriteProjectText(back), text);
    }
    // A byte the map cannot show goes by its image offset.
    Project big = FullProject(ROM_MAP_LOROM, 0x800000);
    // LoROM reaches 4 MiB (0x400000 bytes) at most, so offset 0x500000 has no bus address and is
    // written as @500000. It is the highest offset among the labels, so appending it keeps them in
    // order and the comparison below holds.
    big.labels.push_back({0x500000, "Far"});
    const std::string text = WriteProjectText(big);
    EXPECT_NE(text.find("\n    \"@500000\": \"Far\""), std::string::npos) << text;
    Project back;
    ASSERT_FALSE(ParseProject(text, "p.zova", &back));
    EXPECT_TRUE(back == big);
}

// Under version control a project changes line by line: one entry per
// line, in address order, each collection's lines between fixed ones.
TEST(ProjectFile, OneEntryPerLineInAddressOrder) {
    const Project p = FullProject(ROM_MAP_LOROM, 0x10000);
    const std::string text = WriteProjectText(p);
    // The order is that of image offsets, not of the printed addresses: entry 80:8000 is offset 0
    // and comes before 00:8123, offset 0x0123. The last byte of a mark is inclusive in the file,
    // one less than the end held in memory.
    EXPECT_EQ(text,
              "{\n"
              "  \"format\": \"zova-project\",\n"
              "  \"version\": 1,\n"
              "  \"rom\": {\"size\": 65536, \"crc32\": \"1A2B3C4D\", \"copierHeader\": 512},\n"
              "  \"map\": \"LoROM\",\n"
              "  \"trace\": {\"defaultWidths\": \"m8x16\", \"followJumpTables\": false, "
              "\"useVectors\": false},\n"
              "  \"entries\": {\n"
              "    \"80:8000\": \"m8x8\",\n"
              "    \"00:8123\": \"\"\n"
              "  },\n"
              "  \"labels\": {\n"
              "    \"00:8000\": \"Reset\",\n"
              "    \"00:8040\": \"Tables_2\",\n"
              "    \"00:FFF0\": \"_last\"\n"
              "  },\n"
              "  \"comments\": {\n"
              "    \"00:8000\": \"Starts here.\\n\\\"Quoted\\\", a tab\\tand \\\\ too\",\n"
              "    \"00:8041\": \"Übersicht: not ASCII\"\n"
              "  },\n"
              "  \"marks\": [\n"
              "    {\"kind\": \"code\", \"first\": \"00:8100\", \"last\": \"00:810F\", "
              "\"widths\": \"m16x8\"},\n"
              "    {\"kind\": \"data\", \"first\": \"00:8110\", \"last\": \"00:81FF\"},\n"
              "    {\"kind\": \"words\", \"first\": \"00:8200\", \"last\": \"00:821F\"},\n"
              "    {\"kind\": \"longs\", \"first\": \"00:8220\", \"last\": \"00:8225\"},\n"
              "    {\"kind\": \"text\", \"first\": \"00:8300\", \"last\": \"00:830F\"}\n"
              "  ],\n"
              "  \"widths\": {\n"
              "    \"00:8400\": \"m8\",\n"
              "    \"00:8402\": \"x16\"\n"
              "  }\n"
              "}\n");
    // Empty collections stay on their line; a file in another order (and
    // with mirrors) reads as the same facts.
    Project empty;
    empty.rom = {0x8000, 1, 0};
    EXPECT_NE(WriteProjectText(empty).find("  \"labels\": {},\n  \"comments\": {},\n"
                                           "  \"marks\": [],\n  \"widths\": {}\n}\n"),
              std::string::npos);
    // The labels come before the map and the ROM size that are needed to resolve and check them,
    // so the parser cannot depend on member order. The copier header and the trace options are
    // left out, which is accepted.
    Project shuffled;
    ASSERT_FALSE(ParseProject(R"({"labels": {"00:FFF0": "_last", "80:8040": "Tables_2",
        "00:8000": "Reset"}, "map": "LoROM", "version": 1, "format": "zova-project",
        "rom": {"crc32": "1a2b3c4d", "size": 65536}})",
                              "p.zova", &shuffled));
    ASSERT_EQ(shuffled.labels.size(), 3u);
    // The comparison depends on order: the labels must come out sorted by offset, and 80:8040 must
    // have been reduced to offset 0x0040 like its mirror 00:8040.
    EXPECT_TRUE(shuffled.labels == p.labels);
    // The file had the digits in lower case; both cases are read.
    EXPECT_EQ(shuffled.rom.crc32, 0x1A2B3C4Du);
}

TEST(ProjectFile, EveryErrorSaysWhereAndWhat) {
    // A valid beginning that ends after a comma, so a case adds one faulty member and the closing
    // brace, and the error can come from that member alone. The unknown map case cuts off the last
    // 17 characters, the map member with the space on either side, to put in its own; changing the
    // end of this text means changing that number. With 65536 bytes under LoROM, banks 00 and 01
    // are filled and 02:8000 is the first address past the end.
    const std::string head = R"({"format": "zova-project", "version": 1,
 "rom": {"size": 65536, "crc32": "00000000"}, "map": "LoROM", )";
    struct Case {
        const char* name;
        std::string text;
        ProjectProblem::Kind kind;
        // A part of the expected message, not the whole of it.
        const char* says;
    };
    // Cases 0 and 4 are used again by index after the loop, so new ones belong after them. Columns
    // count from 1: in the broken JSON, column 13 is the digit standing where the colon should be.
    // The newer file has no ROM or map and is still reported as newer, so the version is judged
    // before the content. In the overlap case the marks share the single byte 00:8010, which is
    // enough because last bytes are inclusive.
    const Case cases[] = {
        {"broken JSON", "{\n  \"format\": \"zova-project\",\n  \"version\" 1\n}",
         ProjectProblem::SYNTAX, "not valid JSON at line 3, column 13"},
        {"empty", "", ProjectProblem::SYNTAX, "not valid JSON at line 1, column 1"},
        {"number too large", "{\n  \"version\": 3e333\n}", ProjectProblem::SYNTAX,
         "not valid JSON at line 2, column 14: number overflow parsing '3e333'"},
        {"another JSON file", R"({"name": "x"})", ProjectProblem::NOT_A_PROJECT,
         "not a project file"},
        {"newer", R"({"format": "zova-project", "version": 7})", ProjectProblem::NEWER,
         "project version 7); this one reads version 1 and older"},
        {"no version", R"({"format": "zova-project"})", ProjectProblem::CONTENT,
         "\"version\" is not a version number"},
        {"no rom", R"({"format": "zova-project", "version": 1, "map": "LoROM"})",
         ProjectProblem::CONTENT, "the project has no \"rom\""},
        {"bad crc", R"({"format": "zova-project", "version": 1,
          "rom": {"size": 65536, "crc32": "12"}, "map": "LoROM"})",
         ProjectProblem::CONTENT, "\"crc32\" is not 8 hexadecimal digits"},
        {"unknown map", head.substr(0, head.size() - 17) + R"("map": "MegaROM"})",
         ProjectProblem::CONTENT, "\"map\" \"MegaROM\" is none of LoROM, HiROM"},
        {"unknown member", head + R"("lables": {}})", ProjectProblem::CONTENT,
         "unknown member \"lables\""},
        {"label outside", head + R"("labels": {"02:8000": "Far"}})", ProjectProblem::CONTENT,
         "label address 02:8000 lies outside the ROM"},
        {"label in RAM", head + R"("labels": {"7E:0000": "Ram"}})", ProjectProblem::CONTENT,
         "label address 7E:0000 lies outside the ROM"},
        {"offset outside", head + R"("comments": {"@10000": "x"}})", ProjectProblem::CONTENT,
         "comment address @10000 lies outside the ROM (65536 bytes)"},
        {"not an address", head + R"("labels": {"8000": "A1"}})", ProjectProblem::CONTENT,
         "'8000' is not an address"},
        {"bad name", head + R"("labels": {"00:8000": "two words"}})", ProjectProblem::CONTENT,
         "label at 00:8000: 'two words' is not a name ca65 accepts"},
        {"labels not an object", head + R"("labels": ["00:8000", "Reset"]})",
         ProjectProblem::CONTENT, "\"labels\" is not an object"},
        {"label not a string", head + R"("labels": {"00:8000": 5}})", ProjectProblem::CONTENT,
         "label at 00:8000 is not a string"},
        {"comment nested", head + R"("comments": {"00:9000": "fine", "00:8000": {"text": ["a"]}}})",
         ProjectProblem::CONTENT, "comment at 00:8000 is not a string"},
        {"name twice", head + R"("labels": {"00:8000": "Same", "00:9000": "Same"}})",
         ProjectProblem::CONTENT, "label 'Same' names both 00:8000 and 00:9000"},
        {"mirror twice", head + R"("labels": {"00:8000": "One", "80:8000": "Two"}})",
         ProjectProblem::CONTENT, "label at 00:8000 is given twice"},
        {"bad widths", head + R"("entries": {"00:8000": "m9"}})", ProjectProblem::CONTENT,
         "entry at 00:8000: 'm9' is not widths"},
        {"empty override", head + R"("widths": {"00:8000": ""}})", ProjectProblem::CONTENT,
         "width override at 00:8000 gives no width"},
        {"mark outside",
         head + R"("marks": [{"kind": "data", "first": "00:8000", "last": "02:8000"}]})",
         ProjectProblem::CONTENT, "mark 1 last byte 02:8000 lies outside the ROM"},
        {"mark backwards",
         head + R"("marks": [{"kind": "data", "first": "00:9000", "last": "00:8000"}]})",
         ProjectProblem::CONTENT, "mark 1 ends at 00:8000, before its first byte 00:9000"},
        {"mark kind",
         head + R"("marks": [{"kind": "code!", "first": "00:8000", "last": "00:8000"}]})",
         ProjectProblem::CONTENT, "mark 1: kind \"code!\" is none of"},
        {"marks overlap", head + R"("marks": [
            {"kind": "data", "first": "00:8000", "last": "00:8010"},
            {"kind": "text", "first": "00:8010", "last": "00:8020"}]})",
         ProjectProblem::CONTENT, "the marks at 00:8000 and 00:8010 overlap"},
        {"bad option", head + R"("trace": {"defaultWidths": "m8"}})", ProjectProblem::CONTENT,
         "\"defaultWidths\" is not both widths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p;
        // A label present beforehand shows whether a failed parse touches the caller's project.
        p.labels = {{1, "Kept"}};
        ProjectProblem problem = ParseProject(c.text, "game.zova", &p);
        EXPECT_EQ(problem.kind, c.kind) << problem.message;
        EXPECT_NE(problem.message.find(c.says), std::string::npos) << problem.message;
        // Searching backwards from position 0 can match at the very start only, so this checks
        // that the message begins with the file's name.
        EXPECT_EQ(problem.message.rfind("project 'game.zova': ", 0), 0u) << problem.message;
        ASSERT_EQ(p.labels.size(), 1u); // nothing taken from a refused file
    }
    Project p;
    // The version and the position are also given as numbers, so a caller need not take them out
    // of the message.
    ProjectProblem newer = ParseProject(cases[4].text, "game.zova", &p);
    EXPECT_EQ(newer.version, 7);
    ProjectProblem syntax = ParseProject(cases[0].text, "game.zova", &p);
    EXPECT_EQ(syntax.line, 3);
    EXPECT_EQ(syntax.column, 13);
}

TEST(ProjectFile, AnotherRomIsToldWithBothIdentities) {
    // 0x8200 bytes are a 0x200 byte copier header followed by a 32 KiB image.
    ByteVector bytes = PatternBytes(0x8200, 3);
    RomBytes rom{bytes.data(), bytes.size(), 0x200};
    Project p = NewProject(rom, ROM_MAP_LOROM);
    EXPECT_EQ(p.rom.imageSize, 0x8000u);
    EXPECT_EQ(p.rom.copierHeader, 0x200u);
    EXPECT_FALSE(CheckProjectRom(p, rom, "p.zova"));
    // The same image without its copier header is the same ROM.
    RomBytes bare{bytes.data() + 0x200, 0x8000, 0};
    // The project recorded a header of 0x200 bytes and this ROM has none, so the header size takes
    // no part in the comparison.
    EXPECT_FALSE(CheckProjectRom(p, bare, "p.zova"));

    ByteVector changed = bytes;
    // Byte 0x300 of the file is byte 0x100 of the image. The change must lie past the header,
    // which does not count towards the identity. A CRC32 detects any single flipped bit, so the
    // two sums are certain to differ.
    changed[0x300] ^= 1;
    ProjectProblem other = CheckProjectRom(p, {changed.data(), changed.size(), 0x200}, "p.zova");
    ASSERT_EQ(other.kind, ProjectProblem::OTHER_ROM);
    EXPECT_EQ(other.expected, p.rom);
    EXPECT_NE(other.expected.crc32, other.actual.crc32);
    char crcs[64];
    std::snprintf(crcs, sizeof crcs, "CRC32 %08X", unsigned(other.actual.crc32));
    EXPECT_NE(other.message.find(IdentityText(p.rom)), std::string::npos) << other.message;
    EXPECT_NE(other.message.find(crcs), std::string::npos) << other.message;
    // 0x4200 bytes less the 0x200 byte header leave 16384, the size the message must name.
    ProjectProblem shorter = CheckProjectRom(p, {bytes.data(), 0x4200, 0x200}, "p.zova");
    EXPECT_EQ(shorter.kind, ProjectProblem::OTHER_ROM);
    EXPECT_NE(shorter.message.find("this ROM has 16384 bytes"), std::string::npos)
        << shorter.message;
}

TEST(ProjectFile, NothingThatCannotBeReadIsWrittenOver) {
    TempDir dir("project");
    const std::string path = dir.File("game.zova");
    // A missing file is no problem here, since nothing can be lost; ReadProjectFile reports the
    // same situation as an error below.
    EXPECT_FALSE(CheckProjectTarget(path)); // missing
    Project p = FullProject(ROM_MAP_HIROM, 0x10000);
    std::string error;
    ASSERT_TRUE(WriteProjectFile(path, p, &error)) << error;
    // A project that can be read may be replaced, so saving again to the same path is allowed.
    EXPECT_FALSE(CheckProjectTarget(path));
    Project back;
    ASSERT_FALSE(ReadProjectFile(path, &back));
    EXPECT_TRUE(back == p);
    // A project cut short, a text that is no project, and one from a later version: each holds
    // something that would be lost if it were overwritten.
    const struct {
        const char* text;
        ProjectProblem::Kind kind;
    } lost[] = {{"{ \"format\": \"zova-project\", ", ProjectProblem::SYNTAX},
                {"notes of mine\n", ProjectProblem::SYNTAX},
                {"{\"format\": \"zova-project\", \"version\": 2}", ProjectProblem::NEWER}};
    for (const auto& l : lost) {
        ASSERT_TRUE(WriteText(path, l.text));
        ProjectProblem problem = CheckProjectTarget(path);
        // The kind keeps the cause found by reading the file, while the message tells why the path
        // is refused as a target.
        EXPECT_EQ(problem.kind, l.kind) << l.text;
        EXPECT_NE(problem.message.find("exists and is not a project this program can read"),
                  std::string::npos)
            << problem.message;
    }
    ProjectProblem missing = ReadProjectFile(dir.File("none.zova"), &back);
    EXPECT_EQ(missing.kind, ProjectProblem::FILE);
    EXPECT_NE(missing.message.find("No such file"), std::string::npos) << missing.message;
}

TEST(ProjectFile, PathBesideTheRom) {
    EXPECT_EQ(ProjectPathFor("dir/game.sfc"), "dir/game.zova");
    EXPECT_EQ(ProjectPathFor("game.v1.smc"), "game.v1.zova");
    // The dot belongs to the directory, so the file has no extension to replace and the new one is
    // appended.
    EXPECT_EQ(ProjectPathFor("dir.d/game"), "dir.d/game.zova");
    // A leading dot starts the name rather than an extension, so the whole name is kept.
    EXPECT_EQ(ProjectPathFor(".hidden"), ".hidden.zova");
}

} // namespace
