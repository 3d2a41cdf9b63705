// Runs through the real main window: the listing filled, the selection and
// top row restored, Stop, two quick Starts, and closing the window while a
// run is going (Exit, the close box, Escape, and the whole application).
#include "GuiTestSupport.h"

#include "DisasmApp.h"
#include "FormatTables.h"
#include "ListBoxWidget.h"
#include "Notation.h"
#include "Run.h"
#include "WindowRunView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

QString Text(CDialog& dlg, int id) {
    if (auto* e = ControlAs<QLineEdit>(dlg, id))
        return e->text();
    if (auto* b = ControlAs<QPushButton>(dlg, id))
        return b->text();
    return QString();
}

void Select(CDialog& dlg, int id, int index) {
    auto* combo = ControlAs<QComboBox>(dlg, id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void Type(CDialog& dlg, int id, const QString& text) {
    auto* edit = ControlAs<QLineEdit>(dlg, id);
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

void ClickStart(CDialog& dlg) {
    ControlAs<QPushButton>(dlg, IDC_START)->click();
}

bool RunOver(CDialog& dlg) {
    return WaitUntil([&] { return !RunExists() && Text(dlg, IDC_START) == "Start"; }, 30000);
}

// Waits (without handling events) for the run to end; false after `ms`.
bool RunEndsWithin(int ms) {
    auto done = std::async(std::launch::async, [] { WaitForRunToEnd(); });
    return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

class RunWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunGlobals(); }
    void TearDown() override {
        g_stopRequested = 1;
        WaitForRunToEnd();
        ResetRunGlobals();
    }
};

// REP #$30, LDA #$1234, RTS, then NOPs.
std::vector<uint8_t> SmallProgram() {
    std::vector<uint8_t> bytes = {0xC2, 0x30, 0xA9, 0x34, 0x12, 0x60};
    bytes.resize(64, 0xEA);
    return bytes;
}

} // namespace

TEST_F(RunWindowTest, RunFillsTheListingAndRestoresSelectionAndTopRow) {
    LoadedRom rom(SmallProgram());
    ASSERT_TRUE(rom.ok());
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        Select(dlg, IDC_OFFSET_MODE, OFFSET_HEX);
        Type(dlg, IDC_END_OFFSET, "00003F");
        ClickStart(dlg);
        ASSERT_TRUE(RunOver(dlg));
        // 3 instructions, the separator after RTS, 58 NOPs.
        ASSERT_EQ(dlg.m_listing.GetCount(), 62);
        CString line;
        dlg.m_listing.GetText(0, line);
        EXPECT_EQ(line.Left(17), "00/0000: C2 30   ");
        EXPECT_EQ(line.Right(8), "\tM:0 X:0");
        dlg.m_listing.GetText(1, line);
        EXPECT_EQ(line.Left(17), "00/0002: A9 34 12");
        dlg.m_listing.GetText(3, line);
        EXPECT_TRUE(line.IsEmpty());
        uint32_t offset = 0;
        EXPECT_TRUE(dlg.m_listing.GetLineOffset(4, &offset));
        EXPECT_EQ(offset, 6u);
        EXPECT_EQ(ControlAs<QProgressBar>(dlg, IDC_PROGRESS)->value(), 100);
        EXPECT_EQ(Text(dlg, IDC_TIME).size(), 6);
        EXPECT_EQ(dlg.m_listing.GetCount(),
                  static_cast<ListBoxWidget*>(Control(dlg, IDC_LISTING))->ShownRows());

        // A selected line and the top row come back after the next run.
        dlg.m_listing.SetTopIndex(10);
        dlg.m_listing.SetCurSel(25);
        ClickStart(dlg);
        ASSERT_TRUE(RunOver(dlg));
        EXPECT_EQ(dlg.m_listing.GetCount(), 62);
        EXPECT_EQ(dlg.m_listing.GetCurSel(), 25);
        EXPECT_EQ(dlg.m_listing.GetTopIndex(), 10);
        EXPECT_EQ(g_stopRequested.load(), 0);
        EXPECT_EQ(g_isRunning.load(), 0);
    });
}

TEST_F(RunWindowTest, SettingsComeFromTheLastExchange) {
    LoadedRom rom(SmallProgram());
    ASSERT_TRUE(rom.ok());
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        Select(dlg, IDC_OFFSET_MODE, OFFSET_HEX);
        Type(dlg, IDC_START_OFFSET, "000002");
        Select(dlg, IDC_RANGE_MODE, RANGE_OPCODE_COUNT);
        Type(dlg, IDC_END_OFFSET, "10"); // counts are decimal: ten instructions
        QTest::mouseClick(Control(dlg, IDC_ACC_8BIT), Qt::LeftButton);
        ClickStart(dlg);
        ASSERT_TRUE(RunOver(dlg));
        EXPECT_EQ(dlg.m_listing.GetCount(), 10);
        CString line;
        dlg.m_listing.GetText(0, line);
        // M = 1 (ticked), so LDA takes one operand byte; 12 60 is the next instruction.
        EXPECT_EQ(line.Left(17), "00/0002: A9 34   ");
        dlg.m_listing.GetText(1, line);
        EXPECT_EQ(line.Left(17), "00/0004: 12 60   ");
        EXPECT_EQ(line.Right(8), "\tM:1 X:0");
    });
}

TEST_F(RunWindowTest, StopEndsTheRunAfterItsCurrentInstruction) {
    LoadedRom rom(SeededBytes(4u << 20));
    ASSERT_TRUE(rom.ok());
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        Select(dlg, IDC_OFFSET_MODE, OFFSET_HEX);
        Type(dlg, IDC_END_OFFSET, "3FFFFF");
        ClickStart(dlg);
        ASSERT_TRUE(WaitUntil([&] { return Text(dlg, IDC_START) == "Stop"; }));
        ClickStart(dlg); // now a Stop
        ASSERT_TRUE(RunOver(dlg));
        int count = dlg.m_listing.GetCount();
        ASSERT_GT(count, 0);
        uint32_t last = 0;
        ASSERT_TRUE(dlg.m_listing.GetLineOffset(count - 1, &last));
        EXPECT_LT(last, 0x3FFFF0u); // ended early
        EXPECT_EQ(ControlAs<QProgressBar>(dlg, IDC_PROGRESS)->value(), 100);
        EXPECT_EQ(Text(dlg, IDC_TIME).size(), 6);
        EXPECT_EQ(g_stopRequested.load(), 0);
    });
}

TEST_F(RunWindowTest, TwoQuickStartsMakeOneRunThatIsNotStopped) {
    LoadedRom rom(SeededBytes(1u << 16, 7));
    ASSERT_TRUE(rom.ok());
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        Select(dlg, IDC_RANGE_MODE, RANGE_OPCODE_COUNT);
        Type(dlg, IDC_END_OFFSET, "5000");
        ClickStart(dlg);
        ASSERT_TRUE(RunOver(dlg));
        const int single = dlg.m_listing.GetCount();
        // The second click comes before the run could mark itself as going
        // (it waits for this thread to answer its first questions): it is
        // ignored, not taken as a Stop, and starts nothing.
        ClickStart(dlg);
        ClickStart(dlg);
        ASSERT_TRUE(RunOver(dlg));
        EXPECT_EQ(dlg.m_listing.GetCount(), single);
    });
}

TEST_F(RunWindowTest, ClosingDuringARunEndsItPromptly) {
    struct Case {
        const char* how;
        std::function<void(CMainDialog&)> close;
        int stopRequested;
    };
    const Case cases[] = {
        {"close box", [](CMainDialog& d) { d.m_hWnd->close(); }, 1},
        {"Exit",
         [](CMainDialog& d) {
             d.m_hWnd->findChild<QMenuBar*>()->actions()[0]->menu()->actions().back()->trigger();
         },
         1},
        {"Escape", [](CMainDialog& d) { QTest::keyClick(Control(d, IDC_LISTING), Qt::Key_Escape); },
         0},
    };
    LoadedRom rom(SeededBytes(4u << 20));
    ASSERT_TRUE(rom.ok());
    for (const Case& c : cases) {
        int stopAtClose = -1;
        {
            CMainDialog dlg;
            RunInDialog(dlg, [&] {
                Select(dlg, IDC_OFFSET_MODE, OFFSET_HEX);
                Type(dlg, IDC_END_OFFSET, "3FFFFF");
                ClickStart(dlg);
                ASSERT_TRUE(WaitUntil([&] { return dlg.m_listing.GetCount() > 1000; }));
                c.close(dlg);
                stopAtClose = g_stopRequested.load();
            });
            EXPECT_EQ(stopAtClose, c.stopRequested) << c.how;
            EXPECT_FALSE(g_windowRunView.IsAttached()) << c.how;
        }
        // The window and its controls are gone; what the program does at its
        // end: ask the run to stop and wait for it.
        g_stopRequested = 1;
        EXPECT_TRUE(RunEndsWithin(5000)) << c.how;
        ResetRunGlobals();
    }
}

TEST_F(RunWindowTest, ApplicationEndsCleanlyWhenTheWindowIsClosedDuringARun) {
    LoadedRom rom(SeededBytes(4u << 20));
    ASSERT_TRUE(rom.ok());
    bool started = false;
    // While InitInstance runs the window: start a long run, then press Escape.
    std::function<void()> drive = [&] {
        CMainDialog* dlg = qt_test::ShownMainWindow();
        if (!dlg) {
            QTimer::singleShot(5, drive);
            return;
        }
        Select(*dlg, IDC_OFFSET_MODE, OFFSET_HEX);
        Type(*dlg, IDC_END_OFFSET, "3FFFFF");
        ClickStart(*dlg);
        started = WaitUntil([&] { return Text(*dlg, IDC_START) == "Stop"; });
        QTest::keyClick(Control(*dlg, IDC_START_OFFSET), Qt::Key_Escape);
        if (dlg->IsModalLoopRunning()) {
            ADD_FAILURE() << "Escape did not close the window";
            dlg->EndDialog(IDCANCEL);
        }
    };
    QTimer::singleShot(0, drive);
    BOOL result = g_app.InitInstance();
    EXPECT_FALSE(result);
    EXPECT_TRUE(started);
    // InitInstance has waited for the run: nothing of it is left.
    EXPECT_FALSE(RunExists());
    EXPECT_EQ(g_isRunning.load(), 0);
}
