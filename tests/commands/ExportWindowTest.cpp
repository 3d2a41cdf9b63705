// "Save &Text" / "&Append" and "&New", and "Get Raw Text", in the real main
// window: the save-file dialog, the bytes in the file, and the "Raw Text"
// window.
#include "GuiFixture.h"

#include "CFileChooser.h"
#include "LineViewWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace commands_test;
using qt_test::MessageBoxAnswers;

namespace {

// RTS, then NOP: an instruction line, the separator line, an instruction line.
const std::string TEXT_A = "00/0000: 60" + std::string(9, ' ') + "\tRTS ";
const std::string TEXT_B = "00/0001: EA" + std::string(9, ' ') + "\tNOP ";

class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadRomBytes(dir / "rom.sfc", {0x60, 0xEA, 0xEA, 0xEA}));
        ASSERT_TRUE(LoadShippedTables());
    }
    void TearDown() override { g_romImage.Unload(); }

    // Lists the three lines in hexadecimal.
    static void ListThreeLines(CMainDialog& window) {
        ChooseOffsetMode(window, OFFSET_HEX);
        TypeInto(Control(window.m_hWnd, IDC_START_OFFSET), "0");
        TypeInto(Control(window.m_hWnd, IDC_END_OFFSET), "1");
        RunHere(window);
        ASSERT_EQ(window.m_listing.GetCount(), 3);
    }

    TempDir dir;
};

// Each Append adds a line feed and the listing's text, and nothing behind it
// (no zero byte: the file stays text).
TEST_F(ExportWindow, TwoAppendsAddTheListingsTextEach) {
    const std::string out = dir / "listing.txt";
    ASSERT_TRUE(WriteText(out, "X"));
    RunInMainWindow([&](CMainDialog& window) {
        ListThreeLines(window);
        AnswerFileDialogs(out);
        MenuByKeyboard(window, "TA");
        const FileDialogSeen& seen = LastFileDialog();
        ASSERT_TRUE(seen.shown);
        EXPECT_FALSE(seen.open);
        EXPECT_EQ(seen.defaultExt, "txt");
        EXPECT_EQ(seen.initialName, "");
        EXPECT_EQ(seen.flags, 0x4u);
        EXPECT_EQ(seen.filter, "All Files ( *.* )|*.*||");
        EXPECT_FALSE(seen.hasParent);
        EXPECT_EQ(seen.shownFilters, QStringList({"All Files ( *.* )"}));
        MenuByKeyboard(window, "TA");
    });
    const std::string once = "\n" + TEXT_A + "\n\n" + TEXT_B + "\n";
    EXPECT_EQ(ReadText(out), "X" + once + once);
}

// New over an existing file asks first (the save dialog's usual question),
// and replaces it once the user says yes; a typed name without an extension
// gets the default one, "txt".
TEST_F(ExportWindow, NewAsksBeforeReplacingAnExistingFile) {
    const std::string out = dir / "listing.txt";
    ASSERT_TRUE(WriteText(out, std::string(5000, 'Q')));
    RunInMainWindow([&](CMainDialog& window) {
        ListThreeLines(window);
        MessageBoxAnswers answers({"Yes"});
        AnswerFileDialogs(out);
        MenuByKeyboard(window, "TN");
        EXPECT_TRUE(LastFileDialog().shown);
        EXPECT_TRUE(LastFileDialog().flags & OFN_OVERWRITEPROMPT);
        ASSERT_EQ(answers.Texts().size(), 1u);
        EXPECT_NE(answers.Texts()[0].find("already exists"), std::string::npos)
            << answers.Texts()[0];
        AnswerFileDialogs(dir / "fresh");
        MenuByKeyboard(window, "TN");
        EXPECT_EQ(answers.Texts().size(), 1u) << "a new file needs no question";
    });
    EXPECT_EQ(ReadText(out), TEXT_A + "\n\n" + TEXT_B + "\n");
    EXPECT_FALSE(Exists(dir / "fresh"));
    EXPECT_EQ(ReadText(dir / "fresh.txt"), TEXT_A + "\n\n" + TEXT_B + "\n");
}

// New and Append write to a file whose name is not valid UTF-8: New to the
// name typed with a "\xHH" escape (the default extension added), Append to
// that file picked from the dialog's list.
TEST_F(ExportWindow, NewAndAppendWriteANameThatIsNotUtf8) {
    const std::string out = dir / "notes\xE9.txt";
    RunInMainWindow([&](CMainDialog& window) {
        ListThreeLines(window);
        AnswerFileDialogs(dir / "notes\\xE9");
        MenuByKeyboard(window, "TN");
        ASSERT_EQ(ReadText(out), TEXT_A + "\n\n" + TEXT_B + "\n");

        bool picked = false;
        CFileDialog::SetTestHook([&](const CFileDialog&, CFileChooser& dialog) {
            dialog.setDirectory(QString::fromStdString(dir.Path()));
            auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(files, nullptr);
            const QModelIndexList rows =
                files->model()->match(files->model()->index(0, 0), Qt::DisplayRole,
                                      QStringLiteral("notes\\xE9.txt"), 1, Qt::MatchExactly);
            if (rows.isEmpty()) {
                dialog.reject();
                return;
            }
            picked = true;
            files->setFocus();
            files->setCurrentIndex(rows.front());
            QTest::keyClick(files, Qt::Key_Return);
            if (dialog.isVisible())
                dialog.reject();
        });
        MenuByKeyboard(window, "TA");
        EXPECT_TRUE(picked) << "the file was not listed";
        EXPECT_EQ(MessageLine(window), "");
    });
    EXPECT_EQ(ReadText(out),
              TEXT_A + "\n\n" + TEXT_B + "\n" + "\n" + TEXT_A + "\n\n" + TEXT_B + "\n");
    EXPECT_FALSE(Exists(dir / "notes\\xE9.txt"));
}

TEST_F(ExportWindow, AnEmptyListing) {
    const std::string appended = dir / "appended.txt";
    const std::string created = dir / "created.txt";
    ASSERT_TRUE(WriteText(appended, "X"));
    ASSERT_TRUE(WriteText(created, "old contents"));
    RunInMainWindow([&](CMainDialog& window) {
        ASSERT_EQ(window.m_listing.GetCount(), 0);
        AnswerFileDialogs(appended);
        window.OnAppend();
        MessageBoxAnswers answers({"Yes"});
        AnswerFileDialogs(created);
        window.OnNew();
        auto shown = WhenDialogShows(
            "Raw Text", [](QWidget* d) { PressKey(d, Qt::Key_Escape); }, 300);
        QTest::mouseClick(ControlAs<QPushButton>(window, IDC_GET_RAW_TEXT), Qt::LeftButton);
        Pump(400);
        EXPECT_FALSE(*shown);
    });
    EXPECT_EQ(ReadText(appended), "X\n");
    EXPECT_TRUE(Exists(created));
    EXPECT_EQ(ReadFile(created).size(), 0u);
}

TEST_F(ExportWindow, AppendToAMissingFileAndCancelWriteNothing) {
    const std::string missing = dir / "missing.txt";
    const std::string kept = dir / "kept.txt";
    ASSERT_TRUE(WriteText(kept, "kept"));
    RunInMainWindow([&](CMainDialog& window) {
        ListThreeLines(window);
        AnswerFileDialogs(missing);
        window.OnAppend();
        EXPECT_TRUE(LastFileDialog().shown);
        AnswerFileDialogs(""); // cancelled
        window.OnAppend();
        window.OnNew();
    });
    EXPECT_FALSE(Exists(missing));
    EXPECT_EQ(ReadText(kept), "kept");
}

// The "Raw Text" window shows each line cut before its filler, on a row of
// its own; select-all and copy give exactly the text that Save Text > New
// writes (line feeds alone end the lines), and a selection its part of it; the listing's later
// changes do not reach it; Enter leaves it open and Escape closes it.
TEST_F(ExportWindow, RawTextShowsAndCopiesTheCutLines) {
    RunInMainWindow([&](CMainDialog& window) {
        ListThreeLines(window);
        auto shown = WhenDialogShows("Raw Text", [&](QWidget* dialog) {
            auto* view = dynamic_cast<LineViewWidget*>(Control(dialog, IDC_RAW_TEXT));
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->hasFocus());
            window.m_listing.ResetContent(); // the window shows what was listed
            ASSERT_EQ(view->LineCount(), 3);
            EXPECT_EQ(view->ShownLine(0), "00/0000: 60" + std::string(13, ' ') + "RTS ");
            EXPECT_EQ(view->ShownLine(1), "");
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
                      TEXT_A + "\n\n" + TEXT_B + "\n");
            view->Select({2, 5}, {0, 3}); // backwards, from the middle of line 0
            EXPECT_EQ(view->SelectedText(), TEXT_A.substr(3) + "\n\n" + TEXT_B.substr(0, 5));
            view->Select({0, 21}, {0, 99}); // behind the tab, to the line's end
            EXPECT_EQ(view->SelectedText(), "RTS ");
            // The mouse: a press on the shown column 24 (the mnemonic, behind
            // the tab), Shift and a press four columns on; a double click on
            // a line takes the whole line.
            const int cell = view->fontMetrics().horizontalAdvance(QLatin1Char('M'));
            const int row = view->fontMetrics().height();
            QWidget* area = view->viewport();
            QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(24 * cell + 1, row / 2));
            QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier,
                              QPoint(28 * cell + 1, row / 2));
            EXPECT_EQ(view->SelectedText(), "RTS ");
            QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(cell, 2 * row + row / 2));
            EXPECT_EQ(view->SelectedText(), TEXT_B + "\n");
            QTest::keyClick(view, Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible());
            PressKey(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(ControlAs<QPushButton>(window, IDC_GET_RAW_TEXT), Qt::LeftButton);
        EXPECT_TRUE(*shown);
    });
}

// Tabs go to every eighth column, so the mnemonic of every line starts in
// the same column, four-byte lines too.
TEST_F(ExportWindow, RawTextLinesUpTheMnemonics) {
    // JSL $12ABCD, LDA #$12 (8-bit), NOP.
    ASSERT_TRUE(LoadRomBytes(dir / "rom.sfc", {0x22, 0xCD, 0xAB, 0x12, 0xA9, 0x12, 0xEA}));
    RunInMainWindow([&](CMainDialog& window) {
        TypeInto(Control(window.m_hWnd, IDC_END_OFFSET), "6");
        SetCheck(window, IDC_ACC_8BIT, true);
        RunHere(window);
        ASSERT_EQ(window.m_listing.GetCount(), 3);
        auto shown = WhenDialogShows("Raw Text", [&](QWidget* dialog) {
            auto* view = dynamic_cast<LineViewWidget*>(Control(dialog, IDC_RAW_TEXT));
            ASSERT_NE(view, nullptr);
            const char* mnemonics[] = {"JSL", "LDA", "NOP"};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(view->ShownLine(i).find(mnemonics[i]), 24u) << view->ShownLine(i);
            PressKey(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(ControlAs<QPushButton>(window, IDC_GET_RAW_TEXT), Qt::LeftButton);
        EXPECT_TRUE(*shown);
    });
}

} // namespace
