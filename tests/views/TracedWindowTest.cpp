// The traced listing in the real main window (offscreen): the View menu and
// its keys, moving around by keys (go to, follow, back and forward, find,
// references), the notes with undo and redo, the project saved with the ROM
// and read again with it, a patch from the traced view, Save Text as ca65
// source that rebuilds the ROM, and a project that cannot be saved.
#include "Cc65.h"
#include "GuiFixture.h"
#include "Session.h"
#include "TraceFiles.h"
#include "TracedListing.h"
#include "TracedView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace commands_test;

namespace {

// The LoRAM fixture: RESET at 00/8000 calls the routine at 00/8056 from
// offset 25 (JSR $8056).
constexpr uint32_t CALL_AT = 25; // shown as 00/0025 in decimal notation
constexpr uint32_t ROUTINE = 0x56;

struct TracedWindow {
    CMainDialog& window;
    TracedListing& traced;
    TracedView* view;

    const RowSource& Rows() const { return *traced.Port()->Rows(); }
    int Current() const { return traced.Port()->CurrentRow(); }
    std::string CurrentText() const { return Rows().Text(Current()); }
    // A key typed into the view. The offscreen platform does not give the
    // window the keyboard back when a prompt closes, as a window system
    // does (the desktop test sees that): the test gives it back first, and
    // the focus to the view, as a click on it would.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        if (!view->hasFocus()) {
            EXPECT_TRUE(TakeKeyboard(window.m_hWnd));
            view->setFocus();
            EXPECT_TRUE(WaitUntil([this] { return view->hasFocus(); }, 2000));
        }
        QTest::keyClick(view, key, modifiers);
    }
    // The texts of `offset`'s comment and label rows, then of the row
    // itself (the blank and cross-reference rows between left out).
    std::vector<std::string> TextsAt(uint32_t offset) const {
        std::vector<std::string> texts;
        const int first = Rows().RowOf(offset);
        for (int row = first; row >= 0 && row < Rows().Count() && Rows().OffsetOf(row) == offset;
             ++row)
            if (Rows().Kind(row) != RowKind::BLANK && Rows().Kind(row) != RowKind::XREF)
                texts.push_back(Rows().Text(row));
        return texts;
    }
    // The kind of the row that shows `offset`'s bytes.
    RowKind ContentKind(uint32_t offset) const {
        for (int row = Rows().RowOf(offset); row >= 0 && row < Rows().Count(); ++row)
            if (Rows().LengthOf(row) > 0)
                return Rows().Kind(row);
        return RowKind::BLANK;
    }
};

// Copies the fixture into `dir` as game.sfc and loads it in the window.
std::string LoadFixture(CMainDialog& window, const TempDir& dir) {
    const std::string path = dir / "game.sfc";
    std::filesystem::copy_file(ZOVA_TRACE_FIXTURE_DIR "/lorom.sfc", path,
                               std::filesystem::copy_options::overwrite_existing);
    const CString name(path.c_str());
    window.LoadRom(&name);
    return path;
}

// The window with the fixture loaded and the traced view shown by its key.
TracedWindow ShowTraced(CMainDialog& window) {
    TracedListing* traced = window.Traced();
    EXPECT_NE(traced, nullptr);
    QTest::keyClick(window.m_hWnd, Qt::Key_2, Qt::ControlModifier);
    auto* view = window.m_hWnd->findChild<TracedView*>(QStringLiteral("tracedView"));
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return view->isVisible() && view->hasFocus(); }, 5000));
    return TracedWindow{window, *traced, view};
}

// Answers the next prompt: its text replaced by `text` (lines for a
// comment), then OK.
std::shared_ptr<bool> AnswerPrompt(const QString& caption, const QString& text) {
    return WhenDialogShows(caption, [text](QWidget* prompt) {
        if (auto* line = prompt->findChild<QLineEdit*>(QStringLiteral("promptText"))) {
            line->setText(text);
            QTest::keyClick(line, Qt::Key_Return);
        } else if (auto* lines = prompt->findChild<QPlainTextEdit*>(QStringLiteral("promptText"))) {
            lines->setPlainText(text);
            QTest::keyClick(lines, Qt::Key_Return, Qt::ControlModifier);
        } else if (auto* list = prompt->findChild<QListWidget*>(QStringLiteral("promptList"))) {
            list->setCurrentRow(text.toInt());
            QTest::keyClick(list, Qt::Key_Return);
        }
    });
}

// Answers the next widths prompt with M and X (1 = 8 bits, 0 = 16 bits).
std::shared_ptr<bool> AnswerWidths(const QString& caption, int m, int x) {
    return WhenDialogShows(caption, [m, x](QWidget* prompt) {
        prompt->findChild<QComboBox*>(QStringLiteral("promptM"))->setCurrentIndex(m);
        prompt->findChild<QComboBox*>(QStringLiteral("promptX"))->setCurrentIndex(x);
        prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

QAction* MenuAction(CMainDialog& window, const QString& menu, const QString& item) {
    for (QAction* top : window.m_hWnd->findChild<QMenuBar*>()->actions())
        if (top->menu() && top->text().remove('&') == menu)
            for (QAction* a : top->menu()->actions())
                if (a->text().remove('&') == item)
                    return a;
    return nullptr;
}

} // namespace

TEST(TracedWindow, ViewMenuSwitchesBetweenTheListingsByKey) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        QWidget* listing = Control(window.m_hWnd, IDC_LISTING);
        QAction* linear = MenuAction(window, "View", "Linear Listing");
        QAction* tracedItem = MenuAction(window, "View", "Traced Listing");
        ASSERT_TRUE(linear && tracedItem);
        EXPECT_EQ(linear->shortcut(), QKeySequence("Ctrl+1"));
        EXPECT_EQ(tracedItem->shortcut(), QKeySequence("Ctrl+2"));
        // The linear listing is the default.
        EXPECT_TRUE(listing->isVisible());
        EXPECT_TRUE(linear->isChecked());
        TracedWindow t = ShowTraced(window);
        EXPECT_FALSE(listing->isVisible());
        EXPECT_TRUE(tracedItem->isChecked());
        EXPECT_EQ(t.view->geometry(), listing->geometry());
        // Labels on their own rows, instructions with their widths, data runs.
        EXPECT_EQ(t.Rows().Text(0), "RESET:");
        EXPECT_NE(t.Rows().Text(1).find("SEI"), std::string::npos);
        EXPECT_NE(t.Rows().Text(1).find("M:1 X:1"), std::string::npos);
        bool data = false;
        for (int row = 0; row < t.Rows().Count() && !data; ++row)
            data = t.Rows().Kind(row) == RowKind::DATA;
        EXPECT_TRUE(data);
        // The window grows: the view grows with it, as the listing does.
        window.m_hWnd->resize(window.m_hWnd->size() + QSize(100, 80));
        Pump(20);
        EXPECT_EQ(t.view->geometry(), listing->geometry());
        QTest::keyClick(t.view, Qt::Key_1, Qt::ControlModifier);
        EXPECT_TRUE(listing->isVisible());
        EXPECT_FALSE(t.view->isVisible());
        EXPECT_TRUE(linear->isChecked());
    });
}

TEST(TracedWindow, GoToFollowBackAndForwardByKeys) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        // Go to an offset (decimal notation), then follow the call there.
        auto asked = AnswerPrompt("Go To", QString::number(CALL_AT));
        t.Key(Qt::Key_G);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(t.traced.CurrentOffset(), CALL_AT);
        EXPECT_NE(t.CurrentText().find("JSR"), std::string::npos);
        t.Key(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE);
        // The rows that introduce the routine come first: its label's among them.
        ASSERT_NE(t.traced.GetSession()->LabelAt(ROUTINE), nullptr);
        // (the blank line in front of them is passed over).
        EXPECT_EQ(t.Rows().OffsetOf(t.Current()), ROUTINE);
        EXPECT_NE(t.Rows().Kind(t.Current()), RowKind::BLANK);
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), *t.traced.GetSession()->LabelAt(ROUTINE) + ":");
        t.Key(Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(t.traced.CurrentOffset(), CALL_AT);
        t.Key(Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE);
        // A label by name, with Ctrl+G; a LoROM address of a FastROM mirror.
        asked = AnswerPrompt("Go To", "reset");
        t.Key(Qt::Key_G, Qt::ControlModifier);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(t.traced.CurrentOffset(), 0u);
        ChooseOffsetMode(window, OFFSET_LOROM);
        std::string error;
        EXPECT_TRUE(t.traced.GoToText("80:8056", &error)) << error;
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE);
        EXPECT_FALSE(t.traced.GoToText("7E:0000", &error));
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE); // a refused text leaves the place
        // The references of the routine: the call, to jump back to.
        const std::vector<uint32_t> refs = t.traced.ReferencesTo(ROUTINE);
        ASSERT_FALSE(refs.empty());
        EXPECT_NE(std::find(refs.begin(), refs.end(), CALL_AT), refs.end());
        const int index = int(std::find(refs.begin(), refs.end(), CALL_AT) - refs.begin());
        asked = AnswerPrompt("References", QString::number(index));
        t.Key(Qt::Key_X);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(t.traced.CurrentOffset(), CALL_AT);
        // The mouse's back button goes back too.
        QTest::mouseClick(t.view->viewport(), Qt::BackButton);
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE);
    });
}

// Rows copied with Ctrl+C end their lines with a line feed, as the traced
// text that Save Text writes does.
TEST(TracedWindow, CopiedRowsEndTheirLinesAsTheSavedTextDoes) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.GoToText(std::to_string(CALL_AT), &error)) << error;
        const int row = t.Current();
        t.Key(Qt::Key_Down, Qt::ShiftModifier);
        t.Key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
                  t.Rows().Text(row) + "\n" + t.Rows().Text(row + 1) + "\n");
    });
}

TEST(TracedWindow, FindsTextAndBytesWithNextAndPrevious) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        auto asked = AnswerPrompt("Find Text", "jsr sub_");
        t.Key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(*asked);
        const uint32_t first = t.traced.CurrentOffset();
        EXPECT_NE(t.CurrentText().find("JSR sub_"), std::string::npos);
        t.Key(Qt::Key_F3);
        const uint32_t second = t.traced.CurrentOffset();
        EXPECT_GT(second, first);
        EXPECT_NE(t.CurrentText().find("JSR sub_"), std::string::npos);
        t.Key(Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(t.traced.CurrentOffset(), first);
        // The bytes of JSR $8056.
        asked = AnswerPrompt("Find Bytes", "20 56 80");
        t.Key(Qt::Key_B, Qt::ControlModifier);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(t.traced.CurrentOffset(), CALL_AT);
        asked = AnswerPrompt("Find Bytes", "20 5");
        t.Key(Qt::Key_B, Qt::ControlModifier);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(t.traced.CurrentOffset(), CALL_AT); // refused: not bytes
        EXPECT_NE(MessageLine(window).find("Not hexadecimal"), std::string::npos);
    });
}

TEST(TracedWindow, NotesWithUndoAreSavedWithTheRomAndReadAgain) {
    TempDir dir;
    std::string rom;
    RunInMainWindow([&](CMainDialog& window) {
        rom = LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        const std::string* made = t.traced.GetSession()->LabelAt(ROUTINE);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(t.traced.GoToText(*made, &error)) << error;
        auto asked = AnswerPrompt("Rename Label", "ClearRegisters");
        t.Key(Qt::Key_N);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "ClearRegisters:");
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
        asked = AnswerPrompt("Comment", "Clears the PPU registers.\nCalled once from RESET.");
        t.Key(Qt::Key_Semicolon);
        ASSERT_TRUE(*asked);
        std::vector<std::string> texts = t.TextsAt(ROUTINE);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], "; Clears the PPU registers.");
        EXPECT_EQ(texts[1], "; Called once from RESET.");
        EXPECT_EQ(texts[2], "ClearRegisters:");
        // A refused name says why and changes nothing.
        asked = AnswerPrompt("Rename Label", "LDA");
        t.Key(Qt::Key_N);
        ASSERT_TRUE(*asked);
        EXPECT_FALSE(MessageLine(window).empty());
        EXPECT_EQ(t.TextsAt(ROUTINE)[2], "ClearRegisters:");
        // Undo takes the comment away, redo puts it back, each by its keys.
        t.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "ClearRegisters:");
        t.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "; Clears the PPU registers.");
        t.Key(Qt::Key_Z, Qt::ControlModifier);
        t.Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "; Clears the PPU registers.");
        // Mark the call's row and the next as data: the project holds the
        // mark over both instructions' bytes and the trace reads them as
        // data; undo gives the code back.
        ASSERT_TRUE(t.traced.GoToText(std::to_string(CALL_AT), &error));
        const int row = t.Current();
        const uint32_t end = t.Rows().OffsetOf(row + 1) + t.Rows().LengthOf(row + 1);
        t.Key(Qt::Key_Down, Qt::ShiftModifier);
        const RowSource* before = &t.Rows();
        t.Key(Qt::Key_D);
        const ProjectMark* mark = t.traced.GetSession()->MarkAt(CALL_AT);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->kind, ProjectMark::DATA);
        EXPECT_EQ(mark->start, CALL_AT);
        EXPECT_EQ(mark->end, end);
        EXPECT_NE(&t.Rows(), before); // traced again and drawn from new rows
        EXPECT_EQ(MessageLine(window), "Marked as data");
        EXPECT_EQ(t.ContentKind(CALL_AT), RowKind::DATA);
        t.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(t.traced.GetSession()->MarkAt(CALL_AT), nullptr);
        EXPECT_EQ(t.ContentKind(CALL_AT), RowKind::INSTRUCTION);
        // Ctrl+S saves the project beside the ROM; nothing is then unsaved.
        QTest::keyClick(t.view, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(Exists(dir / "game.zova"));
        EXPECT_NE(test_files::ReadText(dir / "game.zova").find("ClearRegisters"),
                  std::string::npos);
        EXPECT_FALSE(window.m_hWnd->isWindowModified());
        EXPECT_FALSE(t.traced.Dirty());
    });
    // A new window: the names and notes come back with the ROM.
    RunInMainWindow([&](CMainDialog& window) {
        const CString name(rom.c_str());
        window.LoadRom(&name);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.GoToText("ClearRegisters", &error)) << error;
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE);
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "; Clears the PPU registers.");
        EXPECT_FALSE(t.traced.Dirty());
    });
}

// A project made for another ROM is asked about: traced without it, its
// names stay out and the file stays as it is; taken, its names come in.
TEST(TracedWindow, AProjectForAnotherRomIsAskedAbout) {
    TempDir dir;
    std::string rom, project;
    RunInMainWindow([&](CMainDialog& window) {
        rom = LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        const std::string* made = t.traced.GetSession()->LabelAt(ROUTINE);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(t.traced.GoToText(*made, &error)) << error;
        auto asked = AnswerPrompt("Rename Label", "ClearRegisters");
        t.Key(Qt::Key_N);
        ASSERT_TRUE(*asked);
        t.Key(Qt::Key_S, Qt::ControlModifier);
        project = dir / "game.zova";
        ASSERT_TRUE(Exists(project));
    });
    // The ROM changes behind the project's back: its identity no longer fits.
    test_files::Bytes bytes = test_files::ReadFile(rom);
    bytes[0x7000] ^= 0xFF;
    ASSERT_TRUE(test_files::WriteFile(rom, bytes));
    const std::string saved = test_files::ReadText(project);
    RunInMainWindow([&](CMainDialog& window) {
        const CString name(rom.c_str());
        {
            qt_test::MessageBoxAnswers answers({"Trace Without It"});
            window.LoadRom(&name);
            ASSERT_EQ(answers.Texts().size(), 1u) << MessageLine(window);
            EXPECT_NE(answers.Texts()[0].find("made for another ROM"), std::string::npos)
                << answers.Texts()[0];
        }
        EXPECT_NE(MessageLine(window).find("the ROM is traced without it"), std::string::npos)
            << MessageLine(window);
        EXPECT_TRUE(TakeKeyboard(window.m_hWnd)); // back from the question
        TracedWindow t = ShowTraced(window);
        std::string error;
        EXPECT_FALSE(t.traced.GoToText("ClearRegisters", &error));
        EXPECT_EQ(test_files::ReadText(project), saved);
        {
            qt_test::MessageBoxAnswers answers({"Use It"});
            window.LoadRom(&name);
            EXPECT_EQ(answers.Texts().size(), 1u);
        }
        // The traced view stays shown and is traced again with the project.
        ASSERT_TRUE(t.traced.GoToText("ClearRegisters", &error)) << error;
        EXPECT_EQ(t.traced.CurrentOffset(), ROUTINE);
    });
}

TEST(TracedWindow, UnsavedNotesAreAskedAboutAndAProjectThatCannotBeSavedKeepsThem) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.RenameAt(ROUTINE, "ClearRegisters", &error)) << error;
        // A folder where the project file would go: it cannot be written.
        std::filesystem::create_directory(dir / "game.zova");
        {
            qt_test::MessageBoxAnswers answers({"Save"});
            window.LoadRom(nullptr); // Load asks first; Save fails; nothing is lost
            ASSERT_EQ(answers.Texts().size(), 1u);
            EXPECT_NE(answers.Texts()[0].find("names and notes"), std::string::npos);
        }
        EXPECT_NE(MessageLine(window).find("project"), std::string::npos) << MessageLine(window);
        EXPECT_TRUE(t.traced.Dirty());
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "ClearRegisters:");
        // Discard: the next load goes on.
        std::filesystem::remove(dir / "game.zova");
        qt_test::MessageBoxAnswers answers({"Discard"});
        LoadFixture(window, dir);
        EXPECT_EQ(answers.Texts().size(), 1u);
        EXPECT_FALSE(t.traced.Dirty());
    });
}

TEST(TracedWindow, WidthsAndCodeMarksChangeHowTheBytesRead) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        // An 8-bit accumulator set by M at LDA #$1234 (M 16 bits): the
        // project holds the override and the trace is made again from it;
        // undo gives the 16-bit reading back.
        constexpr uint32_t LOAD_AT = 35;
        std::string error;
        ASSERT_TRUE(t.traced.GoToText(std::to_string(LOAD_AT), &error));
        ASSERT_NE(t.TextsAt(LOAD_AT).back().find("LDA #$1234"), std::string::npos);
        auto asked = AnswerWidths("Set Widths", 1, 0);
        const uint64_t traces = t.traced.GetSession()->TraceCount();
        t.Key(Qt::Key_M);
        ASSERT_TRUE(*asked);
        const std::vector<ProjectWidths>& overrides =
            t.traced.GetSession()->GetProject().widthOverrides;
        ASSERT_EQ(overrides.size(), 1u);
        EXPECT_EQ(overrides[0].offset, LOAD_AT);
        EXPECT_EQ(overrides[0].widths.m, 1);
        EXPECT_EQ(overrides[0].widths.x, 0);
        EXPECT_GT(t.traced.GetSession()->TraceCount(), traces);
        EXPECT_EQ(t.TextsAt(LOAD_AT).back().find("LDA #$1234"), std::string::npos);
        t.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NE(t.TextsAt(LOAD_AT).back().find("LDA #$1234"), std::string::npos);
        // The text "READY" after the calls marked as code, 8-bit widths:
        // its bytes read as instructions.
        constexpr uint32_t TEXT_AT = 48;
        ASSERT_EQ(t.ContentKind(TEXT_AT), RowKind::TEXT);
        ASSERT_TRUE(t.traced.GoToText(std::to_string(TEXT_AT), &error));
        auto marked = AnswerWidths("Mark as Code: widths at its start", 1, 1);
        t.Key(Qt::Key_C);
        ASSERT_TRUE(*marked);
        EXPECT_EQ(t.ContentKind(TEXT_AT), RowKind::INSTRUCTION);
        const ProjectMark* mark = t.traced.GetSession()->MarkAt(TEXT_AT);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->kind, ProjectMark::CODE);
        EXPECT_EQ(mark->widths.m, 1);
    });
}

TEST(TracedWindow, LabelsAndLogsGoToAndComeFromFiles) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.RenameAt(ROUTINE, "ClearRegisters", &error)) << error;
        AnswerFileDialogs(dir / "names.sym");
        t.traced.ExportLabels();
        const std::string sym = test_files::ReadText(dir / "names.sym");
        EXPECT_NE(sym.find("00:8056 ClearRegisters"), std::string::npos) << sym;
        AnswerFileDialogs(dir / "trace.cdl");
        t.traced.ExportLog();
        const size_t romSize = test_files::ReadFile(dir / "game.sfc").size(); // 4 KiB pages
        EXPECT_EQ(test_files::ReadFile(dir / "trace.cdl").size(), CDL_HEADER_SIZE + romSize);
        // A fresh window without the project: the names come from the file.
        t.traced.GetSession()->Undo();
        EXPECT_EQ(t.traced.GetSession()->UserLabelAt(ROUTINE), nullptr);
        AnswerFileDialogs(dir / "names.sym");
        t.traced.ImportLabels();
        ASSERT_NE(t.traced.GetSession()->LabelAt(ROUTINE), nullptr);
        EXPECT_EQ(*t.traced.GetSession()->LabelAt(ROUTINE), "ClearRegisters");
        EXPECT_EQ(t.TextsAt(ROUTINE).front(), "ClearRegisters:");
        // The log taken back; one for another ROM is refused with the reason.
        AnswerFileDialogs(dir / "trace.cdl");
        t.traced.ImportLog();
        EXPECT_NE(MessageLine(window).find("log taken"), std::string::npos) << MessageLine(window);
        test_files::WriteFile(dir / "other.cdl", Bytes(CDL_HEADER_SIZE + romSize, 0));
        AnswerFileDialogs(dir / "other.cdl");
        t.traced.ImportLog();
        EXPECT_NE(MessageLine(window).find("Can't take"), std::string::npos) << MessageLine(window);
    });
}

TEST(TracedWindow, SaveAsTakesTheProjectAlong) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.RenameAt(ROUTINE, "ClearRegisters", &error)) << error;
        AnswerFileDialogs(dir / "hack.sfc");
        window.OnSaveAs();
        ASSERT_TRUE(Exists(dir / "hack.sfc"));
        EXPECT_NE(test_files::ReadText(dir / "hack.zova").find("ClearRegisters"),
                  std::string::npos);
        EXPECT_FALSE(Exists(dir / "game.zova")); // the clean ROM's stays as it was
        EXPECT_FALSE(t.traced.Dirty());
        EXPECT_EQ(t.traced.ProjectPath(), dir / "hack.zova");
    });
}

TEST(TracedWindow, PatchFromTheTracedViewTracesAgainInPlace) {
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.GoToText(std::to_string(CALL_AT), &error));
        const int top = t.view->TopRow();
        // JSR $8056 becomes three NOPs.
        auto asked = WhenDialogShows("Make changes", [](QWidget* dialog) {
            for (int id : {IDC_BYTE0, IDC_BYTE1, IDC_BYTE2}) {
                auto* field = ControlAs<QLineEdit>(dialog, id);
                field->setText("EA");
            }
            PressKey(dialog, Qt::Key_Return);
        });
        t.Key(Qt::Key_Return);
        ASSERT_TRUE(*asked);
        EXPECT_EQ(g_romImage.Data()[g_romImage.GetBase() + CALL_AT], 0xEA);
        EXPECT_EQ(t.traced.CurrentOffset(), CALL_AT);
        EXPECT_EQ(t.view->TopRow(), top);
        EXPECT_NE(t.CurrentText().find("NOP"), std::string::npos) << t.CurrentText();
        EXPECT_TRUE(window.m_hWnd->isWindowModified());
        qt_test::MessageBoxAnswers answers({"Discard"});
        LoadFixture(window, dir);
        EXPECT_EQ(answers.Texts().size(), 1u);
    });
}

TEST(TracedWindow, Ca65SourceOfTheTracedViewRebuildsTheRom) {
    if (!test_cc65::HaveCc65())
        GTEST_SKIP() << "ca65 and ld65 are not installed";
    TempDir dir;
    RunInMainWindow([&](CMainDialog& window) {
        const std::string rom = LoadFixture(window, dir);
        TracedWindow t = ShowTraced(window);
        std::string error;
        ASSERT_TRUE(t.traced.RenameAt(ROUTINE, "ClearRegisters", &error)) << error;
        ASSERT_TRUE(t.traced.CommentAt(ROUTINE, "Two\nlines", &error)) << error;
        // Through Save Text > New and its file type.
        AnswerFileDialogs(dir / "game.s");
        window.OnNew();
        const std::string source = test_files::ReadText(dir / "game.s");
        const std::string config = test_files::ReadText(dir / "game.cfg");
        ASSERT_FALSE(source.empty());
        ASSERT_FALSE(config.empty());
        EXPECT_NE(source.find("ClearRegisters"), std::string::npos);
        test_files::TempDir build("ca65");
        const std::vector<uint8_t> built = test_cc65::Assemble(build, source, config, &error);
        EXPECT_EQ(built, test_files::ReadFile(rom)) << error;
        // The traced text in a .txt file.
        AnswerFileDialogs(dir / "game.txt");
        window.OnNew();
        const std::string text = test_files::ReadText(dir / "game.txt");
        EXPECT_NE(text.find("ClearRegisters:"), std::string::npos);
    });
}
