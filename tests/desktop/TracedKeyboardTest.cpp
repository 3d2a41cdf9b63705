// The traced listing on a real X display under a window manager, through
// the keyboard alone: keys typed by xdotool into the X server, as a user
// types them, while the window serves its events. Open a ROM (Ctrl+O and its
// path), switch to the traced view, go to a label, follow a call, go back,
// rename, comment, save, quit; open it again and find the names. Screens
// are saved beside the test program (traced-*.png) to be looked at.
#include "GuiTestSupport.h"

#include "Session.h"
#include "TracedListing.h"
#include "TracedView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t CALL_AT = 25; // JSR $8056 in the LoROM fixture
constexpr uint32_t ROUTINE = 86; // $8056

// Types `steps` (xdotool arguments, one command each) from a thread of its
// own, a pause after each, while this thread goes on serving the window
// (and the prompts the keys open); gives whether every command ran.
bool Type(const std::vector<std::string>& steps) {
    std::atomic<bool> done{false};
    std::atomic<bool> ok{true};
    std::thread typist([&] {
        for (const std::string& step : steps) {
            const std::string command = step.rfind("import ", 0) == 0
                                            ? step + " 2>/dev/null"
                                            : "xdotool " + step + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                ok = false;
            usleep(350 * 1000);
        }
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 60000);
    typist.join();
    Pump(300);
    return ok;
}

void Screen(const char* name) {
    std::system(("import -window root traced-" + std::string(name) + ".png 2>/dev/null").c_str());
}

// The main window on the desktop with the keyboard; `body` gets its
// traced listing and view once the window manager has framed it.
void OnDesktop(const std::function<void(CMainDialog&, TracedListing&, TracedView&)>& body) {
    CMainDialog window;
    RunInDialog(window, [&] {
        QWidget* w = window.m_hWnd;
        ASSERT_TRUE(WaitUntil([&] { return w->isVisible(); }, 10000));
        w->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return w->isActiveWindow(); }, 10000))
            << "the window manager gave the window no keyboard";
        Pump(300);
        auto* view = w->findChild<TracedView*>(QStringLiteral("tracedView"));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(window.Traced(), nullptr);
        body(window, *window.Traced(), *view);
    });
}

} // namespace

TEST(TracedKeyboard, OpenTraceMoveNameSaveAndFindTheNamesAgain) {
    test_files::TempDir dir("traced");
    const std::string rom = dir / "game.sfc";
    std::filesystem::copy_file(ZOVA_TRACE_FIXTURE_DIR "/lorom.sfc", rom);

    OnDesktop([&](CMainDialog& window, TracedListing& traced, TracedView& view) {
        // Open the ROM: Ctrl+O, its path in the chooser's name line, Enter.
        ASSERT_TRUE(Type({"key ctrl+o", "type --delay 20 '" + rom + "'",
                          "import -window root traced-0-chooser.png", "key Return"}));
        ASSERT_TRUE(g_romImage.IsLoaded());
        ASSERT_NE(traced.GetSession(), nullptr);
        // The traced view in the listing's place, with the keyboard.
        ASSERT_TRUE(Type({"key ctrl+2"}));
        EXPECT_TRUE(view.isVisible());
        EXPECT_TRUE(view.hasFocus());
        Screen("1-shown");
        // Go to the routine's label by its name.
        const std::string* made = traced.GetSession()->LabelAt(ROUTINE);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(Type({"key g", "type --delay 20 " + *made,
                          "import -window root traced-1a-goto.png", "key Return"}));
        EXPECT_EQ(traced.CurrentOffset(), ROUTINE);
        // To the call, follow it, go back.
        ASSERT_TRUE(Type({"key g", "type --delay 20 " + std::to_string(CALL_AT), "key Return"}));
        EXPECT_EQ(traced.CurrentOffset(), CALL_AT);
        EXPECT_TRUE(view.hasFocus()); // back from the prompt
        ASSERT_TRUE(Type({"key ctrl+Return"}));
        EXPECT_EQ(traced.CurrentOffset(), ROUTINE);
        ASSERT_TRUE(Type({"key alt+Left"}));
        EXPECT_EQ(traced.CurrentOffset(), CALL_AT);
        ASSERT_TRUE(Type({"key alt+Right"}));
        EXPECT_EQ(traced.CurrentOffset(), ROUTINE);
        // Rename and comment there.
        ASSERT_TRUE(Type({"key n", "key ctrl+a", "type --delay 20 ClearRegisters", "key Return"}));
        ASSERT_NE(traced.GetSession()->LabelAt(ROUTINE), nullptr);
        EXPECT_EQ(*traced.GetSession()->LabelAt(ROUTINE), "ClearRegisters");
        ASSERT_TRUE(Type({"key semicolon", "type --delay 20 'Clears the PPU'", "key Return",
                          "type --delay 20 'registers.'", "key ctrl+Return"}));
        ASSERT_NE(traced.GetSession()->CommentAt(ROUTINE), nullptr);
        EXPECT_EQ(*traced.GetSession()->CommentAt(ROUTINE), "Clears the PPU\nregisters.");
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
        Screen("2-named");
        // Save: the project beside the ROM. Quit without a question.
        ASSERT_TRUE(Type({"key ctrl+s"}));
        EXPECT_FALSE(window.m_hWnd->isWindowModified());
        EXPECT_TRUE(std::filesystem::exists(ProjectPathFor(rom)));
        ASSERT_TRUE(Type({"key ctrl+q"}));
        EXPECT_FALSE(window.IsModalLoopRunning());
    });
    g_romImage.Unload();

    OnDesktop([&](CMainDialog&, TracedListing& traced, TracedView& view) {
        ASSERT_TRUE(Type({"key ctrl+o", "type --delay 20 '" + rom + "'", "key Return", "key ctrl+2",
                          "key g", "type --delay 20 ClearRegisters", "key Return"}));
        ASSERT_NE(traced.GetSession(), nullptr);
        EXPECT_EQ(traced.CurrentOffset(), ROUTINE);
        const RowSource& rows = *traced.Port()->Rows();
        std::vector<std::string> texts;
        for (int row = rows.RowOf(ROUTINE); row < rows.Count() && rows.OffsetOf(row) == ROUTINE;
             ++row)
            texts.push_back(rows.Text(row));
        EXPECT_NE(std::find(texts.begin(), texts.end(), "; Clears the PPU"), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "ClearRegisters:"), texts.end());
        EXPECT_TRUE(view.hasFocus());
        Screen("3-reopened");
    });
    g_romImage.Unload();
}
