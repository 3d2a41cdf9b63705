// The main window's ways of a Linux desktop program, in the real window:
// the menu's shortcuts and the buttons' mnemonic letters, the first focus,
// the Load dialog's folder, a ROM named on the command line or dropped on
// the window, the About box, and the note on offsets that six digits
// cannot write.
#include "GuiFixture.h"

#include "Run.h"
#include "WindowRunView.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <gtest/gtest.h>

#include <sstream>

#include <sys/wait.h>

using namespace commands_test;

namespace {

// The menu command with the text `text` in the window's menus.
QAction* MenuAction(CMainDialog& window, const QString& text) {
    for (QAction* top : window.m_hWnd->findChild<QMenuBar*>()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

// A ROM of `size` bytes of NOPs (a multiple of 32 KiB: no header).
std::string WriteRom(const TempDir& dir, const std::string& name, size_t size = 0x8000) {
    const std::string path = dir / name;
    EXPECT_TRUE(WriteFile(path, Bytes(size, 0xEA)));
    return path;
}

// Drags `urls` over the window and, when the window takes the drag, drops
// them; gives whether it took the drag.
bool DragAndDrop(QWidget* window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    Pump(50);
    return drop.isAccepted();
}

} // namespace

TEST(DesktopKeys, CtrlOSAndQRunLoadSaveAndExit) {
    TempDir dir;
    const std::string rom = WriteRom(dir, "game.sfc");
    bool ended = false;
    RunInMainWindow([&](CMainDialog& window) {
        const std::pair<const char*, const char*> shortcuts[] = {
            {"&Load", "Ctrl+O"}, {"&Save", "Ctrl+S"}, {"E&xit", "Ctrl+Q"}};
        for (const auto& [text, keys] : shortcuts) {
            QAction* action = MenuAction(window, text);
            ASSERT_NE(action, nullptr) << text;
            // Shown in the menu beside the command, as the toolkit shows a shortcut.
            EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), keys) << text;
        }

        AnswerFileDialogs(rom);
        PressKey(window.m_hWnd, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(LastFileDialog().shown && LastFileDialog().open);
        ASSERT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetPath(), rom.c_str());

        g_romImage.Seek(5);
        g_romImage.WriteByte(0x42);
        ASSERT_TRUE(TakeKeyboard(window.m_hWnd)); // back from the file dialog
        PressKey(window.m_hWnd, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(ReadFile(rom)[5], 0x42);
        EXPECT_FALSE(g_romImage.IsDirty());

        PressKey(window.m_hWnd, Qt::Key_Q, Qt::ControlModifier);
        ended = !window.IsModalLoopRunning();
        EXPECT_EQ(g_stopRequested.load(), 1); // as Exit does
    });
    EXPECT_TRUE(ended) << "Ctrl+Q left the window open";
    g_romImage.Unload();
}

TEST(DesktopKeys, AltSStartsAndAltROpensRawTextCaptionsUnchanged) {
    TempDir dir;
    const std::string rom = WriteRom(dir, "game.sfc");
    RunInMainWindow([&](CMainDialog& window) {
        const CString path(rom.c_str());
        window.LoadRom(&path);
        ASSERT_TRUE(g_romImage.IsLoaded());
        TypeInto(Control(window.m_hWnd, IDC_END_OFFSET), "20");
        auto* start = ControlAs<QPushButton>(window, IDC_START);
        // The caption as the program reads and writes it holds no "&".
        EXPECT_EQ(start->text(), "Start");
        EXPECT_EQ(ControlAs<QPushButton>(window, IDC_GET_RAW_TEXT)->text(), "Get\nRaw\nText");

        PressKey(window.m_hWnd, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(WaitUntil([&] { return RunExists() || window.m_listing.GetCount() > 0; }));
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        g_windowRunView.Flush();
        EXPECT_EQ(window.m_listing.GetCount(), 21); // offsets 0 to 20, one NOP each
        EXPECT_EQ(start->text(), "Start");

        // The run has set the caption to "Stop" and back: Alt+S still
        // presses Start, and types nothing into the focused field.
        auto* end = ControlAs<QLineEdit>(window, IDC_END_OFFSET);
        TypeInto(end, "30");
        end->setFocus();
        PressKey(window.m_hWnd, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(
            WaitUntil([&] { return window.m_listing.GetCount() == 31 && !RunExists(); }, 5000))
            << "the second Alt+S ran nothing";
        EXPECT_EQ(end->text(), "30");
        EXPECT_EQ(start->text(), "Start");

        auto shown =
            WhenDialogShows("Raw Text", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
        PressKey(window.m_hWnd, Qt::Key_R, Qt::AltModifier);
        EXPECT_TRUE(WaitUntil([&] { return *shown; }));
    });
    g_romImage.Unload();
}

TEST(DesktopKeys, FocusStartsInTheStartOffsetReadyToBeTypedOver) {
    RunInMainWindow([&](CMainDialog& window) {
        auto* start = ControlAs<QLineEdit>(window, IDC_START_OFFSET);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), start);
        EXPECT_EQ(start->selectedText(), "0");
        QTest::keyClicks(start, "7F");
        EXPECT_EQ(start->text(), "7F");
        // The read-only fields are not reached by Tab.
        for (int id : {IDC_MESSAGE, IDC_TIME})
            EXPECT_FALSE(Control(window.m_hWnd, id)->focusPolicy() & Qt::TabFocus) << id;
    });
}

TEST(DesktopFiles, LoadDialogOpensInTheFolderOfTheLastRom) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "first"));
    ASSERT_TRUE(std::filesystem::create_directory(dir / "second"));
    ASSERT_TRUE(std::filesystem::create_directory(dir / "texts"));
    const std::string a = WriteRom(dir, "first/one.sfc");
    const std::string b = WriteRom(dir, "second/two.smc");
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(a);
        window.OnLoad();
        ASSERT_EQ(g_romImage.GetPath(), a.c_str());
        // A listing saved in another folder does not move it.
        AnswerFileDialogs(dir / "texts/listing.txt");
        window.OnNew();
        AnswerFileDialogs("");
        window.OnLoad();
        EXPECT_EQ(LastFileDialog().folder.toStdString(), dir / "first");
        EXPECT_EQ(g_romImage.GetPath(), a.c_str()); // cancelled: nothing changed

        AnswerFileDialogs(b);
        window.OnLoad();
        AnswerFileDialogs("");
        window.OnLoad();
        EXPECT_EQ(LastFileDialog().folder.toStdString(), dir / "second");
    });
    g_romImage.Unload();
}

// `zova ROM`: the window opens with the ROM loaded as Load loads it, the
// tables too and the header rule applied.
TEST(DesktopFiles, RomNamedAtStartLoadsAsLoadDoes) {
    TempDir dir;
    const std::string rom = dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, Bytes(0x8000 + 512, 0xEA)));
    for (auto& table : g_formatFiles)
        table.Unload();
    CMainDialog window;
    window.m_romAtStart = rom.c_str();
    bool loaded = false, tablesLoaded = true;
    int base = -1;
    QTimer::singleShot(0, [&] {
        loaded = g_romImage.IsLoaded();
        for (auto& table : g_formatFiles)
            tablesLoaded = tablesLoaded && table.IsLoaded();
        base = g_romImage.GetBase();
        window.EndDialog(IDCANCEL);
    });
    window.DoModal();
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(tablesLoaded);
    EXPECT_EQ(base, 512);
    EXPECT_EQ(g_romImage.GetPath(), rom.c_str());
    g_romImage.Unload();
}

TEST(DesktopFiles, OneRomFileDroppedOnTheWindowLoadsWhenNoDialogWaits) {
    TempDir dir;
    const std::string rom = WriteRom(dir, "dropped.sfc");
    const std::string other = WriteRom(dir, "other.sfc");
    RunInMainWindow([&](CMainDialog& window) {
        const auto url = [](const std::string& path) {
            return QUrl::fromLocalFile(QString::fromStdString(path));
        };
        // Not taken: two files, a folder, a file that is not there, a web address.
        const QList<QUrl> refused[] = {{url(rom), url(other)},
                                       {url(dir.Path())},
                                       {url(dir / "missing.sfc")},
                                       {QUrl("https://example.org/game.sfc")}};
        for (const QList<QUrl>& urls : refused)
            EXPECT_FALSE(DragAndDrop(window.m_hWnd, urls)) << urls.front().toString().toStdString();
        EXPECT_FALSE(g_romImage.IsLoaded());
        // Nor while a dialog that the window opened is waiting for the user.
        bool refusedUnderDialog = false;
        auto shown = WhenDialogShows("About ZOVA", [&](QWidget* d) {
            refusedUnderDialog = !DragAndDrop(window.m_hWnd, {url(rom)});
            QTest::keyClick(d, Qt::Key_Escape);
        });
        MenuAction(window, "&About ZOVA...")->trigger();
        ASSERT_TRUE(*shown);
        EXPECT_TRUE(refusedUnderDialog);
        Pump(50);
        EXPECT_FALSE(g_romImage.IsLoaded());

        ASSERT_TRUE(DragAndDrop(window.m_hWnd, {url(rom)}));
        ASSERT_TRUE(WaitUntil([] { return g_romImage.IsLoaded() != 0; }, 5000));
        EXPECT_EQ(g_romImage.GetPath(), rom.c_str());
        EXPECT_EQ(MessageLine(window),
                  "Loaded dropped.sfc: no valid ROM header (32768 bytes, no copier header)");
    });
    g_romImage.Unload();
}

TEST(DesktopFiles, ADroppedNameThatIsNotUtf8LoadsAsItsBytes) {
    TempDir dir;
    // Latin-1 "\xE9": no valid UTF-8, so only the address's percent-encoding carries it.
    const std::string rom = WriteRom(dir, "dropp\xE9.sfc");
    RunInMainWindow([&](CMainDialog& window) {
        const QByteArray encoded = QByteArray(rom.c_str()).toPercentEncoding("/");
        ASSERT_TRUE(DragAndDrop(window.m_hWnd, {QUrl::fromEncoded("file://" + encoded)}));
        ASSERT_TRUE(WaitUntil([] { return g_romImage.IsLoaded() != 0; }, 5000));
        EXPECT_EQ(std::string(g_romImage.GetPath().c_str()), rom);
    });
    g_romImage.Unload();
}

TEST(DesktopHelp, AboutTellsNameVersionWhatAndLicence) {
    RunInMainWindow([&](CMainDialog& window) {
        QStringList texts;
        auto shown = WhenDialogShows("About ZOVA", [&](QWidget* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                texts << l->text();
            QTest::keyClick(d, Qt::Key_Return); // the OK button
        });
        MenuAction(window, "&About ZOVA...")->trigger();
        ASSERT_TRUE(*shown);
        EXPECT_TRUE(window.IsModalLoopRunning());
        const QString all = texts.join('\n');
        EXPECT_TRUE(all.contains("ZOVA " ZOVA_VERSION_FOR_TESTS)) << all.toStdString();
        EXPECT_TRUE(all.contains("65816")) << all.toStdString();
        EXPECT_TRUE(all.contains("License: MIT")) << all.toStdString();
    });
}

// The note in the message line for ROMs whose offsets the chosen notation's
// six digits cannot all write; once they fit, the line shows again what it
// showed before.
TEST(DesktopNotes, OffsetsBeyondSixDigitsAreNoted) {
    TempDir dir;
    struct Case {
        size_t size;
        int mode;
        const char* note; // empty: they fit
    };
    const Case cases[] = {
        {1000000 / 0x8000 * 0x8000, OFFSET_DECIMAL, ""}, // last offset 999423
        {0x100000, OFFSET_DECIMAL, "Offsets above 999999 wrap"},
        {0x100000, OFFSET_HEX, ""},
        {0x400000, OFFSET_HIROM, ""},
        {0x408000, OFFSET_HIROM, "Offsets above FFFFFF wrap"},
        {0x800000, OFFSET_LOROM, ""},
        {0x1000000, OFFSET_HEX, ""},
        {0x1008000, OFFSET_HEX, "Offsets above FFFFFF wrap"},
    };
    RunInMainWindow([&](CMainDialog& window) {
        window.m_messageEdit.SetWindowText("earlier message");
        // One instruction per run.
        auto* range = ControlAs<QComboBox>(window, IDC_RANGE_MODE);
        range->setCurrentIndex(RANGE_OPCODE_COUNT);
        emit range->activated(RANGE_OPCODE_COUNT);
        TypeInto(Control(window.m_hWnd, IDC_END_OFFSET), "1");
        for (const Case& c : cases) {
            const std::string rom = WriteRom(dir, "rom.sfc", c.size);
            const CString path(rom.c_str());
            window.LoadRom(&path);
            ASSERT_TRUE(g_romImage.IsLoaded());
            ChooseOffsetMode(window, c.mode);
            StartAndWait(window);
            EXPECT_EQ(window.m_listing.GetCount(), 1);
            // A Load that succeeds replaces the line with what the ROM's
            // header says, which stays where offsets fit.
            const std::string expected = *c.note ? std::string(c.note)
                                                 : "Loaded rom.sfc: no valid ROM header (" +
                                                       std::to_string(c.size) +
                                                       " bytes, no copier header)";
            EXPECT_EQ(MessageLine(window), expected) << c.size << " in mode " << c.mode;
        }
    });
    g_romImage.Unload();
}

// `zova --help` and `--version` answer without a display; an unknown
// option or a second file is refused with a message and exit code 1.
TEST(DesktopCommandLine, HelpVersionAndRefusals) {
    const std::string zova = TableDir() + "/zova";
    ASSERT_TRUE(Exists(zova));
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: zova [ROM]"},
        {"--version", 0, "zova (ZOVA) " ZOVA_VERSION_FOR_TESTS},
        {"-platform offscreen --bogus", 1, "zova: unknown option '--bogus'"},
        {"-platform offscreen one.sfc two.sfc", 1, "zova: one file at a time"},
    };
    for (const Case& c : cases) {
        const std::string command =
            "env -u DISPLAY -u QT_QPA_PLATFORM '" + zova + "' " + c.args + " 2>&1";
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        const int status = pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args << "\n" << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args << "\n" << text;
    }
}

// The desktop entry passes the chosen file to the program and declares the
// SNES ROM types of the shared MIME database, so that a file manager offers
// ZOVA for them.
TEST(DesktopCommandLine, DesktopEntryOpensSnesRoms) {
    const std::string entry = ReadText(ZOVA_DESKTOP_ENTRY_FOR_TESTS);
    ASSERT_FALSE(entry.empty());
    std::string exec, types;
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
        if (line.rfind("MimeType=", 0) == 0)
            types = line.substr(9);
    }
    ASSERT_GE(exec.size(), 3u);
    EXPECT_EQ(exec.substr(exec.size() - 3), " %f") << exec;
    EXPECT_NE(types.find("application/vnd.nintendo.snes.rom;"), std::string::npos) << types;
    // Each type it names is one the shared database knows, where it is installed.
    const std::string database = ReadText("/usr/share/mime/packages/freedesktop.org.xml");
    if (database.empty())
        return;
    std::istringstream list(types);
    for (std::string type; std::getline(list, type, ';');) {
        if (type.empty())
            continue;
        EXPECT_TRUE(database.find("type=\"" + type + "\"") != std::string::npos)
            << type << " is not in the shared MIME database";
    }
}
