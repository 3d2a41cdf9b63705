// Driving the real main window and its dialogs on Qt's offscreen platform:
// the window runs modally as it does for a user, a test body runs inside its
// loop, and nested dialogs (file dialogs, "Make changes", "Raw Text") are
// answered as they appear, by keyboard and mouse where a user would use them.
#pragma once

#include "CommandsFixture.h"
#include "MainDialog.h"
#include "QtDrive.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace commands_test {

// Shows the real main window and runs `body` inside its modal loop, right
// after OnInitDialog; the window is then closed. Nothing of a run outlives
// it: the run's globals are reset before and after.
void RunInMainWindow(const std::function<void(CMainDialog&)>& body);

using qt_test::Control;
using qt_test::ControlAs;
using qt_test::MessageLine;
using qt_test::Pump;
using qt_test::WaitUntil;

// Gives `window` the keyboard, as clicking its title would, and waits until
// the window system has made it the focus window (a dialog's own check of
// being active also holds while only its parent window is). Gives whether
// it did within `timeoutMs`.
bool TakeKeyboard(QWidget* window, int timeoutMs = 5000);

// Arranges for `inside` to run once the modal dialog with `caption` shows
// and has the keyboard (it gets the dialog's window); gives a flag that
// tells whether it did.
std::shared_ptr<bool> WhenDialogShows(const QString& caption,
                                      const std::function<void(QWidget*)>& inside,
                                      int timeoutMs = 20000);
// A key pressed where the user's keyboard goes in `window`: its focused
// control, or the window itself.
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});

// The arguments the program gave its last file dialog.
struct FileDialogSeen {
    bool shown = false;
    bool open = false;
    std::string defaultExt;
    std::string initialName;
    unsigned flags = 0;
    std::string filter;
    bool hasParent = true;
    QStringList shownFilters; // the file type list as the user sees it, in order
    QString shownFilter;      // the one chosen when the dialog opens
    QString folder;           // the folder it opens in
    QString caption;          // its title
};
// The next file dialogs are answered by typing `path` into the file name
// field and pressing Enter; an empty path cancels them with Escape.
void AnswerFileDialogs(const std::string& path);
const FileDialogSeen& LastFileDialog();
// The next file dialogs answered in turn (the last answer again for any
// further one): each with the file type `filter` chosen first, when given
// (its text as the dialog shows it), then `path` typed as above.
struct FileDialogAnswer {
    std::string path;
    QString filter;
};
void AnswerFileDialogsInTurn(const std::vector<FileDialogAnswer>& answers);
// The file dialogs shown since the answers were last set, in order.
const std::vector<FileDialogSeen>& FileDialogsSeen();

// The main window's settings typed and chosen as a user does: the notation,
// start and end texts, and the two flag check boxes; then the data exchange
// that Start would do.
void ChooseOffsetMode(CMainDialog& window, int index);
void TypeInto(QWidget* edit, const QString& text); // replaces the edit's text
void SetCheck(CMainDialog& window, int id, bool ticked);

// A run of the current settings on the window's own thread, as a Start
// click would run it, but without a second thread: when this returns the
// listing holds the lines.
void RunHere(CMainDialog& window);
// A Start click; waits for the run it launched to end.
void StartAndWait(CMainDialog& window);

// The listing's row `index`: selected, then a double click on it.
void DoubleClickRow(CMainDialog& window, int index);
// The listing's row `index` selected, the listing focused, and Enter pressed.
void EnterOnRow(CMainDialog& window, int index);

// The menu command reached by Alt+F and the underlined letters `keys`
// (for example "L" for "&Load", "TA" for "Save &Text" / "&Append").
void MenuByKeyboard(CMainDialog& window, const QString& keys);

// Where the generated tables stand, as the program finds them.
void UseProgramDir(const std::string& dir);

} // namespace commands_test
