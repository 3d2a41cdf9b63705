// Soak test of the real main window on Qt's offscreen platform: hundreds of
// Start/Stop cycles at seeded random moments (drawn from the length of one
// whole run), with changes of notation and of the check boxes during runs,
// Load during a run, a patch right after a run ends (and a second one that
// undoes it), and finally the window closed while a run is going. Every
// action goes through the window's own widgets and handlers; file dialogs
// are answered through the platform layer's test hook, "Make changes" by
// typing into its first byte field and its OK button. Nothing may crash or hang (each wait is
// bounded) and the listing an undisturbed run gives afterwards must be exactly the one from before.
// Under ThreadSanitizer (label threads) no data race may be reported either.
//
// ZOVA_SOAK_CYCLES sets the number of cycles (600 by default, 500 under
// ThreadSanitizer),
// ZOVA_SOAK_SEED the sequence of actions and moments.
#include "Sandbox.h"
#include "WindowDriver.h"

#include "FormatTables.h"
#include "MainDialog.h"
#include "Notation.h"
#include "Run.h"

#include "CFileChooser.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace sandbox;
using namespace window_driver;

namespace {

// The user's hand on the window.
class User {
public:
    User(CMainDialog& window, const std::string& rom, uint32_t seed)
        : m_window(window), m_rom(rom), m_random(seed) {
        m_start = qobject_cast<QAbstractButton*>(Control(window.m_hWnd, IDC_START));
        m_notation = qobject_cast<QComboBox*>(Control(window.m_hWnd, IDC_OFFSET_MODE));
        m_acc = qobject_cast<QAbstractButton*>(Control(window.m_hWnd, IDC_ACC_8BIT));
        m_index = qobject_cast<QAbstractButton*>(Control(window.m_hWnd, IDC_INDEX_8BIT));
        m_end = qobject_cast<QLineEdit*>(Control(window.m_hWnd, IDC_END_OFFSET));
        m_list = Control(window.m_hWnd, IDC_LISTING);
    }
    bool Ready() const { return m_start && m_notation && m_acc && m_index && m_end && m_list; }

    int Random(int below) { return int(m_random() % uint32_t(below)); }

    void ClickStart() { QTest::mouseClick(m_start, Qt::LeftButton); }
    void ChooseNotation(int index) {
        m_notation->setFocus();
        while (m_notation->currentIndex() > index)
            QTest::keyClick(m_notation, Qt::Key_Up);
        while (m_notation->currentIndex() < index)
            QTest::keyClick(m_notation, Qt::Key_Down);
    }
    void SetChecks(bool acc, bool index) {
        if (m_acc->isChecked() != acc)
            m_acc->click();
        if (m_index->isChecked() != index)
            m_index->click();
    }
    void TypeEnd(const QString& text) {
        m_end->setFocus();
        m_end->selectAll();
        QTest::keyClicks(m_end, text);
    }
    // "&Load" from the menu; the open-file dialog is answered with the ROM,
    // and the question about unsaved patches (after the patch cycles) with
    // Discard.
    void Load() {
        qt_test::MessageBoxAnswers answers({"Discard"});
        AnswerFileDialogs(m_rom);
        m_window.OnCommand(ID_FILE_LOAD, 0);
        CFileDialog::SetTestHook({});
    }
    bool PatchRow(int row, const QString& byte0) {
        m_list->setFocus();
        return window_driver::PatchRow(m_window, row, byte0);
    }
    bool ShowsStop() const { return m_start->text() == "Stop"; }
    // Until no run exists and the window shows its idle state.
    bool Settle() {
        return WaitUntil(
            [this] { return !RunExists() && g_isRunning == 0 && m_start->text() == "Start"; });
    }

private:
    CMainDialog& m_window;
    std::string m_rom;
    std::mt19937 m_random;
    QAbstractButton* m_start = nullptr;
    QComboBox* m_notation = nullptr;
    QAbstractButton* m_acc = nullptr;
    QAbstractButton* m_index = nullptr;
    QLineEdit* m_end = nullptr;
    QWidget* m_list = nullptr;
};

// Settings of the undisturbed run: hexadecimal, the whole image, flags as
// given.
void ReferenceSettings(User& user) {
    user.ChooseNotation(OFFSET_HEX);
    user.SetChecks(true, false);
    user.TypeEnd("FFFFFF");
}

// The whole round inside the window's modal loop; ends by closing the
// window while a run is going.
void Cycles(CMainDialog& window, const std::string& rom, uint32_t seed, int cycles,
            std::vector<std::string>* referenceOut, std::vector<std::string>* finalOut,
            int* actions, bool* windowClosedDuringRun) {
    std::vector<std::string>& reference = *referenceOut;
    std::vector<std::string>& final = *finalOut;
    User user(window, rom, seed);
    ASSERT_TRUE(user.Ready());
    user.Load();
    ASSERT_TRUE(g_romImage.IsLoaded());
    ASSERT_EQ(g_romImage.GetBase(), 512);
    ReferenceSettings(user);
    QElapsedTimer clock;
    clock.start();
    user.ClickStart();
    ASSERT_TRUE(user.Settle()) << "the undisturbed run did not end";
    // The random moments are drawn from the length of one whole run on
    // this machine, in this build.
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    reference = Listing(window);
    ASSERT_GT(reference.size(), 1000u);

    for (int cycle = 0; cycle < cycles; ++cycle) {
        const int action = user.Random(10);
        ++actions[action];
        switch (action) {
        case 0: // Start, then Stop at a random moment
        case 1:
        case 2:
        case 3:
            user.ClickStart();
            // Mostly inside the run, now and then just after its end.
            PumpFor(user.Random(runMicroseconds + runMicroseconds / 4 + 1));
            user.ClickStart();
            ASSERT_TRUE(user.Settle());
            // How often the Stop fell inside the run (it may also come
            // after its end, and start a run of its own).
            if (window.m_listing.GetCount() < int(reference.size()))
                ++actions[10];
            break;
        case 4: // Start clicked three times at once
            user.ClickStart();
            user.ClickStart();
            user.ClickStart();
            break;
        case 5: // the notation and the check boxes changed during a run
            user.ClickStart();
            PumpFor(user.Random(runMicroseconds / 2 + 1));
            user.ChooseNotation(user.Random(4));
            user.SetChecks(user.Random(2), user.Random(2));
            PumpFor(user.Random(runMicroseconds / 2 + 1));
            if (user.Random(2))
                user.ClickStart();
            break;
        case 6: // Load during a run
            user.ClickStart();
            PumpFor(user.Random(runMicroseconds + 1));
            user.Load();
            break;
        case 7: { // a patch right after a run ends, and one that undoes it
            ReferenceSettings(user);
            user.ClickStart();
            ASSERT_TRUE(user.Settle());
            const int row = user.Random(200);
            CString text;
            window.m_listing.GetText(row, text);
            // "00/0000: A9 ..." in hexadecimal: the opcode stands at column 9.
            const std::string before = text.str();
            if (before.size() < 11)
                break; // a separator line
            const QString opcode = QString::fromStdString(before.substr(9, 2));
            const QString other = opcode == "EA" ? "42" : "EA";
            ASSERT_TRUE(user.PatchRow(row, other)) << "no \"Make changes\" for row " << row;
            ASSERT_TRUE(user.Settle());
            window.m_listing.GetText(row, text);
            EXPECT_EQ(text.str().substr(0, 11), before.substr(0, 9) + other.toStdString())
                << "the run after the patch does not show it";
            ASSERT_TRUE(user.PatchRow(row, opcode)) << "no \"Make changes\" for row " << row;
            ASSERT_TRUE(user.Settle());
            window.m_listing.GetText(row, text);
            EXPECT_EQ(text.str(), before) << "the patch back did not restore the line";
            break;
        }
        case 8: // a run left to finish
            user.ClickStart();
            break;
        default: // the settings changed between runs
            user.ChooseNotation(user.Random(4));
            user.SetChecks(user.Random(2), user.Random(2));
            break;
        }
        ASSERT_TRUE(user.Settle()) << "hang in cycle " << cycle << ", action " << action;
    }

    // The same settings again, and one undisturbed run.
    ReferenceSettings(user);
    user.ClickStart();
    ASSERT_TRUE(user.Settle());
    final = Listing(window);

    // Closing the window while a run is going: at a random moment while the
    // button shows "Stop". The run then still has to ask the window for its
    // caption "Start" at least, so it cannot have ended before the close.
    // Should the run have ended before the moment came, the user tries again.
    for (int attempt = 0; attempt < 50 && !*windowClosedDuringRun; ++attempt) {
        ASSERT_TRUE(user.Settle());
        user.ClickStart();
        PumpFor(user.Random(runMicroseconds / 2 + 1));
        *windowClosedDuringRun = RunExists() && user.ShowsStop();
    }
    qt_test::MessageBoxAnswers answers({"Discard"});
    window.m_hWnd->close();
}

} // namespace

TEST(Soak, StartStopCyclesKeepTheListing) {
#if defined(__SANITIZE_THREAD__)
    const int shortRound = 500; // every step is many times slower under the sanitizer
#else
    const int shortRound = 600;
#endif
    const int cycles = EnvNumber("ZOVA_SOAK_CYCLES", shortRound);
    const uint32_t seed = uint32_t(EnvNumber("ZOVA_SOAK_SEED", 1));
    TempDir dir;
    const std::string rom = dir / "soak.smc";
    // 32 KiB of seeded bytes behind a 512-byte header: thousands of lines,
    // so that a random moment often falls inside a run.
    ASSERT_TRUE(WriteFile(rom, PatternBytes(0x8000 + 512, seed)));
    const Bytes original = ReadFile(rom);

    WaitForRunToEnd();
    g_stopRequested = 0;
    g_offsetMode = OFFSET_DECIMAL;

    std::vector<std::string> reference, final;
    int actions[11] = {};
    bool windowClosedDuringRun = false;
    {
        CMainDialog window;
        QTimer::singleShot(0, [&] {
            Cycles(window, rom, seed, cycles, &reference, &final, actions, &windowClosedDuringRun);
            // After a failure the window is still there: it ends once no run is left.
            if (window.IsModalLoopRunning()) {
                g_stopRequested = 1;
                WaitUntil([] { return !RunExists(); });
                window.EndDialog(IDCANCEL);
            }
        });
        window.DoModal();
        CFileDialog::SetTestHook({});
    }
    // The run that the closed window left behind ends on its own, promptly,
    // without the window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunExists() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(RunExists()) << "a run outlived its window";
    WaitForRunToEnd();
    g_stopRequested = 0;
    g_offsetMode = OFFSET_DECIMAL;

    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(windowClosedDuringRun) << "the window was not closed during a run";
    EXPECT_GT(actions[10], 0) << "no Stop fell inside a run";
    EXPECT_EQ(final.size(), reference.size());
    EXPECT_TRUE(final == reference) << "the listing differs after the cycles";
    // Every patch was undone by a second one and nothing was saved: the
    // file is as it was.
    EXPECT_EQ(ReadFile(rom), original);
    std::printf("soak: %d cycles (seed %u): start/stop %d (%d stopped inside the run), triple "
                "click %d, changes during run %d, load during run %d, patch after run %d, run "
                "to end %d, changes between runs %d; window closed %s a run\n",
                cycles, seed, actions[0] + actions[1] + actions[2] + actions[3], actions[10],
                actions[4], actions[5], actions[6], actions[7], actions[8], actions[9],
                windowClosedDuringRun ? "during" : "after");
    g_romImage.Unload();
}
