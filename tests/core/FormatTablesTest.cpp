// The ROM image and format tables: lookups, the immediate-width rule, the
// checks that refuse unusable tables, the load sequence and the header rule.
#include "FormatTables.h"
#include "ProgramDir.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A small, valid set of the four tables, changed per test before writing.
struct TableSet {
    // An entry holds the mode plus one, so 2 stands for mode 1 and 0 names no mode at all.
    Bytes admd = Bytes(256, 2); // every opcode: mode 1
    Bytes frmt;
    // An entry holds the instruction length minus one, so 0 means a length of one byte.
    Bytes len = Bytes(256, 0);
    Bytes mne;

    // Builds one template for each mode from 0 to MODE_IMM16 and one three-byte mnemonic for each
    // opcode. The second byte of a template is 'A' plus its mode, which lets a test see which
    // template a seek reached.
    TableSet() {
        for (int mode = 0; mode <= MODE_IMM16; ++mode) {
            Bytes entry = {'m', uint8_t('A' + mode), 1, 0xA0};
            entry.resize(TEMPLATE_SIZE, 0xA0);
            frmt.insert(frmt.end(), entry.begin(), entry.end());
        }
        // The first two letters together are unique for each opcode: 255 gives 255 % 26 = 21, 'V',
        // and 255 / 26 = 9, 'j'. The opcode itself is the third byte, so an entry read from the
        // wrong place shows up.
        for (int opcode = 0; opcode < 256; ++opcode) {
            mne.push_back(uint8_t('A' + opcode % 26));
            mne.push_back(uint8_t('a' + opcode / 26));
            mne.push_back(uint8_t(opcode));
        }
    }
    void Write(const TempDir& dir) const {
        WriteFile(dir.File("65816.admd"), admd);
        WriteFile(dir.File("65816.frmt"), frmt);
        WriteFile(dir.File("65816.len"), len);
        WriteFile(dir.File("65816.mne"), mne);
    }
};

// Each test starts from unloaded global images without base, cursor or
// changes, and leaves them so.
class FormatTables : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The images are globals shared by all tests, and unloading alone does not put back the base,
    // cursor, path or dirty flag. Unload has to come before Save, because Save on a loaded and
    // changed image would write to its file.
    static void Reset() {
        for (CFileImage* image : {&g_romImage, &g_formatFiles[0], &g_formatFiles[1],
                                  &g_formatFiles[2], &g_formatFiles[3]}) {
            image->Unload();
            image->Save(); // clears a dirty flag: nothing is loaded to write
            image->SetBase(0);
            image->Seek(0);
            image->SetPath("");
        }
    }
    // Loads the given tables and a ROM of `romSize` counting bytes.
    int LoadWith(const TableSet& tables, uint32_t romSize = 0x8200) {
        tables.Write(dir);
        WriteFile(dir.File("rom.sfc"), Counting(romSize));
        g_romImage.SetPath(dir.File("rom.sfc").c_str());
        return LoadRomAndFormatFiles(dir.Path().c_str());
    }

    TempDir dir;
};

} // namespace

TEST_F(FormatTables, FileNamesInTableOrder) {
    EXPECT_STREQ(FORMAT_FILE_NAMES[FORMAT_ADMD], "65816.admd");
    EXPECT_STREQ(FORMAT_FILE_NAMES[FORMAT_FRMT], "65816.frmt");
    EXPECT_STREQ(FORMAT_FILE_NAMES[FORMAT_LEN], "65816.len");
    EXPECT_STREQ(FORMAT_FILE_NAMES[FORMAT_MNE], "65816.mne");
}

// The base of the ROM is its size modulo 0x8000, here 0x8200 - 0x8000 = 0x200. The tables have no
// header to skip and keep base 0.
TEST_F(FormatTables, LoadSetsPathsAndHeaderSkip) {
    ASSERT_EQ(LoadWith(TableSet()), 1);
    EXPECT_EQ(g_romImage.IsLoaded(), 1);
    EXPECT_EQ(g_romImage.GetBase(), 0x200);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_formatFiles[i].GetPath(), CString(dir.File(FORMAT_FILE_NAMES[i]).c_str()));
        EXPECT_EQ(g_formatFiles[i].IsLoaded(), 1);
        EXPECT_EQ(g_formatFiles[i].GetBase(), 0);
    }
    EXPECT_TRUE(FormatTablesUsable());
}

// The raw entries are shifted by one against the results: admd 3 gives mode 2, len 3 gives length
// 4. A len of 255 gives 256, which no longer fits in a byte, so lengths have to be held in a wider
// type.
TEST_F(FormatTables, Lookups) {
    TableSet tables;
    tables.admd[0xA9] = 1;  // MODE_IMM_MX
    tables.admd[0x80] = 3;  // MODE_REL8
    tables.admd[0xFF] = 27; // MODE_IMM16 named directly
    tables.len[0xA9] = 1;
    tables.len[0x22] = 3;
    tables.len[0x01] = 255;
    // Each entry takes three bytes, so this clears the second letter of opcode 0x42. Its first
    // letter is 'A' + 66 % 26 = 'O', and the zero ends the text there.
    tables.mne[0x42 * 3 + 1] = 0; // a one-character mnemonic
    ASSERT_EQ(LoadWith(tables), 1);

    EXPECT_EQ(LookupMode(0xA9), MODE_IMM_MX);
    EXPECT_EQ(LookupMode(0x80), MODE_REL8);
    EXPECT_EQ(LookupMode(0xFF), MODE_IMM16);
    EXPECT_EQ(LookupMode(0x00), 1);
    EXPECT_EQ(LookupLength(0xA9), 2);
    EXPECT_EQ(LookupLength(0x22), 4);
    EXPECT_EQ(LookupLength(0x01), 256);
    EXPECT_EQ(LookupLength(0x00), 1);
    EXPECT_EQ(LookupMnemonic(0x00), CString("Aa"));     // third byte 0 ends it
    EXPECT_EQ(LookupMnemonic(0x1B), CString("Bb\x1B")); // 27 = 'B' + 'a' + 1
    EXPECT_EQ(LookupMnemonic(0x42), CString("O"));
    EXPECT_EQ(LookupMnemonic(0xFF), CString("Vj\xFF"));

    // MODE_IMM16 is 26, so its template starts at 26 * 16 = 416, and the second byte read is 'A' +
    // 26.
    SeekTemplate(MODE_IMM16);
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].Tell(), uint64_t(MODE_IMM16 * 16));
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].ReadByte(), 'm');
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].ReadByte(), 'A' + MODE_IMM16);
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].ReadByte(), 1);
}

// Outside the tables a mode is -1, a length is 1 and a mnemonic is empty. Callers therefore have
// to test for mode -1, while a length of 1 cannot be told from a real one.
TEST_F(FormatTables, LookupsOutsideTablesGiveFixedResults) {
    ASSERT_EQ(LoadWith(TableSet()), 1);
    // Opcodes outside 0..255 and modes without a template stay inside.
    EXPECT_EQ(LookupMode(256), -1);
    EXPECT_EQ(LookupMode(-1), -1);
    EXPECT_EQ(LookupLength(256), 1);
    EXPECT_TRUE(LookupMnemonic(256).IsEmpty());
    EXPECT_TRUE(LookupMnemonic(-1).IsEmpty());
    // The first mode without a template would start at 27 * 16 = 432, just past the end. The test
    // templates contain no zero byte, so reading 0 shows that the cursor is not on one of them.
    SeekTemplate(MODE_IMM16 + 1);
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].ReadByte(), 0);
    SeekTemplate(-1);
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].ReadByte(), 0);
    // And with no tables at all.
    Reset();
    EXPECT_EQ(LookupMode(0), -1);
    EXPECT_EQ(LookupLength(0), 1);
    EXPECT_TRUE(LookupMnemonic(0).IsEmpty());
    SeekTemplate(0);
    EXPECT_EQ(g_formatFiles[FORMAT_FRMT].ReadByte(), 0);
}

// Only MODE_IMM_MX is affected. When the deciding flag is 0 the operand is 16 bits wide: the mode
// becomes MODE_IMM16 and the length grows by one. In these rows opcodes whose low four bits are 9
// or 0xF follow M, and those with 0, 2 or 7 follow X. The flags are set to opposite values where
// possible, so that using the wrong one changes the result.
TEST_F(FormatTables, ImmediateWidthRule) {
    struct Case {
        int opcode;
        int mode;
        int m;
        int x;
        int expectedMode;
        int expectedLength; // from a length of 2
    };
    const Case cases[] = {
        {0xA9, MODE_IMM_MX, 0, 1, MODE_IMM16, 3}, // LDA #: M decides
        {0xA9, MODE_IMM_MX, 1, 0, MODE_IMM_MX, 2},
        {0xA2, MODE_IMM_MX, 1, 0, MODE_IMM16, 3}, // LDX #: X decides
        {0xA2, MODE_IMM_MX, 0, 1, MODE_IMM_MX, 2},
        {0x09, MODE_IMM_MX, 0, 1, MODE_IMM16, 3}, // ORA #: M decides
        {0x09, MODE_IMM_MX, 1, 0, MODE_IMM_MX, 2},
        {0xC0, MODE_IMM_MX, 1, 0, MODE_IMM16, 3}, // CPY #: X decides
        {0x0F, MODE_IMM_MX, 0, 1, MODE_IMM16, 3}, // low four bits 0xF
        {0x07, MODE_IMM_MX, 1, 0, MODE_IMM16, 3}, // low four bits 7
        {0xC2, 4, 0, 0, 4, 2},                    // other modes stand
        {0xA9, MODE_IMM16, 0, 0, MODE_IMM16, 2},
        {0x80, MODE_REL8, 0, 0, MODE_REL8, 2},
    };
    for (const Case& c : cases) {
        // The length is changed in place, so it starts again from 2 for each case.
        int length = 2;
        EXPECT_EQ(ApplyImmediateWidth(c.opcode, c.mode, c.m, c.x, &length), c.expectedMode)
            << std::hex << c.opcode << " m " << c.m << " x " << c.x;
        EXPECT_EQ(length, c.expectedLength) << std::hex << c.opcode;
        // The length pointer may be left out; the mode must come out the same without it.
        EXPECT_EQ(ApplyImmediateWidth(c.opcode, c.mode, c.m, c.x), c.expectedMode);
    }
}

// The lookups and the width rule work as a pair: the length is looked up first, as 1 + 1 = 2, and
// the rule then raises it to 3 when M is 0. X stays 1 throughout, so the change can come only from
// M.
TEST_F(FormatTables, ImmediateWidthFromTables) {
    TableSet tables;
    tables.admd[0xA9] = 1;
    tables.len[0xA9] = 1;
    ASSERT_EQ(LoadWith(tables), 1);
    for (int m : {0, 1}) {
        int length = LookupLength(0xA9);
        int mode = ApplyImmediateWidth(0xA9, LookupMode(0xA9), m, 1, &length);
        EXPECT_EQ(mode, m ? MODE_IMM_MX : MODE_IMM16);
        EXPECT_EQ(length, m ? 2 : 3);
    }
}

// The three tables indexed by opcode must cover all 256 opcodes, which takes 256, 256 and 768
// bytes; longer ones pass. Every mode named in admd needs a complete 16-byte template, and the
// template of MODE_IMM16 must exist even if no opcode names it, because the width rule can switch
// to it.
TEST_F(FormatTables, DamagedTablesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(TableSet&);
        int expected;
    };
    const Case cases[] = {
        {"admd 255 bytes", [](TableSet& t) { t.admd.resize(255); }, 0},
        {"admd empty", [](TableSet& t) { t.admd.clear(); }, 0},
        {"len 255 bytes", [](TableSet& t) { t.len.resize(255); }, 0},
        {"mne 767 bytes", [](TableSet& t) { t.mne.resize(767); }, 0},
        {"admd value 0", [](TableSet& t) { t.admd[0x80] = 0; }, 0},
        {"frmt without MODE_IMM16", [](TableSet& t) { t.frmt.resize(26 * 16); }, 0},
        {"frmt one byte short", [](TableSet& t) { t.frmt.pop_back(); }, 0},
        {"mode 40 without template", [](TableSet& t) { t.admd[0x10] = 41; }, 0},
        {"mode 254 without template", [](TableSet& t) { t.admd[0x10] = 255; }, 0},
        {"mode 40 with template",
         [](TableSet& t) {
             // An entry of 41 means mode 40, whose template ends at 41 * 16 = 656 bytes. The set
             // has only 432, so the template table must grow along with the entry.
             t.admd[0x10] = 41;
             t.frmt.resize(41 * 16, 0xA0);
         },
         1},
        {"longer tables",
         [](TableSet& t) {
             t.admd.resize(300, 2);
             t.len.resize(300);
             t.mne.resize(900, 'X');
         },
         1},
        {"len values above 3", [](TableSet& t) { t.len[0x00] = 200; }, 1},
    };
    for (const Case& c : cases) {
        // Images are reset and the tables built afresh for each case, so neither an earlier load
        // nor earlier damage can affect the result.
        Reset();
        TableSet tables;
        c.damage(tables);
        EXPECT_EQ(LoadWith(tables), c.expected) << c.what;
        EXPECT_EQ(FormatTablesUsable(), c.expected == 1) << c.what;
        // Refused tables also leave the ROM unloaded, although its own file is fine.
        EXPECT_EQ(g_romImage.IsLoaded(), c.expected) << c.what;
        // Lookups on refused tables still stay inside their buffers.
        for (int opcode = 0; opcode < 256; ++opcode) {
            LookupMode(opcode);
            LookupLength(opcode);
            // With 767 bytes of mnemonics the entry of opcode 255 starts at 765 and has just two
            // bytes left, which is where a lookup of three bytes would run over.
            EXPECT_LE(LookupMnemonic(opcode).GetLength(), 3);
        }
    }
}

// The tables load in the order of FORMAT_FILE_NAMES and the first failure ends the load. Tables
// before it are loaded, the failing one loses its buffer, and those after it keep what they held.
TEST_F(FormatTables, EachMissingTableStopsTheLoad) {
    for (int missing = 0; missing < 4; ++missing) {
        Reset();
        // A complete load comes first in each round, so that the later tables hold contents that
        // can be seen to survive.
        ASSERT_EQ(LoadWith(TableSet()), 1);
        ASSERT_EQ(::unlink(dir.File(FORMAT_FILE_NAMES[missing]).c_str()), 0);
        // The tables behind the missing one must not even be opened: make
        // them unreadable as tables, so a load of them would be noticed.
        for (int later = missing + 1; later < 4; ++later)
            WriteFile(dir.File(FORMAT_FILE_NAMES[later]), Bytes{0x77});

        g_romImage.SetPath(dir.File("rom.sfc").c_str());
        EXPECT_EQ(LoadRomAndFormatFiles(dir.Path().c_str()), 0) << missing;
        EXPECT_EQ(g_romImage.IsLoaded(), 0);
        // The ROM gives up its buffer too, so a stopped load leaves no old image in memory.
        EXPECT_FALSE(g_romImage.HasBuffer());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g_formatFiles[i].GetPath(), CString(dir.File(FORMAT_FILE_NAMES[i]).c_str()));
        for (int before = 0; before < missing; ++before)
            EXPECT_EQ(g_formatFiles[before].IsLoaded(), 1) << missing;
        EXPECT_EQ(g_formatFiles[missing].IsLoaded(), 0);
        EXPECT_FALSE(g_formatFiles[missing].HasBuffer());
        for (int later = missing + 1; later < 4; ++later) {
            EXPECT_EQ(g_formatFiles[later].IsLoaded(), 1); // still the earlier load
            // The later files now hold a single byte, so a size above 1 shows that they were not
            // read again.
            EXPECT_GT(g_formatFiles[later].GetSize(), 1u);
        }

        // Once the files are back, the next load succeeds.
        TableSet().Write(dir);
        EXPECT_EQ(LoadRomAndFormatFiles(dir.Path().c_str()), 1) << missing;
        EXPECT_EQ(g_romImage.IsLoaded(), 1);
    }
}

// The loader's result speaks for the tables alone, so a caller that needs the ROM must ask
// IsLoaded as well.
TEST_F(FormatTables, RomThatDoesNotLoadKeepsItsSize) {
    ASSERT_EQ(LoadWith(TableSet(), 0x8000 + 512), 1);
    ASSERT_EQ(::unlink(dir.File("rom.sfc").c_str()), 0);
    // The first load already set the base to 512. Clearing it makes sure that the 512 found below
    // was set by the second load.
    g_romImage.SetBase(0);
    // The tables load, so the result is 1; the ROM is not loaded, and the
    // header rule uses the size the image kept.
    EXPECT_EQ(LoadRomAndFormatFiles(dir.Path().c_str()), 1);
    EXPECT_EQ(g_romImage.IsLoaded(), 0);
    EXPECT_EQ(g_romImage.GetBase(), 512);
}

// Loading again reads the file anew: a change that was not saved is lost together with its dirty
// flag, but the cursor stays where it was.
TEST_F(FormatTables, LoadKeepsRomCursorAndClearsDirtyFlag) {
    ASSERT_EQ(LoadWith(TableSet()), 1);
    g_romImage.Seek(0x10);
    g_romImage.WriteByte(0xEE);
    uint64_t cursor = g_romImage.Tell();
    ASSERT_EQ(LoadRomAndFormatFiles(dir.Path().c_str()), 1);
    EXPECT_EQ(g_romImage.Tell(), cursor);
    EXPECT_EQ(g_romImage.IsDirty(), 0);
    EXPECT_EQ(g_romImage.ByteAt(0x10), 0x10); // the patch is gone from memory
}

// A failed load drops the changed ROM from memory while its path still names the file. Save must
// then count as done, clear the flag and leave the file alone, rather than write out an image that
// is no longer there.
TEST_F(FormatTables, PatchThenFailedLoadThenSaveWritesNothing) {
    ASSERT_EQ(LoadWith(TableSet()), 1);
    g_romImage.Seek(0);
    g_romImage.WriteByte(0xEE);
    ::unlink(dir.File("65816.len").c_str());
    ASSERT_EQ(LoadRomAndFormatFiles(dir.Path().c_str()), 0);
    EXPECT_EQ(g_romImage.Save(), 1);
    EXPECT_EQ(g_romImage.IsDirty(), 0);
    EXPECT_EQ(ReadFile(dir.File("rom.sfc")), Counting(0x8200));
}

// The header is whatever exceeds a multiple of 0x8000: 33280 - 32768 = 512, and 524800 = 16 *
// 32768 + 512. The largest result is 0x7FFF, so even a size of 0xFFFFFFFF gives a value that fits
// int32_t.
TEST_F(FormatTables, HeaderSizes) {
    struct Case {
        uint32_t size;
        int32_t header;
    };
    const Case cases[] = {
        {0, 0},           {32767, 0},           {32768, 0},           {32769, 1},
        {33280, 512},     {524800, 512},        {1048576, 0},         {1049088, 512},
        {0xFFFF, 0x7FFF}, {0xFFFFFFFF, 0x7FFF}, {0x7FFFFFFF, 0x7FFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeaderSizeFor(c.size), c.header) << c.size;
}

// Runs the same rule through a whole load. An empty ROM file does not make the load fail, and the
// size still counts the header that the base skips.
TEST_F(FormatTables, HeaderSkipAppliedOnLoad) {
    const uint32_t sizes[] = {0, 32767, 32768, 32769, 33280};
    for (uint32_t size : sizes) {
        Reset();
        ASSERT_EQ(LoadWith(TableSet(), size), 1) << size;
        EXPECT_EQ(g_romImage.GetBase(), HeaderSizeFor(size)) << size;
        EXPECT_EQ(g_romImage.GetSize(), size);
    }
}

TEST_F(FormatTables, GeneratedTablesBesideProgramAreUsable) {
    // The build writes the four table files beside every program.
    CString programDir = GetProgramDirectory();
    // Only the first table decides whether to skip. If it is there and another one is not, the
    // test fails.
    if (::access((programDir + "/65816.admd").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no table files beside " << programDir.c_str();
    WriteFile(dir.File("rom.sfc"), Counting(1024));
    // The ROM comes from the temporary directory and the tables from the program's directory; the
    // two need not be together.
    g_romImage.SetPath(dir.File("rom.sfc").c_str());
    EXPECT_EQ(LoadRomAndFormatFiles(programDir), 1);
    EXPECT_TRUE(FormatTablesUsable());
}
