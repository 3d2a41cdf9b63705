// The main window without runs: its start-up state, layout, menu, Start
// without a ROM, the rewriting of the start offset on a change of
// notation, Enter and Escape, Exit and the close box.
#define QTEST_QPA_MOUSE_HANDLING
#include "GuiTestSupport.h"

#include "FormatTables.h"
#include "Notation.h"
#include "Run.h"
#include "WindowRunView.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Each test here builds a CMainDialog and hands RunInDialog a lambda that works the open window
// through its controls, then compares the screen with the dialog's members and the globals
// g_stopRequested, g_offsetMode and g_windowRunView. Those globals outlive a test, so the fixture
// calls ResetRunGlobals both before and after each one. The ROM image is a global as well and is
// unloaded before each test; a test that needs a ROM loads its own.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunGlobals();
        g_romImage.Unload();
    }
    void TearDown() override { ResetRunGlobals(); }
};

// Reads what a control shows, by trying the widget's class: line edits first, then everything
// derived from QAbstractButton, so check boxes as well as push buttons. Any other widget, a combo
// box for instance, gives a null string, which compares equal to "".
QString Text(CDialog& dlg, int id) {
    QWidget* w = Control(dlg, id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    return QString();
}

void SelectByUser(CDialog& dlg, int id, int index) {
    auto* combo = ControlAs<QComboBox>(dlg, id);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // statement.
    ASSERT_NE(combo, nullptr);
    // setCurrentIndex by itself does not emit activated, which Qt keeps for choices by the user.
    // The index is set first, so that a slot on activated already finds the new one.
    combo->setCurrentIndex(index);
    emit combo->activated(index); // what a choice in the open list sends
}

// Replaces a field's text with key events, not setText, so the field's own input handling sees
// each character: the length limit cuts "12345678" down to "123456".
void TypeInto(CDialog& dlg, int id, const QString& text) {
    auto* edit = ControlAs<QLineEdit>(dlg, id);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    // Clears the selected old text in a step of its own, so that an empty new text, for which
    // keyClicks sends nothing, leaves the field empty too.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(MainWindowTest, StartsWithTheDescribedStateAndBindings) {
    CMainDialog dlg;
    // The lambda runs while the window is open and refers to the locals around it. An ASSERT that
    // fails in it leaves only the lambda, so statements after RunInDialog are still carried out.
    RunInDialog(dlg, [&] {
        QWidget* window = dlg.m_hWnd;
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "ZOVA");
        auto* offset = ControlAs<QComboBox>(dlg, IDC_OFFSET_MODE);
        auto* range = ControlAs<QComboBox>(dlg, IDC_RANGE_MODE);
        ASSERT_TRUE(offset && range);
        EXPECT_EQ(offset->count(), 4);
        EXPECT_EQ(offset->itemText(3), "LoROM");
        EXPECT_EQ(offset->currentText(), "Decimal");
        EXPECT_EQ(range->count(), 3);
        EXPECT_EQ(range->itemText(2), "#Of Opcodes:");
        EXPECT_EQ(range->currentText(), "End Offset:");
        EXPECT_FALSE(ControlAs<QCheckBox>(dlg, IDC_ACC_8BIT)->isChecked());
        EXPECT_FALSE(ControlAs<QCheckBox>(dlg, IDC_INDEX_8BIT)->isChecked());
        EXPECT_EQ(Text(dlg, IDC_START_OFFSET), "0");
        EXPECT_EQ(Text(dlg, IDC_END_OFFSET), "0");
        EXPECT_EQ(Text(dlg, IDC_START), "Start");
        EXPECT_EQ(Text(dlg, IDC_GET_RAW_TEXT), "Get\nRaw\nText");
        EXPECT_EQ(Text(dlg, IDC_MESSAGE), "");
        EXPECT_EQ(dlg.m_listing.GetCount(), 0);
        EXPECT_EQ(dlg.m_listing.GetItemHeight(0), LISTING_ROW_HEIGHT);
        // As long as this is OFFSET_MODE_NONE, the next change of notation counts as the first one
        // and writes offset zero instead of converting the text.
        EXPECT_EQ(dlg.m_prevOffsetMode, int(OFFSET_MODE_NONE));
        EXPECT_EQ(dlg.m_offsetModeIndex, -1); // until the next exchange from the window
        EXPECT_EQ(g_isRunning.load(), 0);
        EXPECT_EQ(ControlAs<QProgressBar>(dlg, IDC_PROGRESS)->minimum(), 0);
        EXPECT_EQ(ControlAs<QProgressBar>(dlg, IDC_PROGRESS)->maximum(), 100);

        // The eleven bindings are set, the listing twice.
        const RunBindings& b = g_runBindings;
        EXPECT_TRUE(b.listing && b.progress && b.offsetModeCombo && b.rangeModeCombo &&
                    b.listingState && b.accIs8Bit && b.indexIs8Bit && b.endText && b.startText &&
                    b.timeEdit && b.startButton);
        EXPECT_EQ(static_cast<void*>(b.listing), static_cast<void*>(b.listingState));

        // Six characters at most in both offset fields.
        TypeInto(dlg, IDC_START_OFFSET, "12345678");
        EXPECT_EQ(Text(dlg, IDC_START_OFFSET), "123456");
        // Letters are taken although the notation is Decimal: typing is limited in length here,
        // not to the digits of the notation.
        TypeInto(dlg, IDC_END_OFFSET, "abcdefgh");
        EXPECT_EQ(Text(dlg, IDC_END_OFFSET), "abcdef");
    });
}

TEST_F(MainWindowTest, WindowHasTheFontSizeAndLayoutOfItsTemplate) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        QWidget* window = dlg.m_hWnd;
        // QFontInfo tells which font is really in use, while QFont would only repeat what was
        // asked for. The family need only begin with this name, so an addition after it does no
        // harm.
        EXPECT_TRUE(QFontInfo(window->font()).family().startsWith("Nimbus Mono PS"))
            << QFontInfo(window->font()).family().toStdString();
        EXPECT_EQ(QFontInfo(window->font()).pixelSize(), 13);
        // Resizable, with a maximise box; it opens at the template's size
        // (the test screen is large enough for it).
        EXPECT_NE(window->minimumSize(), window->maximumSize());
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
        // base height. So 260 units across are 260 * 8 / 4 = 520 pixels, and 240 units down are
        // 240 * 13 / 8 = 390. The menu bar is not part of the template, and its height is added in
        // pixels.
        EXPECT_EQ(dlg.BaseUnitX(), 8);
        EXPECT_EQ(dlg.BaseUnitY(), 13);
        auto* bar = window->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(window->width(), dlg.DialogUnitsToPixelsX(260));
        EXPECT_EQ(window->height(), bar->height() + dlg.DialogUnitsToPixelsY(454));
        // At its smallest the controls keep their width and the listing 19 rows.
        EXPECT_EQ(window->minimumSize(), QSize(dlg.DialogUnitsToPixelsX(260),
                                               bar->height() + dlg.DialogUnitsToPixelsY(240)));

        struct Place {
            int id, x, y, cx, cy;
        };
        const Place places[] = {
            {IDC_MESSAGE, 4, 3, 112, 12},        {IDC_START_OFFSET, 70, 35, 46, 12},
            {IDC_END_OFFSET, 70, 51, 46, 12},    {IDC_INDEX_8BIT, 128, 10, 92, 8},
            {IDC_ACC_8BIT, 128, 19, 92, 8},      {IDC_PROGRESS, 120, 35, 108, 12},
            {IDC_TIME, 198, 51, 30, 12},         {IDC_START, 230, 3, 26, 30},
            {IDC_GET_RAW_TEXT, 230, 35, 26, 30}, {IDC_LISTING, 4, 67, 252, 382},
        };
        // Turns a row of the table from dialog units into pixels. dw and dh are pixels already, as
        // window sizes are, and so are added after the conversion; added before it, they would be
        // scaled too.
        auto placed = [&](const Place& p, int dw, int dh) {
            return QRect(dlg.DialogUnitsToPixelsX(p.x), dlg.DialogUnitsToPixelsY(p.y),
                         dlg.DialogUnitsToPixelsX(p.cx) + dw, dlg.DialogUnitsToPixelsY(p.cy) + dh);
        };
        for (const Place& p : places) {
            QWidget* w = Control(dlg, p.id);
            ASSERT_NE(w, nullptr) << p.id;
            EXPECT_EQ(w->geometry(), placed(p, 0, 0)) << p.id;
        }
        // Larger and smaller: the listing takes the difference, the message
        // line what the width gains, the controls right of it move along
        // with the width, and those left of it keep their places.
        const QSize original = window->size();
        // The second step leaves the width alone because the window opens at its minimum width,
        // while its height can lose 300 pixels and still stay above the minimum. A size below the
        // minimum would not be taken as given, and the expected places would no longer fit.
        for (const QSize delta : {QSize(300, 200), QSize(0, -300)}) {
            window->resize(original + delta);
            for (const Place& p : places) {
                const bool listing = p.id == IDC_LISTING;
                const bool grows = listing || p.id == IDC_MESSAGE;
                // Picks the controls right of the message line and above the listing. With 300
                // pixels more width the progress bar (x 120) shifts by 300, the end offset (x 70)
                // stays, and the listing (x 4, y 67) fails both conditions.
                const bool moves = p.x >= 120 && p.y < 67;
                const QRect expected =
                    placed(p, grows ? delta.width() : 0, listing ? delta.height() : 0)
                        .translated(moves ? delta.width() : 0, 0);
                EXPECT_EQ(Control(dlg, p.id)->geometry(), expected)
                    << p.id << " at " << delta.width() << "," << delta.height();
            }
        }
        window->resize(original);

        // Tab order: the order of the template, labels, group box and
        // progress bar left out, and the read-only message line and time too.
        const int order[] = {IDC_OFFSET_MODE, IDC_START_OFFSET, IDC_RANGE_MODE,
                             IDC_END_OFFSET,  IDC_INDEX_8BIT,   IDC_ACC_8BIT,
                             IDC_START,       IDC_GET_RAW_TEXT, IDC_LISTING};
        QWidget* first = Control(dlg, order[0]);
        // QApplication::focusWidget() is null until the window is active, and activation arrives
        // through the event loop, hence the wait before the first Tab.
        window->activateWindow();
        ASSERT_TRUE(
            WaitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
        first->setFocus();
        for (size_t i = 1; i < std::size(order); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // The widgets carry their control id in this property. A widget without it would give
            // 0 and fail the comparison.
            EXPECT_EQ(focus->property("zova.ctrlid").toInt(), order[i]) << "after tab " << i;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), first); // round to the first again
    });
}

TEST_F(MainWindowTest, MenuHoldsTheFileCommandsThenHelp) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        auto* bar = dlg.m_hWnd->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        // File, the traced listing's View, Go and Edit, then Help.
        QStringList menus;
        for (QAction* a : bar->actions())
            menus << a->text();
        EXPECT_EQ(menus, QStringList({"&File", "&View", "&Go", "&Edit", "&Help"}));
        // Guards the indexing below: the EXPECT on the names does not stop the test if a menu is
        // absent.
        ASSERT_EQ(bar->actions().size(), 5);
        ASSERT_NE(bar->actions()[4]->menu(), nullptr);
        ASSERT_EQ(bar->actions()[4]->menu()->actions().size(), 1);
        EXPECT_EQ(bar->actions()[4]->menu()->actions()[0]->text(), "&About ZOVA...");
        QMenu* file = bar->actions()[0]->menu();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(bar->actions()[0]->text(), "&File");
        QStringList texts;
        for (QAction* a : file->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(
            texts,
            QStringList({"&Load", "&Save", "Save &As...", "Save &Patch...", "Appl&y Patch...",
                         "Fix Header &Checksum", "ROM &Information...", "Save &Text", "-",
                         "Save Pro&ject", "I&mport Labels (.sym)...", "Exp&ort Labels (.sym)...",
                         "Import Code/&Data Log...", "Export Code/Data Lo&g...", "-", "E&xit"}));
        // Separators count as actions too, so index 7 is the eighth entry of the list above, "Save
        // &Text". An entry added before it moves this index.
        QMenu* saveText = file->actions()[7]->menu();
        ASSERT_NE(saveText, nullptr);
        ASSERT_EQ(saveText->actions().size(), 2);
        EXPECT_EQ(saveText->actions()[0]->text(), "&Append");
        EXPECT_EQ(saveText->actions()[1]->text(), "&New");
    });
}

TEST_F(MainWindowTest, ExitAndCloseBoxRequestStopEscapeDoesNot) {
    struct Case {
        const char* how;
        std::function<void(CMainDialog&)> end;
        INT_PTR result;
        int stopRequested;
    };
    // Close box and Escape both end with IDCANCEL, so only g_stopRequested tells them apart.
    const Case cases[] = {
        {"Exit",
         [](CMainDialog& d) {
             auto* bar = d.m_hWnd->findChild<QMenuBar*>();
             // Exit is found as the last entry of the first menu and has to stay there for this
             // case.
             bar->actions()[0]->menu()->actions().back()->trigger();
         },
         IDOK, 1},
        {"close box", [](CMainDialog& d) { d.m_hWnd->close(); }, IDCANCEL, 1},
        {"Escape",
         [](CMainDialog& d) { QTest::keyClick(Control(d, IDC_START_OFFSET), Qt::Key_Escape); },
         IDCANCEL, 0},
        {"Escape in the listing",
         [](CMainDialog& d) { QTest::keyClick(Control(d, IDC_LISTING), Qt::Key_Escape); }, IDCANCEL,
         0},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, not for each case; without this the 1 left by the
        // close box would still be there for Escape.
        g_stopRequested = 0;
        CMainDialog dlg;
        bool stillOpen = false;
        INT_PTR result = RunInDialog(dlg, [&] {
            c.end(dlg);
            // Taken inside the lambda, straight after the action: once RunInDialog has returned,
            // the loop has ended in any case and the check would prove nothing.
            stillOpen = dlg.IsModalLoopRunning() || dlg.m_hWnd->isVisible();
        });
        EXPECT_FALSE(stillOpen) << c.how;
        EXPECT_EQ(result, c.result) << c.how;
        EXPECT_EQ(g_stopRequested.load(), c.stopRequested) << c.how;
        // Once the window is gone, the run's view no longer reaches it.
        EXPECT_FALSE(g_windowRunView.IsAttached()) << c.how;
    }
}

// Start without a ROM runs nothing, and says why on the message line.
TEST_F(MainWindowTest, StartWithoutRomRunsNothingAndSaysSo) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        TypeInto(dlg, IDC_END_OFFSET, "100");
        QTest::mouseClick(Control(dlg, IDC_START), Qt::LeftButton);
        // Lets pending events be handled, so that a run begun with a delay would be noticed by the
        // checks below.
        Pump(50);
        EXPECT_FALSE(RunExists());
        EXPECT_EQ(Text(dlg, IDC_START), "Start");
        EXPECT_EQ(Text(dlg, IDC_TIME), "");
        EXPECT_EQ(Text(dlg, IDC_MESSAGE), "Can't start: no ROM is loaded");
        EXPECT_EQ(dlg.m_listing.GetCount(), 0);
        // The exchange from the window took place all the same.
        EXPECT_EQ(dlg.m_endText, "100");
        // Was -1 before the first exchange; 0 is the entry for Decimal.
        EXPECT_EQ(dlg.m_offsetModeIndex, 0);
    });
}

TEST_F(MainWindowTest, FirstChangeOfNotationWritesOffsetZero) {
    const std::pair<int, const char*> cases[] = {
        {OFFSET_DECIMAL, "000000"},
        {OFFSET_HEX, "000000"},
        {OFFSET_HIROM, "C00000"},
        {OFFSET_LOROM, "008000"},
    };
    for (const auto& [mode, expected] : cases) {
        // A new dialog for each notation, since only the first change in a window writes zero. The
        // typed 1234 is dropped, and offset 0 appears as the notation writes it: C00000 for HiROM,
        // 008000 for LoROM.
        CMainDialog dlg;
        RunInDialog(dlg, [&] {
            TypeInto(dlg, IDC_START_OFFSET, "1234");
            SelectByUser(dlg, IDC_OFFSET_MODE, mode);
            EXPECT_EQ(Text(dlg, IDC_START_OFFSET), expected) << mode;
            EXPECT_EQ(int(g_offsetMode.load()), mode);
            EXPECT_EQ(dlg.m_prevOffsetMode, mode);
        });
    }
}

TEST_F(MainWindowTest, LaterChangesConvertTheStartOffsetOnly) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        // Has to come before the typing, because this first change overwrites the start offset
        // with zero.
        SelectByUser(dlg, IDC_OFFSET_MODE, OFFSET_DECIMAL); // remembers Decimal
        TypeInto(dlg, IDC_START_OFFSET, "1234");
        TypeInto(dlg, IDC_END_OFFSET, "77");
        // Each step converts the text left by the one before. Decimal 1234 is hex 4D2; HiROM adds
        // C00000 and gives C004D2, LoROM adds 8000 and gives 0084D2, and the last step returns to
        // 001234.
        const std::pair<int, const char*> steps[] = {
            {OFFSET_HEX, "0004D2"},
            {OFFSET_HIROM, "C004D2"},
            {OFFSET_LOROM, "0084D2"},
            {OFFSET_DECIMAL, "001234"},
        };
        for (const auto& [mode, expected] : steps) {
            SelectByUser(dlg, IDC_OFFSET_MODE, mode);
            EXPECT_EQ(Text(dlg, IDC_START_OFFSET), expected) << mode;
            EXPECT_EQ(Text(dlg, IDC_END_OFFSET), "77") << mode;
        }
        // A change of the range mode changes nothing on the screen.
        SelectByUser(dlg, IDC_RANGE_MODE, RANGE_BYTE_COUNT);
        EXPECT_EQ(Text(dlg, IDC_START_OFFSET), "001234");
        EXPECT_EQ(Text(dlg, IDC_END_OFFSET), "77");
        EXPECT_EQ(dlg.m_rangeModeIndex, RANGE_BYTE_COUNT);
    });
}

TEST_F(MainWindowTest, EnterNeverPressesAButtonOrEndsTheWindow) {
    // Declared before the dialog and therefore destroyed after it, so the ROM stays loaded for as
    // long as the window exists.
    LoadedRom rom(SeededBytes(4096));
    ASSERT_TRUE(rom.ok());
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        const int focusable[] = {IDC_MESSAGE,    IDC_OFFSET_MODE,  IDC_START_OFFSET, IDC_RANGE_MODE,
                                 IDC_END_OFFSET, IDC_INDEX_8BIT,   IDC_ACC_8BIT,     IDC_TIME,
                                 IDC_START,      IDC_GET_RAW_TEXT, IDC_LISTING};
        for (int id : focusable) {
            QWidget* w = Control(dlg, id);
            w->setFocus();
            // Key_Return is the main key and Key_Enter the one on the keypad; Qt reports them
            // separately, so both are tried on every control.
            QTest::keyClick(w, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Enter);
            Pump(10);
            EXPECT_TRUE(dlg.IsModalLoopRunning()) << id;
            // With a ROM loaded, a pressed Start would have started a run.
            EXPECT_FALSE(RunExists()) << id;
            EXPECT_EQ(Text(dlg, IDC_START), "Start") << id;
        }
        EXPECT_FALSE(ControlAs<QCheckBox>(dlg, IDC_ACC_8BIT)->isChecked());
        EXPECT_FALSE(ControlAs<QCheckBox>(dlg, IDC_INDEX_8BIT)->isChecked());
    });
    // Exit or the close box would have left 1 here.
    EXPECT_EQ(g_stopRequested.load(), 0);
}

TEST_F(MainWindowTest, ArrowKeysMoveTheListingSelectionAndEnterLeavesIt) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        // More rows than the listing can show at once, so that End has to scroll. The last index
        // is 99.
        for (int i = 0; i < 100; ++i)
            dlg.m_listing.AddString(("line " + std::to_string(i)).c_str());
        QWidget* list = Control(dlg, IDC_LISTING);
        list->setFocus();
        dlg.m_listing.SetCurSel(0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(dlg.m_listing.GetCurSel(), 2);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(dlg.m_listing.GetCurSel(), 2);
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_EQ(dlg.m_listing.GetCurSel(), 99);
        EXPECT_GT(dlg.m_listing.GetTopIndex(), 0); // scrolled to show it
        QTest::keyClick(list, Qt::Key_Home);
        EXPECT_EQ(dlg.m_listing.GetCurSel(), 0);
        EXPECT_EQ(dlg.m_listing.GetTopIndex(), 0);
        // A double click selects the row under the pointer.
        QWidget* viewport = static_cast<QAbstractScrollArea*>(list)->viewport();
        // A scroll area gets its mouse events through the viewport, and the point is relative to
        // that. Five pixels below the top of the fourth visible row means index 3 only because
        // Home has brought the top index back to 0.
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier,
                           QPoint(20, 3 * LISTING_ROW_HEIGHT + 5));
        EXPECT_EQ(dlg.m_listing.GetCurSel(), 3);
        EXPECT_TRUE(dlg.IsModalLoopRunning());
    });
}

TEST_F(MainWindowTest, AnotherWindowObjectLeavesTheShownWindowsRunViewAlone) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        { CMainDialog never; } // constructed and destroyed, never shown
        // Destroying a dialog that was never shown must not detach the view from the one on the
        // screen.
        EXPECT_TRUE(g_windowRunView.IsAttachedTo(&dlg));
    });
    // dlg still exists at this point, so the view is let go when the window ends, not when the
    // object is destroyed.
    EXPECT_FALSE(g_windowRunView.IsAttached());
}
