// Bad inputs a user can produce, each taken end to end through what the Load
// command, a run and the Save command do (LoadRomAndFormatFiles, the run on
// the recording view, CFileImage::Save), with what the user then sees.
// Nothing may crash or hang, no failure may pass for success, and the ROM
// file on disk is only ever the original or exactly what was saved.
#include "Sandbox.h"

#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "RecordingView.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace sandbox;

namespace {

const std::string& ProgramDir() {
    static const std::string dir = GetProgramDirectory().str();
    return dir;
}

// The shipped tables, copied into `dir` and owned by nobody, so that an
// unprivileged child can open them for reading and writing as Load does.
void CopyShippedTables(const std::string& dir) {
    for (const char* name : FORMAT_FILE_NAMES) {
        std::string path = dir + "/" + name;
        ASSERT_TRUE(WriteFile(path, ReadFile(ProgramDir() + "/" + name))) << path;
        ASSERT_TRUE(GiveToUser(path));
    }
}

// What Load leaves behind, in the terms the window shows it: whether the
// message line reads "Can't find ASM format files" (tables refused), and
// whether Start can run (a loaded ROM).
struct LoadOutcome {
    bool tablesFound;
    bool romLoaded;
};

LoadOutcome Load(const std::string& rom, const std::string& tableDir) {
    g_romImage.Unload();
    g_romImage.SetPath(rom.c_str());
    bool tables = LoadRomAndFormatFiles(tableDir.c_str()) == 1;
    return {tables, g_romImage.IsLoaded() == 1};
}

// The same in a child that has dropped to the user nobody: bit 0 tables
// found, bit 1 ROM loaded.
LoadOutcome LoadAsNobody(const std::string& rom, const std::string& tableDir) {
    int result = RunAsNobody([&] {
        LoadOutcome o = Load(rom, tableDir);
        return (o.tablesFound ? 1 : 0) | (o.romLoaded ? 2 : 0);
    });
    EXPECT_GE(result, 0) << "the child could not drop to nobody";
    return {(result & 1) != 0, (result & 2) != 0};
}

// A whole run in the given notation and range over the loaded image.
struct RunOutcome {
    bool refused; // nothing changed on screen
    std::vector<std::string> lines;
    std::vector<uint32_t> offsets;
};

RunOutcome RunOver(int notation, int rangeMode, const std::string& start, const std::string& end) {
    RecordingView view;
    view.offsetMode = notation;
    view.rangeMode = rangeMode;
    view.startText = start;
    view.endText = end;
    view.Install();
    DisassemblyThread(&g_runBindings);
    g_runBindings = RunBindings();
    bool cleared = false;
    for (const auto& call : view.calls)
        cleared |= call.kind == RecordingView::RESET_CONTENT;
    EXPECT_EQ(view.caption, "Start");
    EXPECT_EQ(g_isRunning, 0);
    EXPECT_EQ(g_stopRequested, 0);
    RunOutcome out{!cleared, {}, {}};
    for (size_t i = 0; i < view.lines.size(); ++i) {
        if (view.lines[i].empty())
            continue;
        out.lines.push_back(view.lines[i]);
        out.offsets.push_back(view.lineOffsets[i]);
    }
    return out;
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        g_offsetMode = OFFSET_DECIMAL;
    }
    void TearDown() override {
        g_romImage.Unload();
        g_romImage.SetBase(0);
        g_offsetMode = OFFSET_DECIMAL;
    }
    TempDir m_dir;
};

} // namespace

// ---------------------------------------------------------------------------
// The ROM file as the user picks it. Each row: how the file is made, and what
// Load gives. The tables are always the shipped ones, so the message line
// never shows "Can't find ASM format files" here; a ROM that does not load
// leaves Start doing nothing (and the old listing on screen).
TEST_F(BadInput, RomFiles) {
    const std::string tables = m_dir / "tables";
    ASSERT_EQ(::mkdir(tables.c_str(), 0755), 0);
    CopyShippedTables(tables);

    struct Case {
        const char* name;
        std::function<std::string()> make; // gives the path the user picks
        bool asNobody;
        bool loads;
        uint32_t size; // when it loads
        int32_t header;
    };
    const std::string d = m_dir.Path();
    const Case cases[] = {
        {"a directory",
         [&] {
             ::mkdir((d + "/dir.smc").c_str(), 0755);
             return d + "/dir.smc";
         },
         false, false, 0, 0},
        {"a named pipe (would block a read)",
         [&] {
             ::mkfifo((d + "/pipe.smc").c_str(), 0666);
             return d + "/pipe.smc";
         },
         false, false, 0, 0},
        {"a device", [] { return std::string("/dev/null"); }, false, false, 0, 0},
        {"missing (typed in)", [&] { return d + "/missing.smc"; }, false, false, 0, 0},
        {"a dangling link",
         [&] {
             ::symlink((d + "/gone.smc").c_str(), (d + "/link.smc").c_str());
             return d + "/link.smc";
         },
         false, false, 0, 0},
        {"unreadable (mode 000)",
         [&] {
             WriteFile(d + "/noread.smc", PatternBytes(1024));
             ::chmod((d + "/noread.smc").c_str(), 0);
             return d + "/noread.smc";
         },
         true, false, 0, 0},
        {"read-only (mode 444)",
         [&] {
             WriteFile(d + "/readonly.smc", PatternBytes(1024));
             ::chmod((d + "/readonly.smc").c_str(), 0444);
             return d + "/readonly.smc";
         },
         true, true, 0, 0},
        {"0 bytes",
         [&] {
             WriteFile(d + "/empty.smc", {});
             return d + "/empty.smc";
         },
         false, true, 0, 0},
        {"1 byte",
         [&] {
             WriteFile(d + "/one.smc", {0xA9});
             return d + "/one.smc";
         },
         false, true, 1, 0},
        {"32 KiB + 512 (a copier header)",
         [&] {
             WriteFile(d + "/header.smc", PatternBytes(0x8000 + 512));
             return d + "/header.smc";
         },
         false, true, 0x8000 + 512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.make();
        // Only a regular file has contents to compare (a pipe or a device
        // would block or never end).
        struct stat st;
        const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        Bytes before = regular ? ReadFile(path) : Bytes();
        LoadOutcome o = c.asNobody ? LoadAsNobody(path, tables) : Load(path, tables);
        EXPECT_TRUE(o.tablesFound);
        EXPECT_EQ(o.romLoaded, c.loads);
        if (!c.asNobody && c.loads) {
            EXPECT_EQ(g_romImage.GetSize(), c.size);
            EXPECT_EQ(g_romImage.GetBase(), c.header);
            // A whole run over it lists what the image holds and ends; an
            // image without bytes has none at the start: refused.
            RunOutcome run = RunOver(OFFSET_HEX, RANGE_END_OFFSET, "0", "7FFFFFFF");
            EXPECT_EQ(run.refused, c.size == 0);
            EXPECT_EQ(run.lines.empty(), c.size == 0);
        }
        if (!c.loads && !c.asNobody) {
            // Start does nothing without a loaded ROM: the run finds no bytes.
            RunOutcome run = RunOver(OFFSET_HEX, RANGE_END_OFFSET, "0", "10");
            EXPECT_TRUE(run.lines.empty());
        }
        if (regular) {
            EXPECT_EQ(ReadFile(path), before) << "Load changed the file";
        }
    }
}

// A ROM on a read-only file system (the superuser cannot write there
// either) loads and lists, as Load only reads; a patched image's Save fails
// with the reason and keeps the changes.
TEST_F(BadInput, RomOnReadOnlyFileSystem) {
    const std::string ro = m_dir / "ro";
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    Bytes original = PatternBytes(4096, 3);
    ASSERT_TRUE(WriteFile(ro + "/game.smc", original));
    ReadOnlyMount mount(ro);
    if (!mount.Ok())
        GTEST_SKIP() << "cannot mount read-only here (" << mount.Error() << ")";
    LoadOutcome o = Load(ro + "/game.smc", ProgramDir());
    EXPECT_TRUE(o.tablesFound);
    EXPECT_TRUE(o.romLoaded);
    EXPECT_FALSE(RunOver(OFFSET_HEX, RANGE_END_OFFSET, "0", "10").lines.empty());
    g_romImage.Seek(0);
    g_romImage.WriteByte(0xEA);
    EXPECT_EQ(g_romImage.Save(), 0);
    EXPECT_EQ(g_romImage.GetError(), "Read-only file system");
    EXPECT_TRUE(g_romImage.IsDirty());
    EXPECT_EQ(ReadFile(ro + "/game.smc"), original);
}

// 64 MiB and a header: loads whole, the header is skipped, and a run at the
// very end stops at the image's last byte.
TEST_F(BadInput, RomOf64MiB) {
    const std::string path = m_dir / "big.smc";
    Bytes big(64u << 20, 0xEA); // NOP, one byte each
    big.insert(big.begin(), 512, 0x00);
    big[big.size() - 1] = 0xA9; // LDA # cut by the end of the image
    ASSERT_TRUE(WriteFile(path, big));
    LoadOutcome o = Load(path, ProgramDir());
    ASSERT_TRUE(o.tablesFound && o.romLoaded);
    EXPECT_EQ(g_romImage.GetSize(), big.size());
    EXPECT_EQ(g_romImage.GetBase(), 512);
    RunOutcome run = RunOver(OFFSET_HEX, RANGE_END_OFFSET, "3FFFFFC", "7FFFFFFF");
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.offsets.back(), 0x3FFFFFFu);
    EXPECT_EQ(run.lines.back().substr(0, 14), "FF/FFFF: A9   ") << "no byte behind the end shown";
}

// A file of 4 GiB and more (a disk image picked by mistake), made sparse
// here: the image counts in 32 bits, so it does not load at all rather than
// load a part that a later Save would write back as the whole file. No
// message, as for any ROM that does not load; the file stays as it was.
TEST_F(BadInput, RomOf4GiBOrMore) {
    const std::string path = m_dir / "disk.img";
    const off_t size = off_t(1) << 32; // one byte more than the image can count
    ASSERT_TRUE(WriteFile(path, {0xA9, 0x01}));
    if (::truncate(path.c_str(), size) != 0)
        GTEST_SKIP() << "no file of 4 GiB here (" << std::strerror(errno) << ")";
    LoadOutcome o = Load(path, ProgramDir());
    EXPECT_TRUE(o.tablesFound);
    EXPECT_FALSE(o.romLoaded);
    EXPECT_TRUE(RunOver(OFFSET_HEX, RANGE_END_OFFSET, "0", "10").lines.empty());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
}

// ---------------------------------------------------------------------------
// The table files beside the program: each missing, empty, cut short by one
// byte, a directory, or with contents the lookups cannot serve. Every row
// ends the same for the user: "Can't find ASM format files" in the message
// line, and no ROM to run on.
TEST_F(BadInput, TableFiles) {
    const std::string rom = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, PatternBytes(2048, 5)));

    struct Case {
        const char* name;
        int table;
        std::function<void(const std::string& path, Bytes& bytes)> spoil;
    };
    const Case cases[] = {
        {"65816.admd missing", FORMAT_ADMD,
         [](const std::string& p, Bytes&) { ::unlink(p.c_str()); }},
        {"65816.frmt missing", FORMAT_FRMT,
         [](const std::string& p, Bytes&) { ::unlink(p.c_str()); }},
        {"65816.len missing", FORMAT_LEN,
         [](const std::string& p, Bytes&) { ::unlink(p.c_str()); }},
        {"65816.mne missing", FORMAT_MNE,
         [](const std::string& p, Bytes&) { ::unlink(p.c_str()); }},
        {"65816.admd empty", FORMAT_ADMD, [](const std::string&, Bytes& b) { b.clear(); }},
        {"65816.frmt empty", FORMAT_FRMT, [](const std::string&, Bytes& b) { b.clear(); }},
        {"65816.len empty", FORMAT_LEN, [](const std::string&, Bytes& b) { b.clear(); }},
        {"65816.mne empty", FORMAT_MNE, [](const std::string&, Bytes& b) { b.clear(); }},
        {"65816.admd cut to 255", FORMAT_ADMD, [](const std::string&, Bytes& b) { b.resize(255); }},
        {"65816.frmt one byte short of its last template", FORMAT_FRMT,
         [](const std::string&, Bytes& b) { b.resize(b.size() - 1); }},
        {"65816.len cut to 255", FORMAT_LEN, [](const std::string&, Bytes& b) { b.resize(255); }},
        {"65816.mne cut to 767", FORMAT_MNE, [](const std::string&, Bytes& b) { b.resize(767); }},
        {"65816.admd names a mode beyond the templates", FORMAT_ADMD,
         [](const std::string&, Bytes& b) { b[0xEA] = 0xFF; }},
        {"65816.admd holds a 0", FORMAT_ADMD, [](const std::string&, Bytes& b) { b[0x42] = 0; }},
        {"65816.mne is a directory", FORMAT_MNE,
         [](const std::string& p, Bytes&) {
             ::unlink(p.c_str());
             ::mkdir(p.c_str(), 0755);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = m_dir / ("t" + std::to_string(&c - cases));
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        CopyShippedTables(dir);
        const std::string path = dir + "/" + FORMAT_FILE_NAMES[c.table];
        Bytes bytes = ReadFile(path);
        c.spoil(path, bytes);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ASSERT_TRUE(WriteFile(path, bytes));
        }
        LoadOutcome o = Load(rom, dir);
        EXPECT_FALSE(o.tablesFound);
        EXPECT_FALSE(o.romLoaded);
        EXPECT_TRUE(RunOver(OFFSET_HEX, RANGE_END_OFFSET, "0", "10").lines.empty());
    }

    // Tables are only read: ones that nobody may write load, one that
    // nobody may read is refused.
    const std::string dir = m_dir / "locked";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    CopyShippedTables(dir);
    for (const char* name : FORMAT_FILE_NAMES)
        ASSERT_TRUE(TakeWriteFromUser(dir + "/" + name));
    ASSERT_TRUE(GiveToUser(rom));
    LoadOutcome o = LoadAsNobody(rom, dir);
    EXPECT_TRUE(o.tablesFound);
    EXPECT_TRUE(o.romLoaded);
    ASSERT_EQ(::chmod((dir + "/65816.len").c_str(), 0), 0);
    o = LoadAsNobody(rom, dir);
    EXPECT_FALSE(o.tablesFound);
    EXPECT_FALSE(o.romLoaded);
}

// ---------------------------------------------------------------------------
// Save after a patch, when the file on disk has changed under the program.
// A failed Save says so (result 0) and keeps the changes (still dirty), so
// the user can save again; the file is left as it was. A successful Save
// leaves the file byte for byte what the image holds.
class SaveCase : public BadInput {
protected:
    const Bytes m_original = PatternBytes(40 * 1024, 9);
    Bytes m_patched;

    // Loads `path` and patches byte 0x100.
    void LoadAndPatch(const std::string& path) {
        g_romImage.SetPath(path.c_str());
        ASSERT_EQ(g_romImage.Load(), 1);
        g_romImage.Seek(0x100);
        g_romImage.WriteByte(uint8_t(m_original[0x100] ^ 0xFF));
        m_patched = m_original;
        m_patched[0x100] ^= 0xFF;
    }

    // As the unprivileged user: loads `path`, patches byte 0x100, then
    // gives what `then` gives (10 when the load failed). m_patched is the
    // file the patch makes.
    int PatchAsNobody(const std::string& path, const std::function<int()>& then) {
        m_patched = m_original;
        m_patched[0x100] ^= 0xFF;
        return RunAsNobody([&] {
            g_romImage.SetPath(path.c_str());
            if (g_romImage.Load() != 1)
                return 10;
            g_romImage.Seek(0x100);
            g_romImage.WriteByte(m_patched[0x100]);
            return then();
        });
    }

    // The same, calling `beforeSave` (false: it failed), then saving. Gives
    // 0 when the Save failed and kept the changes.
    int PatchThenFailedSaveAsNobody(const std::string& path,
                                    const std::function<bool()>& beforeSave) {
        return PatchAsNobody(path, [&] {
            if (!beforeSave())
                return 11;
            int saved = g_romImage.Save();
            return saved == 0 && g_romImage.IsDirty() ? 0 : 12;
        });
    }
};

TEST_F(SaveCase, FileRemovedBeforeSave) {
    const std::string path = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(path, m_original));
    LoadAndPatch(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The image sees that the file is gone (the window asks before it
    // saves); saved all the same, the file holds the image again.
    EXPECT_EQ(g_romImage.ChangedOnDisk(), 1);
    EXPECT_EQ(g_romImage.Save(), 1);
    EXPECT_FALSE(g_romImage.IsDirty());
    EXPECT_EQ(ReadFile(path), m_patched);
}

TEST_F(SaveCase, FileReplacedByDirectory) {
    const std::string path = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(path, m_original));
    LoadAndPatch(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(g_romImage.Save(), 0);
    EXPECT_TRUE(g_romImage.IsDirty());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SaveCase, FileGrewOrShrankSinceLoad) {
    const std::string path = m_dir / "game.smc";
    for (size_t size : {size_t(100), size_t(80 * 1024)}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteFile(path, m_original));
        LoadAndPatch(path);
        ASSERT_TRUE(WriteFile(path, PatternBytes(size, 11)));
        EXPECT_EQ(g_romImage.Save(), 1);
        EXPECT_EQ(ReadFile(path), m_patched) << "the file is exactly what was saved";
    }
}

TEST_F(SaveCase, FileMadeReadOnly) {
    // As the user nobody, who owns the file and takes away its write right.
    const std::string path = m_dir / "game.smc";
    ASSERT_TRUE(WriteFile(path, m_original));
    ASSERT_TRUE(GiveToUser(path));
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0777), 0); // room for the replacement file
    EXPECT_EQ(PatchThenFailedSaveAsNobody(path, [&] { return ::chmod(path.c_str(), 0444) == 0; }),
              0);
    EXPECT_EQ(ReadFile(path), m_original);
    // The failure says why, and once the user gives the write right back
    // the kept changes save.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    int saved = PatchAsNobody(path, [&] {
        ::chmod(path.c_str(), 0444);
        if (g_romImage.Save() != 0 || g_romImage.GetError() != "Permission denied")
            return 11;
        ::chmod(path.c_str(), 0644);
        return g_romImage.Save() == 1 && !g_romImage.IsDirty() ? 0 : 12;
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFile(path), m_patched);
}

// The user's own writable ROM in a folder the user may not write: no copy
// can be put beside it, so Save writes the file in place, as an editor
// does, keeping the old bytes in the user's cache folder until the new ones
// are on disk, and leaves nothing else in either folder.
TEST_F(SaveCase, FolderNotWritable) {
    const std::string dir = m_dir / "shared";
    const std::string cache = m_dir / "cache";
    ASSERT_EQ(::mkdir(cache.c_str(), 0755), 0);
    ASSERT_TRUE(GiveToUser(cache));
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", cache.c_str(), 1), 0);
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/game.smc";
    ASSERT_TRUE(WriteFile(path, m_original));
    ASSERT_TRUE(GiveToUser(path));       // the user's file
    ASSERT_TRUE(TakeWriteFromUser(dir)); // in a folder the user may not write
    int saved = PatchAsNobody(
        path, [] { return g_romImage.Save() == 1 && !g_romImage.IsDirty() ? 0 : 12; });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadFile(path), m_patched);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"game.smc"});
    EXPECT_TRUE(std::filesystem::is_empty(cache + "/zova"));
    ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(SaveCase, FileSystemMadeReadOnly) {
    const std::string dir = m_dir / "media";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string path = dir + "/game.smc";
    ASSERT_TRUE(WriteFile(path, m_original));
    LoadAndPatch(path);
    ReadOnlyMount mount(dir);
    if (!mount.Ok())
        GTEST_SKIP() << "cannot mount read-only here (" << mount.Error() << ")";
    EXPECT_EQ(g_romImage.Save(), 0);
    EXPECT_TRUE(g_romImage.IsDirty());
    EXPECT_EQ(ReadFile(path), m_original);
}

TEST_F(SaveCase, DiskFullAtSave) {
    // A 64 KiB file system holding the 40 KiB ROM: the new contents do not
    // fit beside the old ones, so they are written over them, in place.
    const std::string dir = m_dir / "small";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    SmallFileSystem fs(dir, 64);
    if (!fs.Ok())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << fs.Error() << ")";
    const std::string path = dir + "/game.smc";
    ASSERT_TRUE(WriteFile(path, m_original));
    LoadAndPatch(path);
    EXPECT_EQ(g_romImage.Save(), 1);
    EXPECT_FALSE(g_romImage.IsDirty());
    EXPECT_EQ(ReadFile(path), m_patched);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"game.smc"}) << "no partial file left behind";
}

// ---------------------------------------------------------------------------
// Start and end texts of every kind, over a ROM of 64 one-byte instructions
// (NOP), so that the listing's length is the number of bytes listed. Texts
// are read leniently and never rejected; what is refused changes nothing on
// screen; a range past the image ends at its last byte.
TEST_F(BadInput, StartAndEndTexts) {
    const std::string rom = m_dir / "nops.smc";
    ASSERT_TRUE(WriteFile(rom, Bytes(64, 0xEA)));
    ASSERT_TRUE(Load(rom, ProgramDir()).romLoaded);

    constexpr int REFUSED = -1;
    struct Case {
        int notation;
        int range;
        const char* start;
        const char* end;
        int lines; // or REFUSED
        uint32_t first;
    };
    const Case cases[] = {
        {OFFSET_HEX, RANGE_END_OFFSET, "", "", 1, 0},           // empty texts read as 0
        {OFFSET_HEX, RANGE_END_OFFSET, "0", "3F", 64, 0},       // the whole image
        {OFFSET_HEX, RANGE_END_OFFSET, "0", "FFFF", 64, 0},     // past the end: ends there
        {OFFSET_HEX, RANGE_END_OFFSET, "0", "7FFFFFFF", 64, 0}, // the largest end accepted
        {OFFSET_HEX, RANGE_END_OFFSET, "0", "80000000", REFUSED, 0},
        {OFFSET_HEX, RANGE_END_OFFSET, "10", "4", REFUSED, 0},   // end below start
        {OFFSET_HEX, RANGE_END_OFFSET, "-1", "-1", REFUSED, 0},  // 0xFFFFFFFF
        {OFFSET_HEX, RANGE_END_OFFSET, "G1", "1G", 2, 0},        // leading digits only
        {OFFSET_HEX, RANGE_END_OFFSET, "0x10", "0X11", 2, 0x10}, // a 0x prefix
        {OFFSET_HEX, RANGE_END_OFFSET, " \t3f", "3f", 1, 0x3F},  // blanks, lower case
        {OFFSET_HEX, RANGE_END_OFFSET, "40", "50", REFUSED, 0},  // start behind the image
        {OFFSET_HEX, RANGE_END_OFFSET, "FFFFFFFF", "7FFFFFFF", REFUSED, 0},
        {OFFSET_HEX, RANGE_END_OFFSET, "\xA0\xFF", "", 1, 0}, // no digits at all
        {OFFSET_DECIMAL, RANGE_END_OFFSET, "63", "999999", 1, 63},
        {OFFSET_DECIMAL, RANGE_END_OFFSET, "1A", "4294967296", REFUSED, 0}, // saturates
        {OFFSET_HIROM, RANGE_END_OFFSET, "C00000", "C0000F", 16, 0},
        {OFFSET_HIROM, RANGE_END_OFFSET, "000000", "C00000", REFUSED, 0}, // wraps below 0
        {OFFSET_LOROM, RANGE_END_OFFSET, "008000", "00800F", 16, 0},
        {OFFSET_LOROM, RANGE_END_OFFSET, "000010", "00B456", 48, 0x10}, // bit 15 as if set
        {OFFSET_HEX, RANGE_BYTE_COUNT, "0", "10", 10, 0},               // counts are decimal
        {OFFSET_HEX, RANGE_BYTE_COUNT, "0", "0", 1, 0},                 // a count of 0
        {OFFSET_HEX, RANGE_BYTE_COUNT, "0", "abc", 1, 0},               // no digits: 0
        {OFFSET_HEX, RANGE_BYTE_COUNT, "3E", "-1", 2, 0x3E},            // 0xFFFFFFFF: to the end
        {OFFSET_HEX, RANGE_OPCODE_COUNT, "0", "3", 3, 0},
        {OFFSET_HEX, RANGE_OPCODE_COUNT, "0", "99999999999", 64, 0},
        {OFFSET_LOROM, RANGE_OPCODE_COUNT, "008000", "2", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("start '") + c.start + "' end '" + c.end + "' notation " +
                     std::to_string(c.notation) + " range " + std::to_string(c.range));
        RunOutcome run = RunOver(c.notation, c.range, c.start, c.end);
        if (c.lines == REFUSED) {
            EXPECT_TRUE(run.refused);
            EXPECT_TRUE(run.lines.empty());
            continue;
        }
        EXPECT_FALSE(run.refused);
        ASSERT_EQ(run.lines.size(), size_t(c.lines));
        for (size_t i = 0; i < run.offsets.size(); ++i)
            EXPECT_EQ(run.offsets[i], c.first + i);
    }
}
