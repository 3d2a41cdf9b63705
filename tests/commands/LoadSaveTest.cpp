// "&Load" and "&Save" in the real main window: the open-file dialog, the
// header skip, the four tables from the program's directory and their
// message, the write back, and a Save that cannot write.
#include "GuiFixture.h"
#include "Run.h"

#include "CFileChooser.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace commands_test;

namespace {

const char* const NO_TABLES = "Can't find ASM format files";

TEST(Load, ByKeyboardWithATypedPathLoadsRomAndTables) {
    TempDir dir;
    const std::string rom = dir / "game.smc";
    ASSERT_TRUE(WriteFile(rom, Bytes(0x8200, 0xEA)));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(rom);
        MenuByKeyboard(window, "L");
        const FileDialogSeen& seen = LastFileDialog();
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.open);
        EXPECT_EQ(seen.defaultExt, "");
        EXPECT_EQ(seen.initialName, "");
        EXPECT_EQ(seen.flags, 0x1804u);
        EXPECT_EQ(seen.filter, "SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)|*.smc;*.fig;*.swc;*.sfc|"
                               "All Files ( *.* )|*.*||");
        EXPECT_FALSE(seen.hasParent);
        EXPECT_EQ(seen.shownFilters,
                  QStringList({"SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)", "All Files ( *.* )"}));
        EXPECT_EQ(seen.shownFilter, "SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)");

        EXPECT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetPath().str(), rom);
        EXPECT_EQ(g_romImage.GetSize(), 0x8200u);
        EXPECT_EQ(g_romImage.GetBase(), 0x200);
        for (const CFileImage& table : g_formatFiles)
            EXPECT_TRUE(table.IsLoaded());
        EXPECT_EQ(MessageLine(window),
                  "Loaded game.smc: no valid ROM header (33280 bytes, 512-byte copier header)");
    });
}

TEST(Load, SkipsTheHeaderByTheRomsSize) {
    const struct {
        uint32_t size;
        int32_t base;
    } cases[] = {{0, 0},       {32767, 0},    {32768, 0},   {32769, 1},
                 {33280, 512}, {524800, 512}, {1048576, 0}, {1049088, 512}};
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.size);
            const std::string rom = dir / ("rom" + std::to_string(c.size) + ".sfc");
            ASSERT_TRUE(WriteFile(rom, Bytes(c.size, 0x42)));
            AnswerFileDialogs(rom);
            window.OnLoad();
            EXPECT_TRUE(g_romImage.IsLoaded());
            EXPECT_EQ(g_romImage.GetSize(), c.size);
            EXPECT_EQ(g_romImage.GetBase(), c.base);
        }
        EXPECT_EQ(MessageLine(window), "Loaded rom1049088.sfc: a text file, not a ROM (no header)");
    });
}

TEST(Load, CancelChangesNothing) {
    TempDir dir;
    const std::string rom = dir / "game.sfc";
    ASSERT_TRUE(WriteFile(rom, Bytes(100, 1)));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(rom);
        window.OnLoad();
        ASSERT_TRUE(g_romImage.IsLoaded());
        ASSERT_TRUE(WriteFile(rom, Bytes(200, 2))); // would show if read again
        AnswerFileDialogs("");
        window.OnLoad();
        EXPECT_TRUE(LastFileDialog().shown);
        EXPECT_EQ(g_romImage.GetSize(), 100u);
        EXPECT_EQ(g_romImage.GetPath().str(), rom);
        EXPECT_EQ(MessageLine(window),
                  "Loaded game.sfc: no valid ROM header (100 bytes, no copier header)");
    });
}

// The open-file dialog as the user meets it in a folder of ROMs and other
// files: the first filter shows the four ROM extensions (in any case), the
// second every file; a typed name of a file that does not exist is not
// taken (the dialog says so and stays open). Cancelled then, nothing loads.
TEST(Load, TheDialogFiltersAndTakesOnlyAnExistingFile) {
    TempDir dir;
    const QStringList roms = {"GAME.SMC", "b.fig", "c.swc", "d.sfc"};
    for (const QString& name : roms + QStringList({"notes.txt"}))
        ASSERT_TRUE(WriteFile(dir / name.toStdString(), Bytes(0x100, 0xEA)));
    QStringList shownByFilter[2];
    bool stayedOpen = false;
    QString warning;
    CFileDialog::SetTestHook([&](const CFileDialog&, CFileChooser& dialog) {
        dialog.setDirectory(QString::fromStdString(dir.Path()));
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(files, nullptr);
        auto shown = [files] {
            QStringList names;
            const QModelIndex root = files->rootIndex();
            for (int row = 0; row < files->model()->rowCount(root); ++row)
                names << files->model()->index(row, 0, root).data().toString();
            names.sort();
            return names;
        };
        for (int k = 0; k < 2; ++k) {
            types->setFocus();
            QTest::keyClick(types, k == 0 ? Qt::Key_Home : Qt::Key_End);
            ASSERT_EQ(types->currentIndex(), k);
            const int expected = k == 0 ? 4 : 5;
            WaitUntil([&] { return shown().size() == expected; });
            shownByFilter[k] = shown();
        }
        // The chooser's warning opens on top of it; it is read and
        // closed, and the file dialog stays.
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                warning = box->text();
                box->reject();
            }
        });
        closer.start();
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(dir / "missing.smc"));
        Pump(50);
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        QTest::keyClick(name, Qt::Key_Return);
        WaitUntil([&] { return !warning.isEmpty(); });
        closer.stop();
        stayedOpen = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    g_romImage.Unload();
    RunInMainWindow([&](CMainDialog& window) {
        MenuByKeyboard(window, "L");
        EXPECT_FALSE(g_romImage.IsLoaded());
        EXPECT_EQ(MessageLine(window), "");
    });
    QStringList sortedRoms = roms;
    sortedRoms.sort();
    EXPECT_EQ(shownByFilter[0], sortedRoms);
    QStringList all = roms + QStringList({"notes.txt"});
    all.sort();
    EXPECT_EQ(shownByFilter[1], all);
    EXPECT_TRUE(warning.contains("missing.smc")) << warning.toStdString();
    EXPECT_TRUE(stayedOpen);
}

// The rows the chooser lists, as shown.
QStringList ShownRows(CFileChooser& dialog) {
    QStringList names;
    if (auto* files = dialog.findChild<QListView*>(QStringLiteral("listView")))
        for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row)
            names << files->model()->index(row, 0, files->rootIndex()).data().toString();
    return names;
}

// ROMs whose names are not valid UTF-8 are listed in the Load dialog (each
// such byte shown as "\xHH"), load when picked from the list by keyboard
// or typed with those escapes, and Save writes back to exactly that file.
TEST(Load, NamesThatAreNotUtf8AreListedLoadedAndSaved) {
    TempDir dir;
    const std::string picked = dir / "rom\xE9.sfc";
    const std::string typed = dir / "b\xFF\xFE.smc";
    const Bytes bytes = PatternBytes(0x1000);
    ASSERT_TRUE(WriteFile(picked, bytes));
    ASSERT_TRUE(WriteFile(typed, PatternBytes(0x1000, 3)));
    ASSERT_TRUE(WriteFile(dir / "rom\xC3\xA9.sfc", bytes)); // valid UTF-8, shown as it is
    QStringList shown;
    CFileDialog::SetTestHook([&](const CFileDialog&, CFileChooser& dialog) {
        dialog.setDirectory(QString::fromStdString(dir.Path()));
        shown = ShownRows(dialog);
        auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(files, nullptr);
        const int row = int(shown.indexOf(QStringLiteral("rom\\xE9.sfc")));
        ASSERT_GE(row, 0);
        files->setFocus();
        files->setCurrentIndex(files->model()->index(row, 0, files->rootIndex()));
        QTest::keyClick(files, Qt::Key_Return);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the picked file was not taken";
            dialog.reject();
        }
    });
    RunInMainWindow([&](CMainDialog& window) {
        MenuByKeyboard(window, "L");
        QStringList expected = {QStringLiteral("b\\xFF\\xFE.smc"), QStringLiteral("rom\\xE9.sfc"),
                                QString::fromUtf8("rom\xC3\xA9.sfc")};
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
        ASSERT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetPath().str(), picked);
        EXPECT_EQ(window.m_hWnd->windowTitle(), QStringLiteral("rom\\xE9.sfc[*] - ZOVA"));
        g_romImage.Seek(0x20);
        g_romImage.WriteByte(0x42);
        MenuByKeyboard(window, "S");
        EXPECT_FALSE(g_romImage.IsDirty());
        EXPECT_EQ(MessageLine(window), "");

        AnswerFileDialogs(dir / "b\\xff\\xFE.smc");
        MenuByKeyboard(window, "L");
        ASSERT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetPath().str(), typed);
        EXPECT_EQ(MessageLine(window),
                  "Loaded b\\xFF\\xFE.smc: no valid ROM header (4096 bytes, no copier header)");
    });
    Bytes expected = bytes;
    expected[0x20] = 0x42;
    EXPECT_EQ(ReadFile(picked), expected);
    EXPECT_EQ(ReadFile(dir / "rom\xC3\xA9.sfc"), bytes);
    g_romImage.Unload();
}

// The chooser by keyboard alone, through a folder whose name is not valid
// UTF-8: Enter on the folder's row enters it, Backspace in the list and
// Alt+Up go back with that folder's row current, a folder typed (escaped)
// into the folder line and Enter go there, and a name typed there and Enter
// loads that file.
TEST(Load, TheChooserGoesThroughFoldersByKeyboard) {
    TempDir dir;
    const std::string folder = dir / "d\xE9";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string rom = folder + "/inner.sfc";
    ASSERT_TRUE(WriteFile(rom, Bytes(0x100, 0xEA)));
    ASSERT_TRUE(WriteFile(dir / "top.sfc", Bytes(0x100, 0xEA)));
    std::vector<std::string> folders;
    QStringList rowsInside;
    QString currentAfterBackspace, currentAfterAltUp;
    CFileDialog::SetTestHook([&](const CFileDialog&, CFileChooser& dialog) {
        dialog.setDirectory(QString::fromStdString(dir.Path()));
        auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
        auto* folderLine = dialog.findChild<QLineEdit*>(QStringLiteral("lookInEdit"));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(files && folderLine && name);
        files->setFocus();
        QTest::keyClick(files, Qt::Key_Home); // the folder's row comes first
        QTest::keyClick(files, Qt::Key_Return);
        folders.push_back(dialog.Folder());
        rowsInside = ShownRows(dialog);
        QTest::keyClick(files, Qt::Key_Backspace);
        folders.push_back(dialog.Folder());
        currentAfterBackspace = files->currentIndex().data().toString();
        QTest::keyClick(files, Qt::Key_Return);
        QTest::keyClick(files, Qt::Key_Up, Qt::AltModifier);
        folders.push_back(dialog.Folder());
        currentAfterAltUp = files->currentIndex().data().toString();
        folderLine->setFocus();
        folderLine->selectAll();
        QTest::keyClicks(folderLine, QString::fromStdString(dir / "d\\xe9"));
        QTest::keyClick(folderLine, Qt::Key_Return);
        folders.push_back(dialog.Folder());
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("inner.sfc"));
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the typed name was not taken";
            dialog.reject();
        }
    });
    RunInMainWindow([&](CMainDialog& window) {
        MenuByKeyboard(window, "L");
        ASSERT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetPath().str(), rom);
    });
    EXPECT_EQ(folders, std::vector<std::string>({folder, dir.Path(), dir.Path(), folder}));
    EXPECT_EQ(rowsInside, QStringList({"inner.sfc"}));
    EXPECT_EQ(currentAfterBackspace, QStringLiteral("d\\xE9"));
    EXPECT_EQ(currentAfterAltUp, QStringLiteral("d\\xE9"));
    g_romImage.Unload();
}

// Each table missing in turn: the ones before it load, it does not, the ROM
// is unloaded and the message names the table and why; Start then does
// nothing. With the file back the next Load succeeds and clears the message.
TEST(Load, EachMissingTableUnloadsTheRomAndTells) {
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(FORMAT_FILE_NAMES[missing]);
        TempDir programDir;
        ASSERT_TRUE(CopyGeneratedTables(programDir.Path()));
        const std::string table = programDir / FORMAT_FILE_NAMES[missing];
        const Bytes tableBytes = ReadFile(table);
        ASSERT_EQ(std::remove(table.c_str()), 0);
        TempDir dir;
        const std::string rom = dir / "game.sfc";
        ASSERT_TRUE(WriteFile(rom, Bytes(0x100, 0xEA)));
        for (CFileImage& t : g_formatFiles)
            t.Unload();
        RunInMainWindow([&](CMainDialog& window) {
            UseProgramDir(programDir.Path());
            AnswerFileDialogs(rom);
            window.OnLoad();
            EXPECT_FALSE(g_romImage.IsLoaded());
            EXPECT_FALSE(g_romImage.HasBuffer());
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(g_formatFiles[k].IsLoaded(), k < missing ? 1 : 0) << "table " << k;
            EXPECT_EQ(MessageLine(window), std::string(NO_TABLES) + ": " +
                                               FORMAT_FILE_NAMES[missing] +
                                               ": No such file or directory");
            window.OnStart();
            EXPECT_FALSE(RunExists());

            ASSERT_TRUE(WriteFile(table, tableBytes));
            window.OnLoad();
            EXPECT_TRUE(g_romImage.IsLoaded());
            EXPECT_EQ(MessageLine(window),
                      "Loaded game.sfc: no valid ROM header (256 bytes, no copier header)");
        });
    }
}

// A change to the image (what a patch does), then Save: the whole file,
// header included, is the image. A second Save, and a Save straight after a
// Load, write nothing.
TEST(Save, WritesTheChangedImageOnceByKeyboard) {
    TempDir dir;
    const std::string rom = dir / "game.smc";
    Bytes bytes = PatternBytes(0x8200);
    ASSERT_TRUE(WriteFile(rom, bytes));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(rom);
        MenuByKeyboard(window, "L");
        ASSERT_TRUE(g_romImage.IsLoaded());
        ASSERT_TRUE(g_romImage.Save()); // a clean start (the flag survives loads)
        // Straight after a Load: nothing is written.
        const Bytes outside = PatternBytes(0x8200, 7);
        ASSERT_TRUE(WriteFile(rom, outside));
        MenuByKeyboard(window, "S");
        EXPECT_EQ(ReadFile(rom), outside);

        AnswerFileDialogs(rom);
        MenuByKeyboard(window, "L");
        g_romImage.Seek(0x10);
        g_romImage.WriteByte(0xEA);
        MenuByKeyboard(window, "S");
        Bytes expected = outside;
        expected[0x200 + 0x10] = 0xEA;
        EXPECT_EQ(ReadFile(rom), expected);
        EXPECT_FALSE(g_romImage.IsDirty());

        ASSERT_TRUE(WriteFile(rom, bytes));
        MenuByKeyboard(window, "S"); // nothing new: nothing written
        EXPECT_EQ(ReadFile(rom), bytes);
        EXPECT_EQ(MessageLine(window), "");
    });
}

// A change, then a Load in which a table is missing: the change went with
// the image, so Save writes nothing, and reports no failure either.
TEST(Save, AfterALoadWithoutTablesWritesNothing) {
    TempDir dir;
    TempDir noTables;
    const std::string rom = dir / "game.sfc";
    const Bytes bytes = PatternBytes(0x400, 9);
    ASSERT_TRUE(WriteFile(rom, bytes));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(rom);
        window.OnLoad();
        ASSERT_TRUE(g_romImage.IsLoaded());
        g_romImage.Seek(0);
        g_romImage.WriteByte(0x00);
        UseProgramDir(noTables.Path());
        {
            qt_test::MessageBoxAnswers answers({"Discard"});
            window.OnLoad();
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        ASSERT_FALSE(g_romImage.IsLoaded());
        window.OnSave();
        EXPECT_EQ(ReadFile(rom), bytes);
        EXPECT_EQ(MessageLine(window),
                  std::string(NO_TABLES) + ": 65816.admd: No such file or directory");
    });
}

// Save cannot write: a folder now stands where the file was. The image
// keeps its changes and the message line says why; once the folder is gone,
// Save asks (the file is not the one loaded), writes the whole image on the
// user's yes, and the message gives way.
TEST(Save, FailureKeepsTheChangesAndTells) {
    TempDir dir;
    const std::string rom = dir / "game.sfc";
    const Bytes bytes = PatternBytes(0x1000);
    ASSERT_TRUE(WriteFile(rom, bytes));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(rom);
        window.OnLoad();
        ASSERT_TRUE(g_romImage.IsLoaded());
        g_romImage.Seek(5);
        g_romImage.WriteByte(0x99);
        ASSERT_EQ(std::remove(rom.c_str()), 0);
        ASSERT_EQ(::mkdir(rom.c_str(), 0755), 0);
        {
            qt_test::MessageBoxAnswers answers({"Overwrite"});
            window.OnSave();
        }
        EXPECT_TRUE(g_romImage.IsDirty());
        EXPECT_EQ(MessageLine(window), "Can't save game.sfc: not a regular file");
        EXPECT_TRUE(std::filesystem::is_directory(rom));

        ASSERT_EQ(::rmdir(rom.c_str()), 0);
        {
            qt_test::MessageBoxAnswers answers({"Overwrite"});
            window.OnSave();
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        EXPECT_FALSE(g_romImage.IsDirty());
        Bytes expected = bytes;
        expected[5] = 0x99;
        EXPECT_EQ(ReadFile(rom), expected);
        EXPECT_EQ(MessageLine(window), "");
    });
}

// A name in valid UTF-8 shows as it is in the title, the message line and
// the questions; only a byte that is not UTF-8 shows as "\xHH". The
// message line shows a message from its start, the whole of it in its
// tooltip.
TEST(Load, Utf8NamesShowAsTheyAreInTitleMessagesAndQuestions) {
    TempDir dir;
    const std::string name = "Zelda \xE2\x80\x93 \xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80.sfc";
    const std::string rom = dir / name;
    ASSERT_TRUE(WriteFile(rom, PatternBytes(0x8000)));
    const std::string patch = dir / "\xE3\x83\x91\xFF.ips"; // a katakana letter, then 0xFF
    ASSERT_TRUE(WriteText(patch, "not a patch"));
    RunInMainWindow([&](CMainDialog& window) {
        const CString path(rom.c_str());
        window.LoadRom(&path);
        ASSERT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(window.m_hWnd->windowTitle(), QString::fromUtf8(name + "[*] - ZOVA"));

        AnswerFileDialogs(dir / "\\xE3\\x83\\x91\\xFF.ips"); // typed as escapes: the same bytes
        window.OnApplyPatch();
        auto* line = ControlAs<QLineEdit>(window, IDC_MESSAGE);
        const QString shown = line->text();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Can't apply \xE3\x83\x91\\xFF.ips: ")))
            << shown.toStdString();
        EXPECT_EQ(MessageLine(window), shown.toStdString());
        EXPECT_EQ(line->toolTip(), shown);
        EXPECT_EQ(line->cursorPosition(), 0);

        g_romImage.Seek(0x10);
        g_romImage.WriteByte(0x42);
        qt_test::MessageBoxAnswers answers({"Cancel"});
        window.LoadRom(&path);
        ASSERT_EQ(answers.Texts().size(), 1u);
        EXPECT_NE(answers.Texts()[0].find(name), std::string::npos) << answers.Texts()[0];
    });
    g_romImage.Unload();
}

// A ROM with a second name is saved in place, and the message line says so
// and why. A copy of the old bytes left by a save killed halfway is offered
// back at the next Load: Later keeps it (and Save will not write over the
// file meanwhile), Keep Current drops it, Restore puts the old bytes back
// and lists them.
TEST(Save, InPlaceSaysWhyAndALeftCopyIsOfferedBackOnLoad) {
    TempDir dir;
    const std::string rom = dir / "game.sfc";
    const std::string copy = dir / ".game.sfc.zova-backup";
    const Bytes bytes = PatternBytes(0x1000);
    const Bytes old = PatternBytes(0x1000, 5);
    ASSERT_TRUE(WriteFile(rom, bytes));
    ASSERT_EQ(::link(rom.c_str(), (dir / "other.sfc").c_str()), 0);
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(rom);
        window.OnLoad();
        ASSERT_TRUE(g_romImage.IsLoaded());
        g_romImage.Seek(5);
        g_romImage.WriteByte(0x99);
        window.OnSave();
        EXPECT_FALSE(g_romImage.IsDirty());
        EXPECT_EQ(MessageLine(window),
                  "Saved game.sfc in place (it has 2 names (hard links)), keeping a copy of the "
                  "old bytes until the new ones were on disk");
        EXPECT_EQ(ReadFile(dir / "other.sfc")[5], 0x99);
        EXPECT_FALSE(std::filesystem::exists(copy));

        // What a save killed before its end leaves.
        ASSERT_TRUE(WriteFile(copy, old));
        {
            qt_test::MessageBoxAnswers answers({"Later"});
            window.OnLoad();
            ASSERT_EQ(answers.Texts().size(), 1u);
            EXPECT_NE(answers.Texts()[0].find(copy), std::string::npos) << answers.Texts()[0];
        }
        EXPECT_TRUE(std::filesystem::exists(copy));
        EXPECT_NE(MessageLine(window).find("from before an interrupted save is kept at " + copy),
                  std::string::npos)
            << MessageLine(window);
        g_romImage.Seek(6);
        g_romImage.WriteByte(0x11);
        window.OnSave();
        EXPECT_TRUE(g_romImage.IsDirty()) << "not written over while the copy waits";
        EXPECT_NE(MessageLine(window).find("Can't save game.sfc: a copy of its bytes from before "
                                           "an interrupted write is kept at"),
                  std::string::npos)
            << MessageLine(window);
        g_romImage.Unload();

        {
            qt_test::MessageBoxAnswers answers({"Restore"});
            window.OnLoad();
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(ReadFile(rom), old);
        ASSERT_TRUE(g_romImage.IsLoaded());
        g_romImage.Seek(0);
        EXPECT_EQ(g_romImage.ReadByte(), old[0]) << "the restored bytes are loaded";

        ASSERT_TRUE(WriteFile(copy, bytes));
        {
            qt_test::MessageBoxAnswers answers({"Keep Current"});
            window.OnLoad();
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(ReadFile(rom), old);
    });
}

} // namespace
