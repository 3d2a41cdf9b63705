/*
 * Drives the real main window the way a user would, so tests can type, click and pick menus and
 * then check the outcome. RunInMainWindow opens the window modally and calls the test body from
 * inside its event loop; the other helpers work on that window from the body. Dialogs block
 * whoever opens them, so their answers are registered beforehand: WhenDialogShows polls with a
 * timer for a modal dialog, and AnswerFileDialogs installs a hook that fills in file dialogs. What
 * that hook saw is kept in two globals, which tests read back afterwards.
 */
#include "GuiFixture.h"

#include "DisasmApp.h"
#include "ListBoxWidget.h"
#include "Run.h"
#include "WindowRunView.h"

#include "CFileChooser.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace commands_test {

using qt_test::ResetRunGlobals;

namespace {

FileDialogSeen g_lastFileDialog;
std::vector<FileDialogSeen> g_fileDialogsSeen;

} // namespace

// The zero timer cannot fire until DoModal runs its event loop, so the body finds the window up.
// Capturing by reference works because DoModal returns only after the loop ends, while these
// locals still exist. A failed ASSERT in the body leaves only the body, so the closing steps below
// still run.
void RunInMainWindow(const std::function<void(CMainDialog&)>& body) {
    ResetRunGlobals();
    CMainDialog window;
    QTimer::singleShot(0, [&] {
        if (window.m_hWnd) {
            EXPECT_TRUE(TakeKeyboard(window.m_hWnd));
        }
        body(window);
        // A run the body started ends while the window still serves it.
        WaitUntil([] { return !RunExists(); });
        // The body may have closed the window itself.
        if (window.IsModalLoopRunning())
            window.EndDialog(IDCANCEL);
    });
    window.DoModal();
    // The hook may hold references to the body's locals, so it must not outlive this call.
    CFileDialog::SetTestHook({});
    ResetRunGlobals();
}

bool TakeKeyboard(QWidget* window, int timeoutMs) {
    auto hasKeyboard = [window] {
        QWidget* focus = QApplication::focusWidget();
        // No focus widget at all is accepted, but one in another window is not.
        return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle() &&
               (!focus || focus->window() == window);
    };
    if (hasKeyboard())
        return true;
    window->activateWindow();
    return WaitUntil(hasKeyboard, timeoutMs);
}

// Call this before the action that opens the dialog, and read the returned flag after it. The flag
// stays false if no visible modal dialog with this caption appears within timeoutMs.
std::shared_ptr<bool> WhenDialogShows(const QString& caption,
                                      const std::function<void(QWidget*)>& inside, int timeoutMs) {
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* w = QApplication::activeModalWidget();
        const bool shows = w && w->isVisible() && w->windowTitle() == caption;
        if (!shows && clock->elapsed() < timeoutMs)
            return;
        // Stopped before inside runs, since that may process events and a further tick would enter
        // this handler again with the clock deleted.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (shows) {
            *done = true;
            // Keys typed into the dialog must reach it, not the window behind.
            EXPECT_TRUE(TakeKeyboard(w)) << caption.toStdString();
            inside(w);
            // A failed check must not leave the test waiting for a user.
            if (w->isVisible()) {
                ADD_FAILURE() << "the dialog \"" << caption.toStdString() << "\" was left open";
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
            }
        }
    });
    timer->start();
    return done;
}

void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == window ? focus : window, key, modifiers);
}

void AnswerFileDialogs(const std::string& path) {
    AnswerFileDialogsInTurn({{path, {}}});
}

// Answers are used in order and the last one repeats: with two answers, the third dialog gets
// index min(2, 1) = 1. The list must therefore hold at least one. The hook shares its turn counter
// through a pointer because it outlives this call.
void AnswerFileDialogsInTurn(const std::vector<FileDialogAnswer>& answers) {
    g_fileDialogsSeen.clear();
    auto turn = std::make_shared<size_t>(0);
    CFileDialog::SetTestHook([answers, turn](const CFileDialog& arguments, CFileChooser& dialog) {
        const FileDialogAnswer& answer = answers[std::min(*turn, answers.size() - 1)];
        const std::string& path = answer.path;
        ++*turn;
        FileDialogSeen& seen = g_lastFileDialog;
        seen = FileDialogSeen();
        seen.shown = true;
        seen.open = arguments.IsOpenDialog();
        seen.defaultExt = arguments.GetDefaultExt().str();
        seen.initialName = arguments.GetInitialFileName().str();
        seen.flags = arguments.GetFlags();
        seen.filter = arguments.GetFilter().str();
        seen.hasParent = arguments.HasParent();
        seen.folder = dialog.directory().absolutePath();
        seen.caption = dialog.windowTitle();
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < types->count(); ++i)
                seen.shownFilters << types->itemText(i);
            seen.shownFilter = types->currentText();
        }
        // Recorded before the answer is applied, so it shows the dialog as it opened, not the
        // filter chosen below.
        g_fileDialogsSeen.push_back(seen);
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            types && !answer.filter.isEmpty()) {
            // As the user picks it from the list.
            const int index = types->findText(answer.filter);
            ASSERT_GE(index, 0) << answer.filter.toStdString();
            types->setCurrentIndex(index);
            // setCurrentIndex does not emit the activated signals, which Qt keeps for a user's
            // choice.
            emit types->activated(index);
            emit types->textActivated(answer.filter);
        }
        // An empty path stands for a user who cancels.
        if (path.empty()) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return;
        }
        // The user types the full path into the file name field and presses
        // Enter (which first takes the completion list's entry, when one shows).
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        Pump(50);
        name->setFocus();
        name->selectAll(); // over a name the dialog proposes
        QTest::keyClicks(name, QString::fromLocal8Bit(path.c_str()));
        Pump(50);
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : name, Qt::Key_Return);
        // The first Return may only have closed the completion popup.
        if (dialog.isVisible())
            QTest::keyClick(name, Qt::Key_Return);
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the file dialog did not take the typed path " << path;
            dialog.reject();
        }
    });
}

const FileDialogSeen& LastFileDialog() {
    return g_lastFileDialog;
}

const std::vector<FileDialogSeen>& FileDialogsSeen() {
    return g_fileDialogsSeen;
}

// The index must be an existing item, as the loops end only on reaching it.
void ChooseOffsetMode(CMainDialog& window, int index) {
    auto* combo = ControlAs<QComboBox>(window, IDC_OFFSET_MODE);
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    // The arrow keys pick the item, as the user's keyboard would.
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
}

void TypeInto(QWidget* edit, const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(edit);
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->selectAll();
    // Typing replaces the selected text, but an empty string sends no keys and would leave the old
    // text in place.
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Backspace);
    else
        QTest::keyClicks(line, text);
}

void SetCheck(CMainDialog& window, int id, bool ticked) {
    auto* box = ControlAs<QAbstractButton>(window, id);
    ASSERT_NE(box, nullptr);
    // click() toggles, so it is sent only when the state differs.
    if (box->isChecked() != ticked)
        box->click();
}

// Runs the disassembly on the calling thread, without the Start button, so there is nothing to
// wait for. StartAndWait goes through the button instead.
void RunHere(CMainDialog& window) {
    window.UpdateData(TRUE);
    DisassemblyThread(&g_runBindings);
    g_windowRunView.Flush();
}

void StartAndWait(CMainDialog& window) {
    auto* start = ControlAs<QAbstractButton>(window, IDC_START);
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return !RunExists(); }));
    g_windowRunView.Flush();
}

namespace {

// Viewport coordinates, valid for rows scrolled into view. With 16-pixel rows and row 2 on top,
// row 5 gives y = 3 * 16 + 8 = 56.
QPoint RowCentre(ListBoxWidget* list, int index) {
    const int h = list->GetItemHeight();
    return QPoint(10, (index - list->GetTopIndex()) * h + h / 2);
}

} // namespace

void DoubleClickRow(CMainDialog& window, int index) {
    auto* list = dynamic_cast<ListBoxWidget*>(Control(window.m_hWnd, IDC_LISTING));
    ASSERT_NE(list, nullptr);
    const QPoint at = RowCentre(list, index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void EnterOnRow(CMainDialog& window, int index) {
    auto* list = Control(window.m_hWnd, IDC_LISTING);
    ASSERT_NE(list, nullptr);
    list->setFocus();
    window.m_listing.SetCurSel(index);
    QTest::keyClick(list, Qt::Key_Return);
}

// Alt+F opens the menu, then each letter goes to the popup active at that moment, so "TA" sends t
// to the first menu and a to the submenu it opens. A dialog opened by the last letter needs its
// answer set up before this call.
void MenuByKeyboard(CMainDialog& window, const QString& keys) {
    // The window has the keyboard again once a dialog it opened has closed.
    EXPECT_TRUE(TakeKeyboard(window.m_hWnd));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.m_hWnd, Qt::Key_F, Qt::AltModifier);
    for (QChar key : keys) {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr) << "no menu open for " << key.toLatin1();
        QTest::keyClick(menu, key.toLower().toLatin1());
    }
}

void UseProgramDir(const std::string& dir) {
    g_programDir = CString(dir);
}

} // namespace commands_test
