// Bad inputs in the real main window: what the user sees in the message
// line, the listing and the Start button after a Load, a run or a Save that
// meets a bad file, and what is left on disk.
#include "Sandbox.h"
#include "WindowDriver.h"

#include "DisasmApp.h"
#include "FormatTables.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "Run.h"
#include "WholeFile.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <sys/mount.h>

using namespace sandbox;
using namespace window_driver;

namespace {

const char* const NO_TABLES = "Can't find ASM format files";
// What a Load of the fixture's game.smc says.
const char* const LOADED_ROM =
    "Loaded game.smc: no valid ROM header (40960 bytes, 8192-byte copier header)";

// Runs `body` inside the real window's modal loop, then closes it once no
// run is left.
void InWindow(const std::function<void(CMainDialog&)>& body) {
    WaitForRunToEnd();
    g_stopRequested = 0;
    g_offsetMode = OFFSET_DECIMAL;
    {
        CMainDialog window;
        QTimer::singleShot(0, [&] {
            body(window);
            g_stopRequested = 1;
            WaitUntil([] { return !RunExists(); });
            window.EndDialog(IDCANCEL);
        });
        window.DoModal();
    }
    CFileDialog::SetTestHook({});
    WaitForRunToEnd();
    g_stopRequested = 0;
    g_offsetMode = OFFSET_DECIMAL;
    g_romImage.Unload();
    g_romImage.SetBase(0);
}

void Load(CMainDialog& window, const std::string& path) {
    AnswerFileDialogs(path);
    window.OnCommand(ID_FILE_LOAD, 0);
    CFileDialog::SetTestHook({});
}

void Save(CMainDialog& window) {
    window.OnCommand(ID_FILE_SAVE, 0);
}

QAbstractButton* StartButton(CMainDialog& window) {
    return qobject_cast<QAbstractButton*>(Control(window.m_hWnd, IDC_START));
}

// A Start click, and the wait for whatever it started.
void Start(CMainDialog& window) {
    QTest::mouseClick(StartButton(window), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([] { return !RunExists(); }));
    QCoreApplication::processEvents();
}

void Choose(CMainDialog& window, int comboId, int index) {
    auto* combo = qobject_cast<QComboBox*>(Control(window.m_hWnd, comboId));
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
}

void Type(CMainDialog& window, int editId, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(Control(window.m_hWnd, editId));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

std::string EditText(CMainDialog& window, int editId) {
    auto* edit = qobject_cast<QLineEdit*>(Control(window.m_hWnd, editId));
    return edit ? edit->text().toStdString() : std::string("<none>");
}

// The patch flow on listing row 0 with the first byte typed as `byte0`,
// and the wait for the run it starts.
bool PatchFirstRow(CMainDialog& window, const QString& byte0) {
    const bool answered = PatchRow(window, 0, byte0);
    EXPECT_TRUE(WaitUntil([] { return !RunExists(); }));
    return answered;
}

class WindowBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        m_rom = m_dir / "game.smc";
        ASSERT_TRUE(WriteFile(m_rom, m_original));
    }
    TempDir m_dir;
    std::string m_rom;
    const Bytes m_original = PatternBytes(40 * 1024, 21);
};

} // namespace

// Load of what is not a ROM the program can use. The window keeps what it
// had: a folder is not accepted by the open-file dialog at all. A file that
// cannot be written (here on a read-only file system) loads and lists, as
// Load only reads; a patch's Save then says why it failed.
TEST_F(WindowBadInput, LoadOfFolderOrReadOnlyRom) {
    const std::string folder = m_dir / "folder.smc";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string ro = m_dir / "ro";
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(ro + "/locked.smc", PatternBytes(1024, 4)));
    InWindow([&](CMainDialog& window) {
        Load(window, m_rom);
        ASSERT_TRUE(g_romImage.IsLoaded());
        Start(window);
        const std::vector<std::string> listing = Listing(window);
        ASSERT_FALSE(listing.empty());

        Load(window, folder);
        EXPECT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetPath().str(), m_rom) << "a folder was taken as the ROM";
        EXPECT_EQ(MessageLine(window), LOADED_ROM);

        // A ROM of 4 GiB or more (sparse here) is refused, with the limit.
        const std::string huge = m_dir / "huge.smc";
        ASSERT_TRUE(WriteFile(huge, {}));
        if (::truncate(huge.c_str(), (off_t(1) << 32) + 1) == 0) {
            Load(window, huge);
            EXPECT_FALSE(g_romImage.IsLoaded());
            EXPECT_EQ(MessageLine(window), "Can't load huge.smc: " + FileTooLargeReason());
            Load(window, m_rom);
            EXPECT_EQ(MessageLine(window), LOADED_ROM) << "a later success keeps a stale message";
        }

        ReadOnlyMount mount(ro);
        if (!mount.Ok()) {
            std::printf("skipped: cannot mount read-only here (%s)\n", mount.Error().c_str());
            return;
        }
        Load(window, ro + "/locked.smc");
        EXPECT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(MessageLine(window),
                  "Loaded locked.smc: no valid ROM header (1024 bytes, no copier header)");
        EXPECT_TRUE(Listing(window).empty()) << "the earlier ROM's listing stayed";
        Start(window);
        EXPECT_FALSE(Listing(window).empty());
        ASSERT_TRUE(PatchFirstRow(window, "EA"));
        Save(window);
        EXPECT_EQ(MessageLine(window), "Can't save locked.smc: Read-only file system");
        EXPECT_TRUE(g_romImage.IsDirty());
        EXPECT_EQ(ReadFile(ro + "/locked.smc"), PatternBytes(1024, 4));
    });
}

// A ROM of 0 bytes has no byte at any start: the run is refused and says
// so; one of 64 MiB behind a header loads whole and lists from its start,
// and the reason the earlier run was refused goes from the message line.
TEST_F(WindowBadInput, EmptyAndHugeRoms) {
    const std::string empty = m_dir / "empty.smc";
    ASSERT_TRUE(WriteFile(empty, {}));
    const std::string huge = m_dir / "huge.smc";
    Bytes bytes(64u << 20, 0xEA);
    bytes.insert(bytes.begin(), 512, 0);
    ASSERT_TRUE(WriteFile(huge, bytes));
    bytes.clear();
    bytes.shrink_to_fit();
    InWindow([&](CMainDialog& window) {
        Load(window, empty);
        ASSERT_TRUE(g_romImage.IsLoaded());
        Start(window);
        EXPECT_TRUE(Listing(window).empty());
        EXPECT_EQ(EditText(window, IDC_TIME), "") << "no run, no time";
        EXPECT_EQ(MessageLine(window), "Start at or beyond ROM end");

        Load(window, huge);
        ASSERT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetSize(), (64u << 20) + 512);
        EXPECT_EQ(g_romImage.GetBase(), 512);
        Choose(window, IDC_RANGE_MODE, RANGE_OPCODE_COUNT);
        Type(window, IDC_END_OFFSET, "10");
        Start(window);
        EXPECT_EQ(Listing(window).size(), 10u);
        // Decimal's six digits do not hold the offsets of 64 MiB, and the user is told.
        EXPECT_EQ(MessageLine(window), "Offsets above 999999 wrap");
    });
}

// Tables beside the program that cannot serve: the message line says so,
// the ROM is not loaded and Start does nothing.
TEST_F(WindowBadInput, TablesMissingOrDamaged) {
    const std::string tables = m_dir / "tables";
    ASSERT_EQ(::mkdir(tables.c_str(), 0755), 0);
    const std::string shipped = GetProgramDirectory().str();
    for (const char* name : FORMAT_FILE_NAMES)
        ASSERT_TRUE(WriteFile(tables + "/" + name, ReadFile(shipped + "/" + name)));
    InWindow([&](CMainDialog& window) {
        g_programDir = tables.c_str();
        ASSERT_EQ(::unlink((tables + "/65816.frmt").c_str()), 0);
        Load(window, m_rom);
        EXPECT_EQ(MessageLine(window),
                  std::string(NO_TABLES) + ": 65816.frmt: No such file or directory");
        EXPECT_FALSE(g_romImage.IsLoaded());
        Start(window);
        EXPECT_TRUE(Listing(window).empty());

        // Back, but cut short: refused the same way.
        Bytes frmt = ReadFile(shipped + "/65816.frmt");
        frmt.resize(frmt.size() - 16);
        ASSERT_TRUE(WriteFile(tables + "/65816.frmt", frmt));
        Load(window, m_rom);
        EXPECT_EQ(MessageLine(window),
                  std::string(NO_TABLES) + ": 65816.frmt: " + std::to_string(frmt.size()) +
                      " bytes, " + std::to_string(frmt.size() + 16) +
                      " needed for the templates up to mode " + std::to_string(frmt.size() / 16));
        EXPECT_FALSE(g_romImage.IsLoaded());

        // Whole again: the ROM loads and runs.
        ASSERT_TRUE(WriteFile(tables + "/65816.frmt", ReadFile(shipped + "/65816.frmt")));
        Load(window, m_rom);
        EXPECT_TRUE(g_romImage.IsLoaded());
        Start(window);
        EXPECT_FALSE(Listing(window).empty());
        g_programDir = GetProgramDirectory();
    });
}

// Save after a patch when the file was removed or rewritten by another
// program since the Load: Save asks before it writes over it; Cancel writes
// nothing and keeps the change, Overwrite writes it. On a disk too full for
// a second copy the file is written in place.
TEST_F(WindowBadInput, SaveOverAChangedOrRemovedFileAsks) {
    const std::string small = m_dir / "small";
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    InWindow([&](CMainDialog& window) {
        Load(window, m_rom);
        Start(window);
        ASSERT_TRUE(PatchFirstRow(window, "EA"));
        Bytes patched = m_original;
        patched[size_t(g_romImage.GetBase())] = 0xEA; // row 0 is offset 0, behind the header
        ASSERT_TRUE(g_romImage.IsDirty());

        ASSERT_EQ(::unlink(m_rom.c_str()), 0);
        {
            qt_test::MessageBoxAnswers answers({"Cancel"});
            Save(window);
            ASSERT_EQ(answers.Texts().size(), 1u);
            EXPECT_NE(answers.Texts()[0].find("has changed on disk"), std::string::npos);
        }
        EXPECT_FALSE(Exists(m_rom)) << "Save wrote without the user's yes";
        EXPECT_TRUE(g_romImage.IsDirty());
        // Another program writes 1,000 bytes more: asked again, then written.
        Bytes longer = m_original;
        longer.insert(longer.end(), 1000, 0x55);
        ASSERT_TRUE(WriteFile(m_rom, longer));
        {
            qt_test::MessageBoxAnswers answers({"Cancel"});
            Save(window);
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        EXPECT_EQ(ReadFile(m_rom), longer);
        {
            qt_test::MessageBoxAnswers answers({"Overwrite"});
            Save(window);
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        EXPECT_EQ(MessageLine(window), "");
        EXPECT_EQ(ReadFile(m_rom), patched);
        EXPECT_FALSE(g_romImage.IsDirty());

        SmallFileSystem fs(small, 64);
        if (!fs.Ok()) {
            std::printf("skipped: cannot mount a small tmpfs here (%s)\n", fs.Error().c_str());
            return;
        }
        const std::string onSmall = small + "/game.smc";
        ASSERT_TRUE(WriteFile(onSmall, m_original));
        Load(window, onSmall);
        Start(window);
        ASSERT_TRUE(PatchFirstRow(window, "EA"));
        Save(window);
        EXPECT_EQ(MessageLine(window),
                  "Saved game.smc in place (the disk has no room for a second copy), keeping a "
                  "copy of the old bytes until the new ones were on disk");
        EXPECT_EQ(ReadFile(onSmall), patched);
        EXPECT_FALSE(g_romImage.IsDirty());
    });
}

// Texts typed into the start and end fields: never more than six
// characters; a range the run refuses changes nothing on screen.
TEST_F(WindowBadInput, TypedStartAndEnd) {
    InWindow([&](CMainDialog& window) {
        Load(window, m_rom);
        Choose(window, IDC_OFFSET_MODE, OFFSET_HEX);
        Type(window, IDC_START_OFFSET, "1234567");
        EXPECT_EQ(EditText(window, IDC_START_OFFSET), "123456");
        Type(window, IDC_START_OFFSET, "0");
        Type(window, IDC_END_OFFSET, "3F");
        Start(window);
        const std::vector<std::string> listing = Listing(window);
        ASSERT_FALSE(listing.empty());
        const std::string time = EditText(window, IDC_TIME);

        Type(window, IDC_START_OFFSET, "40");
        Type(window, IDC_END_OFFSET, "10"); // below the start
        Start(window);
        EXPECT_EQ(Listing(window), listing);
        EXPECT_EQ(EditText(window, IDC_TIME), time);
        EXPECT_EQ(StartButton(window)->text().toStdString(), "Start");
        EXPECT_EQ(MessageLine(window), "End offset below start");

        Type(window, IDC_START_OFFSET, "zz"); // no digits: offset 0
        Type(window, IDC_END_OFFSET, "0");
        Start(window);
        ASSERT_EQ(Listing(window).size(), 1u);
        EXPECT_EQ(Listing(window)[0].substr(0, 7), "00/0000");
        EXPECT_EQ(MessageLine(window), LOADED_ROM); // the reason gives way to what stood before

        Type(window, IDC_START_OFFSET, "FFFFFF"); // behind the image
        Type(window, IDC_END_OFFSET, "FFFFFF");
        Start(window);
        EXPECT_EQ(Listing(window).size(), 1u);
        EXPECT_EQ(MessageLine(window), "Start at or beyond ROM end");
        EXPECT_EQ(StartButton(window)->text().toStdString(), "Start");
    });
}

// "&New" and "&Append" of a long listing to a text file on a full disk: the
// file ends with nothing of the listing or with all of it, never a part;
// Append leaves the file's own bytes as they were.
TEST_F(WindowBadInput, ExportToFullDisk) {
    const std::string small = m_dir / "small";
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    SmallFileSystem fs(small, 64);
    if (!fs.Ok())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << fs.Error() << ")";
    const std::string text = small + "/listing.txt";
    const Bytes before(1000, 'x');
    InWindow([&](CMainDialog& window) {
        Load(window, m_rom);
        Choose(window, IDC_OFFSET_MODE, OFFSET_HEX);
        Type(window, IDC_END_OFFSET, "FFFFFF");
        Start(window);
        ASSERT_GT(Listing(window).size(), 10000u); // far more than the disk holds

        ASSERT_TRUE(WriteFile(text, before));
        AnswerFileDialogs(text);
        window.OnCommand(ID_SAVETEXT_APPEND, 0);
        EXPECT_EQ(ReadFile(text), before) << "a failed Append left part of the listing";
        EXPECT_EQ(MessageLine(window), "Can't append to listing.txt: No space left on device");

        // New asks before it replaces the file, and never empties it: on a
        // full disk the old text stays whole and the message says why.
        qt_test::MessageBoxAnswers answers({"Yes"});
        window.OnCommand(ID_SAVETEXT_NEW, 0);
        CFileDialog::SetTestHook({});
        EXPECT_EQ(answers.Texts().size(), 1u);
        EXPECT_EQ(ReadFile(text), before) << "a failed New changed the old file";
        EXPECT_EQ(MessageLine(window), "Can't write listing.txt: No space left on device");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(small))
            left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"listing.txt"});

        // A later success clears the message.
        const std::string elsewhere = m_dir / "listing.txt";
        AnswerFileDialogs(elsewhere);
        window.OnCommand(ID_SAVETEXT_NEW, 0);
        CFileDialog::SetTestHook({});
        EXPECT_EQ(MessageLine(window), "");
        EXPECT_GT(ReadFile(elsewhere).size(), 10000u);
    });
}

// ---------------------------------------------------------------------------
// The window as an ordinary user would meet it on an installed copy: tables
// owned by root, mode 644, and the user's own ROM that the user may read but
// not write. The test re-runs itself as nobody (the tests run as root in CI)
// with the paths in the environment; ZOVA_INSTALLED_TABLES names the folder
// of an installed copy's tables (PREFIX/bin), else the build's tables are
// copied into a root-owned folder as the installation would leave them.
namespace {

const char* const AS_USER_ROM = "ZOVA_AS_USER_ROM";
const char* const AS_USER_TABLES = "ZOVA_AS_USER_TABLES";

// In the unprivileged child: Load lists the read-only ROM, a patch marks
// the title, Save fails with the reason and keeps it, and once the user
// gives the file the write right back Save writes it.
void ReadOnlyRomAsUser(const std::string& rom, const std::string& tables) {
    const Bytes original = ReadFile(rom);
    InWindow([&](CMainDialog& window) {
        g_programDir = tables.c_str();
        Load(window, rom);
        ASSERT_TRUE(g_romImage.IsLoaded()) << g_romImage.GetError();
        EXPECT_EQ(MessageLine(window),
                  "Loaded game.smc: no valid ROM header (33280 bytes, 512-byte copier header)");
        EXPECT_EQ(window.m_hWnd->windowTitle().toStdString(), "game.smc[*] - ZOVA");
        EXPECT_FALSE(window.m_hWnd->isWindowModified());
        Start(window);
        EXPECT_FALSE(Listing(window).empty());
        ASSERT_TRUE(PatchFirstRow(window, "EA"));
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
        Save(window);
        EXPECT_EQ(MessageLine(window), "Can't save game.smc: Permission denied");
        EXPECT_TRUE(g_romImage.IsDirty());
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
        EXPECT_EQ(ReadFile(rom), original);
        ASSERT_EQ(::chmod(rom.c_str(), 0644), 0);
        Save(window);
        EXPECT_EQ(MessageLine(window), "");
        EXPECT_FALSE(window.m_hWnd->isWindowModified());
        Bytes patched = original;
        patched[size_t(g_romImage.GetBase())] = 0xEA;
        EXPECT_EQ(ReadFile(rom), patched);
        g_programDir = GetProgramDirectory();
    });
}

} // namespace

TEST(WindowAsUser, ReadOnlyRomWithInstalledTables) {
    if (const char* rom = std::getenv(AS_USER_ROM)) {
        ReadOnlyRomAsUser(rom, std::getenv(AS_USER_TABLES));
        return;
    }
    TempDir dir;
    std::string tables;
    if (const char* installed = std::getenv("ZOVA_INSTALLED_TABLES")) {
        tables = installed;
    } else {
        tables = dir.File("prefix-bin");
        ASSERT_EQ(::mkdir(tables.c_str(), 0755), 0);
        for (const char* name : FORMAT_FILE_NAMES) {
            const std::string path = tables + "/" + name;
            ASSERT_TRUE(WriteFile(path, ReadFile(GetProgramDirectory().str() + "/" + name)));
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
    }
    const std::string home = dir.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_TRUE(GiveToUser(home));
    const std::string rom = home + "/game.smc";
    ASSERT_TRUE(WriteFile(rom, PatternBytes(0x8000 + 512, 7)));
    ASSERT_TRUE(GiveToUser(rom));
    ASSERT_EQ(::chmod(rom.c_str(), 0444), 0);

    // This test alone, again, in a child that has become nobody.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(AS_USER_ROM, rom.c_str(), 1);
        ::setenv(AS_USER_TABLES, tables.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        if (!DropToUser())
            ::_exit(100);
        const std::string self = std::filesystem::canonical("/proc/self/exe");
        const char* argv[] = {
            self.c_str(), "--gtest_filter=WindowAsUser.ReadOnlyRomWithInstalledTables", nullptr};
        ::execv(self.c_str(), const_cast<char* const*>(argv));
        ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the window run as nobody failed (100: no drop, 101: no exec)";
    const struct stat st = [&] {
        struct stat s {};
        ::stat(rom.c_str(), &s);
        return s;
    }();
    EXPECT_EQ(st.st_uid, IsRoot() ? NOBODY : ::geteuid()) << "Save changed the owner";
    EXPECT_NE(ReadFile(rom), PatternBytes(0x8000 + 512, 7)) << "the child's second Save wrote";
}

// ---------------------------------------------------------------------------
// Unsaved patches: Escape, Exit, the close box and Load of another ROM ask
// Save / Discard / Cancel. Cancel leaves the window open and the patch in
// memory; Save writes it and goes on; Discard goes on without it.
TEST_F(WindowBadInput, UnsavedPatchesAreNeverDroppedWithoutAQuestion) {
    struct Case {
        const char* what;
        std::function<void(CMainDialog&)> act;
        bool loadsAnother;
    };
    const std::string other = m_dir / "other.smc";
    ASSERT_TRUE(WriteFile(other, PatternBytes(40 * 1024, 22)));
    const Case cases[] = {
        {"Escape", [](CMainDialog& w) { QTest::keyClick(w.m_hWnd, Qt::Key_Escape); }, false},
        {"Exit", [](CMainDialog& w) { w.OnCommand(ID_FILE_EXIT, 0); }, false},
        {"the close box", [](CMainDialog& w) { w.m_hWnd->close(); }, false},
        {"Load", [&](CMainDialog& w) { Load(w, other); }, true},
    };
    for (const Case& c : cases) {
        for (const char* answer : {"Cancel", "Save", "Discard"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + answer);
            ASSERT_TRUE(WriteFile(m_rom, m_original));
            bool ended = false;
            std::vector<std::string> texts;
            bool stillRunning = false;
            InWindow([&](CMainDialog& window) {
                Load(window, m_rom);
                Start(window);
                ASSERT_TRUE(PatchFirstRow(window, "EA"));
                EXPECT_TRUE(window.m_hWnd->isWindowModified());
                {
                    qt_test::MessageBoxAnswers answers({answer});
                    c.act(window);
                    QCoreApplication::processEvents();
                    texts = answers.Texts();
                }
                ended = !window.IsModalLoopRunning();
                stillRunning = g_stopRequested == 0;
                if (!ended && !c.loadsAnother) {
                    EXPECT_TRUE(window.m_hWnd->isVisible());
                }
            });
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find("are not saved"), std::string::npos) << texts[0];
            const bool cancelled = std::string(answer) == "Cancel";
            if (!c.loadsAnother) {
                EXPECT_EQ(ended, !cancelled);
            }
            if (cancelled && !c.loadsAnother) {
                EXPECT_TRUE(stillRunning) << "Cancel asked a run to stop";
            }
            Bytes saved = m_original;
            saved[size_t(HeaderSizeFor(uint32_t(m_original.size())))] = 0xEA;
            EXPECT_EQ(ReadFile(m_rom), std::string(answer) == "Save" ? saved : m_original);
        }
    }
}
