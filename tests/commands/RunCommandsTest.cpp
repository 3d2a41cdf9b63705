// The commands that meet a run thread, in the real main window: OK in the
// patch dialog writes the bytes and starts a new run; Load during a run
// stops it first; and one session of a user from Load to the saved file.
#include "Export.h"
#include "GuiFixture.h"
#include "LineStore.h"
#include "Run.h"
#include "RunLatch.h"
#include "WindowRunView.h"

#include "CFileChooser.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace commands_test;

namespace {

const QString MAKE_CHANGES = QStringLiteral("Make changes");

QLineEdit* Field(QWidget* dialog, int id) {
    return ControlAs<QLineEdit>(dialog, id);
}

std::string Row(CMainDialog& window, int index) {
    CString text;
    window.m_listing.GetText(index, text);
    return text.str();
}

void SetRange(CMainDialog& window, const char* start, const char* end) {
    ChooseOffsetMode(window, OFFSET_HEX);
    TypeInto(Control(window.m_hWnd, IDC_START_OFFSET), start);
    TypeInto(Control(window.m_hWnd, IDC_END_OFFSET), end);
    SetCheck(window, IDC_ACC_8BIT, true);
    SetCheck(window, IDC_INDEX_8BIT, true);
}

class PatchOk : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes rom(0x1010, 0xEA);
        const uint8_t code[] = {0xA9, 0x05, 0x8D, 0x34, 0x12, 0x60}; // LDA #$05, STA $1234, RTS
        std::copy(std::begin(code), std::end(code), rom.begin() + 0x1000);
        ASSERT_TRUE(LoadRomBytes(dir / "rom.sfc", rom));
        ASSERT_TRUE(LoadShippedTables());
        ASSERT_TRUE(g_romImage.Save()); // no change pending
    }
    void TearDown() override { g_romImage.Unload(); }
    TempDir dir;
};

// OK without a change: the four bytes are written back as they were, the
// image counts as changed, and a new run rebuilds the listing with the same
// line selected.
TEST_F(PatchOk, UnchangedBytesAreRewrittenAndTheListingRebuilt) {
    RunInMainWindow([&](CMainDialog& window) {
        SetRange(window, "1000", "1005");
        StartAndWait(window);
        ASSERT_EQ(window.m_listing.GetCount(), 4); // three instructions and a separator
        const std::string before = Row(window, 1);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            PressKey(dialog, Qt::Key_Return); // the default button, OK
        });
        DoubleClickRow(window, 1);
        ASSERT_TRUE(*shown);
        EXPECT_TRUE(g_romImage.IsDirty());
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        g_windowRunView.Flush();
        EXPECT_EQ(window.m_listing.GetCount(), 4);
        EXPECT_EQ(Row(window, 1), before);
        EXPECT_EQ(window.m_listing.GetCurSel(), 1);
        EXPECT_EQ(g_romImage.Data()[0x1002], 0x8D);
    });
}

// A failure stays on the message line only until a later action succeeds:
// a patch, a run started, a Save with nothing left to write.
TEST_F(PatchOk, ALaterSuccessReplacesAStaleFailure) {
    RunInMainWindow([&](CMainDialog& window) {
        SetRange(window, "1000", "1005");
        StartAndWait(window);
        const std::string missing = dir / "missing.txt";
        auto failAppend = [&] {
            AnswerFileDialogs(missing);
            window.OnAppend();
            ASSERT_EQ(MessageLine(window).rfind("Can't append to missing.txt: ", 0), 0u)
                << MessageLine(window);
        };
        failAppend();
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* d) { PressKey(d, Qt::Key_Return); });
        DoubleClickRow(window, 1);
        ASSERT_TRUE(*shown);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        EXPECT_EQ(MessageLine(window), "") << "after a patch";

        failAppend();
        StartAndWait(window);
        EXPECT_EQ(MessageLine(window), "") << "after a run";

        ASSERT_TRUE(g_romImage.Save());
        failAppend();
        window.OnSave(); // nothing to write: done all the same
        EXPECT_EQ(MessageLine(window), "") << "after a Save";
    });
}

// A typed opcode: written into the image, and the rebuilt listing shows it.
TEST_F(PatchOk, TypedBytesReachTheImageAndTheListing) {
    RunInMainWindow([&](CMainDialog& window) {
        SetRange(window, "1000", "1005");
        StartAndWait(window);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            TypeInto(Field(dialog, IDC_BYTE0), "ad");
            PressKey(dialog, Qt::Key_Return);
        });
        EnterOnRow(window, 0);
        ASSERT_TRUE(*shown);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        g_windowRunView.Flush();
        EXPECT_EQ(g_romImage.Data()[0x1000], 0xAD);
        EXPECT_EQ(g_romImage.Data()[0x1001], 0x05);
        const std::string row = Row(window, 0);
        EXPECT_EQ(std::string(ExportText(row)), "00/1000: AD 05 8D   \tLDA $8D05");
    });
}

// A patch at the image's last two bytes writes those two and no more.
TEST_F(PatchOk, NearTheEndOnlyTheBytesInsideAreWritten) {
    RunInMainWindow([&](CMainDialog& window) {
        SetRange(window, "100E", "100F");
        StartAndWait(window);
        ASSERT_EQ(window.m_listing.GetCount(), 2);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            TypeInto(Field(dialog, IDC_BYTE1), "42");
            EXPECT_FALSE(Field(dialog, IDC_BYTE2)->isEnabled());
            EXPECT_FALSE(Field(dialog, IDC_BYTE3)->isEnabled());
            PressKey(dialog, Qt::Key_Return);
        });
        EnterOnRow(window, 0);
        ASSERT_TRUE(*shown);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        EXPECT_EQ(g_romImage.GetSize(), 0x1010u);
        EXPECT_EQ(g_romImage.Data()[0x100E], 0xEA);
        EXPECT_EQ(g_romImage.Data()[0x100F], 0x42);
        EXPECT_TRUE(g_romImage.IsDirty());
        ASSERT_TRUE(g_romImage.Save());
        EXPECT_EQ(ReadFile(g_romImage.GetPath().str()).size(), 0x1010u);
    });
}

// A ROM whose whole length is one long run.
constexpr uint32_t LONG_ROM_SIZE = 4u << 20;
Bytes LongRom() {
    Bytes rom(LONG_ROM_SIZE, 0xEA);
    return rom;
}

// Load during a run: the run is stopped and its end waited for (the window
// serving it meanwhile) before anything is released or replaced; no run
// remains and no stop request is left for the next one. While the run goes,
// a double click opens no dialog.
TEST(LoadDuringRun, StopsTheRunFirst) {
    TempDir dir;
    const std::string first = dir / "long.sfc";
    const std::string second = dir / "small.sfc";
    ASSERT_TRUE(WriteFile(first, LongRom()));
    ASSERT_TRUE(WriteFile(second, Bytes(0x100, 0x60)));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(first);
        window.OnLoad();
        ASSERT_TRUE(g_romImage.IsLoaded());
        SetRange(window, "0", "7FFFFF");
        // The run is held at its 100th line until the Load asks it to stop.
        constexpr int HOLD_AT = 100;
        RunLatch latch(HOLD_AT);
        QTest::mouseClick(ControlAs<QAbstractButton>(window, IDC_START), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return latch.Held() && window.m_listing.GetCount() > 10; }));

        // A dialog would open inside the double click's handling; one that
        // does is closed again, however long it takes to show.
        bool opened = false;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d || !d->isVisible() || d->windowTitle() != MAKE_CHANGES)
                return;
            opened = true;
            PressKey(d, Qt::Key_Escape);
        });
        closer.start();
        DoubleClickRow(window, 0);
        closer.stop();
        EXPECT_TRUE(RunExists());
        EXPECT_FALSE(opened);

        // The file is chosen at once, so the Load meets the run still going.
        CFileDialog::SetTestHook([&](const CFileDialog&, CFileChooser& dialog) {
            dialog.selectFile(QString::fromStdString(second));
            static_cast<QDialog&>(dialog).accept();
        });
        // Notes how many lines the run had written when the Load's stop
        // request showed, and then lets the run go on.
        const std::shared_ptr<LineStore> store = window.m_listing.GetLineStore();
        ASSERT_NE(store, nullptr);
        std::atomic<bool> watching{true};
        std::atomic<int> linesAtStop{-1};
        std::thread watcher([&] {
            while (watching.load()) {
                if (g_stopRequested.load() != 0) {
                    linesAtStop = int(store->Count());
                    latch.Release();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        window.OnLoad();
        watching = false;
        watcher.join();
        EXPECT_FALSE(RunExists());
        EXPECT_EQ(g_stopRequested.load(), 0);
        EXPECT_TRUE(g_romImage.IsLoaded());
        EXPECT_EQ(g_romImage.GetSize(), 0x100u);
        g_windowRunView.Flush();
        EXPECT_EQ(window.m_startButton.GetWindowTextLength(), 5); // "Start" again
        // The request came while the run was held in its 100th line (a ROM
        // of NOPs has no separator lines), and the run stopped behind it;
        // its lines then went with the image they were made from.
        EXPECT_EQ(linesAtStop.load(), HOLD_AT);
        EXPECT_EQ(window.m_listing.GetCount(), 0);

        // The next run is not stopped by a request left behind.
        SetRange(window, "0", "F");
        StartAndWait(window);
        EXPECT_EQ(window.m_listing.GetCount(), 32); // 16 RTS lines, each with a separator
    });
    g_romImage.Unload();
}

// What a user does: loads a ROM with a copier header by typing its path,
// lists a range, double-clicks a line, types a new opcode and presses
// Enter, saves with the keyboard, and finds the change in the file.
TEST(EndToEnd, LoadRunPatchSave) {
    TempDir dir;
    const std::string path = dir / "game.smc";
    Bytes file = PatternBytes(0x10200, 3);
    const uint32_t header = 0x200;
    const uint8_t code[] = {0xA9, 0x01, 0x8D, 0x00, 0x21, 0x6B}; // LDA #$01, STA $2100, RTL
    std::copy(std::begin(code), std::end(code), file.begin() + header + 0x8000);
    ASSERT_TRUE(WriteFile(path, file));
    RunInMainWindow([&](CMainDialog& window) {
        AnswerFileDialogs(path);
        MenuByKeyboard(window, "L");
        ASSERT_TRUE(g_romImage.IsLoaded());
        ASSERT_EQ(g_romImage.GetBase(), int32_t(header));
        g_romImage.Save(); // an earlier test's change must not count here

        SetRange(window, "8000", "8005");
        StartAndWait(window);
        ASSERT_EQ(window.m_listing.GetCount(), 4);
        ASSERT_EQ(std::string(ExportText(Row(window, 1))), "00/8002: 8D 00 21   \tSTA $2100");

        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            auto* list = ControlAs<QComboBox>(dialog, IDC_OPCODE_LIST);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->currentIndex(), 0x8D);
            TypeInto(Field(dialog, IDC_BYTE0), "9c"); // STZ $2100
            EXPECT_EQ(list->currentIndex(), 0x9C);
            PressKey(dialog, Qt::Key_Return);
        });
        DoubleClickRow(window, 1);
        ASSERT_TRUE(*shown);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        g_windowRunView.Flush();
        EXPECT_EQ(std::string(ExportText(Row(window, 1))), "00/8002: 9C 00 21   \tSTZ $2100");
        EXPECT_EQ(window.m_listing.GetCurSel(), 1);

        MenuByKeyboard(window, "S");
        EXPECT_FALSE(g_romImage.IsDirty());
        EXPECT_EQ(MessageLine(window), "");
    });
    Bytes expected = file;
    expected[header + 0x8002] = 0x9C;
    EXPECT_EQ(ReadFile(path), expected);
    g_romImage.Unload();
}

// The same session by keyboard alone: the menu by Alt+F, a typed path, Tab
// through the window's controls, arrows and Enter in the listing, Tab and
// typing in "Make changes", Enter for OK.
bool TabTo(QWidget* window, int id) {
    // The window has the keyboard again once a dialog it opened has closed
    // (without a window manager, nothing else gives it back).
    if (!TakeKeyboard(window))
        return false;
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->property("zova.ctrlid").toInt() == id)
            return true;
        PressKey(window, Qt::Key_Tab);
    }
    QWidget* focus = QApplication::focusWidget();
    ADD_FAILURE() << "Tab did not reach control " << id << "; the focus is on "
                  << (focus ? focus->metaObject()->className() : "nothing") << " "
                  << (focus ? focus->property("zova.ctrlid").toInt() : 0) << ", the active window "
                  << (QApplication::activeWindow() == window ? "is" : "is not") << " this one";
    return false;
}

TEST(EndToEnd, ByKeyboardAlone) {
    TempDir dir;
    const std::string path = dir / "game.sfc";
    Bytes file(0x10000, 0xEA);
    const uint8_t code[] = {0xA9, 0x01, 0x8D, 0x00, 0x21, 0x6B};
    std::copy(std::begin(code), std::end(code), file.begin() + 0x8000);
    ASSERT_TRUE(WriteFile(path, file));
    RunInMainWindow([&](CMainDialog& window) {
        QWidget* w = window.m_hWnd;
        AnswerFileDialogs(path);
        MenuByKeyboard(window, "L");
        ASSERT_TRUE(g_romImage.IsLoaded());
        g_romImage.Save(); // an earlier test's change must not count here

        ASSERT_TRUE(TabTo(w, IDC_OFFSET_MODE));
        PressKey(w, Qt::Key_Down); // "Hexadecimal"
        ASSERT_EQ(g_offsetMode.load(), OFFSET_HEX);
        ASSERT_TRUE(TabTo(w, IDC_START_OFFSET));
        QTest::keyClicks(QApplication::focusWidget(), "8000");
        ASSERT_TRUE(TabTo(w, IDC_END_OFFSET));
        QTest::keyClicks(QApplication::focusWidget(), "8005");
        ASSERT_TRUE(TabTo(w, IDC_INDEX_8BIT));
        PressKey(w, Qt::Key_Space);
        ASSERT_TRUE(TabTo(w, IDC_ACC_8BIT));
        PressKey(w, Qt::Key_Space);
        ASSERT_TRUE(TabTo(w, IDC_START));
        PressKey(w, Qt::Key_Space);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        g_windowRunView.Flush();
        ASSERT_EQ(window.m_listing.GetCount(), 4);

        ASSERT_TRUE(TabTo(w, IDC_LISTING));
        PressKey(w, Qt::Key_Home);
        PressKey(w, Qt::Key_Down);
        ASSERT_EQ(window.m_listing.GetCurSel(), 1);
        auto shown = WhenDialogShows(MAKE_CHANGES, [](QWidget* dialog) {
            ASSERT_TRUE(TabTo(dialog, IDC_BYTE0));
            QTest::keyClicks(QApplication::focusWidget(), "9c");
            EXPECT_EQ(Field(dialog, IDC_BYTE0)->text(), "9C");
            PressKey(dialog, Qt::Key_Return);
        });
        PressKey(w, Qt::Key_Return);
        ASSERT_TRUE(*shown);
        ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
        MenuByKeyboard(window, "S");
        EXPECT_FALSE(g_romImage.IsDirty());
    });
    Bytes expected = file;
    expected[0x8002] = 0x9C;
    EXPECT_EQ(ReadFile(path), expected);
    g_romImage.Unload();
}

} // namespace
