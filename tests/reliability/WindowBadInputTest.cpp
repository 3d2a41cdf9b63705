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
const char* const SAVE_FAILED = "Can't save the ROM";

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
// had: a folder is not accepted by the open-file dialog at all; a file that
// cannot be opened for writing (here on a read-only file system) leaves no
// ROM loaded, so Start does nothing and the old listing stays; no message.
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
        EXPECT_EQ(MessageLine(window), "");

        ReadOnlyMount mount(ro);
        if (!mount.Ok()) {
            std::printf("skipped: cannot mount read-only here (%s)\n", mount.Error().c_str());
            return;
        }
        Load(window, ro + "/locked.smc");
        EXPECT_FALSE(g_romImage.IsLoaded());
        EXPECT_EQ(MessageLine(window), "");
        Start(window);
        EXPECT_EQ(Listing(window), listing) << "Start without a ROM changed the listing";
        EXPECT_EQ(StartButton(window)->text().toStdString(), "Start");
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
        EXPECT_EQ(MessageLine(window), NO_TABLES);
        EXPECT_FALSE(g_romImage.IsLoaded());
        Start(window);
        EXPECT_TRUE(Listing(window).empty());

        // Back, but cut short: refused the same way.
        Bytes frmt = ReadFile(shipped + "/65816.frmt");
        frmt.resize(frmt.size() - 16);
        ASSERT_TRUE(WriteFile(tables + "/65816.frmt", frmt));
        Load(window, m_rom);
        EXPECT_EQ(MessageLine(window), NO_TABLES);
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

// Save after a patch when the file was removed, and on a full disk: the
// message line says the ROM was not saved, the file is left as it was (or
// absent), the change is kept, and a later Save that can write writes it.
TEST_F(WindowBadInput, SaveThatCannotWrite) {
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
        Save(window);
        EXPECT_EQ(MessageLine(window), SAVE_FAILED);
        EXPECT_FALSE(Exists(m_rom)) << "Save brought back a removed file";
        EXPECT_TRUE(g_romImage.IsDirty());
        ASSERT_TRUE(WriteFile(m_rom, m_original));
        Save(window);
        EXPECT_EQ(MessageLine(window), "");
        EXPECT_EQ(ReadFile(m_rom), patched);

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
        EXPECT_EQ(MessageLine(window), SAVE_FAILED);
        EXPECT_EQ(ReadFile(onSmall), m_original) << "a full disk left the file changed";
        EXPECT_TRUE(g_romImage.IsDirty());
        ASSERT_EQ(::mount(nullptr, small.c_str(), nullptr, MS_REMOUNT, "size=256k"), 0);
        Save(window);
        EXPECT_EQ(MessageLine(window), "");
        EXPECT_EQ(ReadFile(onSmall), patched);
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
        EXPECT_EQ(MessageLine(window), "");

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

        window.OnCommand(ID_SAVETEXT_NEW, 0);
        CFileDialog::SetTestHook({});
        EXPECT_TRUE(ReadFile(text).empty()) << "a failed New left part of the listing";
    });
}
