// Driving real windows in tests on Qt's offscreen platform: waiting for a
// condition while the window's events are handled, finding a control by its
// dialog control id, reading the main window's message line, and clearing
// the run's globals between tests.
#pragma once

#include "CDialog.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CMainDialog;

namespace qt_test {

// Handles events until `done` holds or `timeoutMs` passed; gives done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// Handles events for `ms` milliseconds.
void Pump(int ms);
// The control `id` in the window `window`, or null.
QWidget* Control(QWidget* window, int id);
template <class T> T* ControlAs(QWidget* window, int id) {
    return qobject_cast<T*>(Control(window, id));
}
template <class T> T* ControlAs(CDialog& dialog, int id) {
    return ControlAs<T>(dialog.m_hWnd, id);
}

// The main window while it is shown (it is the application's window, not a
// modal dialog), or null.
CMainDialog* ShownMainWindow();
// The text of the main window's message line.
std::string MessageLine(CMainDialog& window);
// Clears the run globals between tests, once no run is left.
void ResetRunGlobals();

// Answers the message boxes that open while it lives, in turn, by pressing
// the button with the given text ("Save", "Discard", "Cancel", "&Overwrite"
// is "Overwrite", Qt's "Yes"); keeps each box's text. A box beyond the
// answers is cancelled and counted, so a question nobody expected never
// blocks a test.
class MessageBoxAnswers {
public:
    explicit MessageBoxAnswers(std::vector<std::string> answers);
    ~MessageBoxAnswers();
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;
    // The texts of the boxes seen so far.
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    void Poll();
    std::vector<std::string> m_answers;
    std::vector<std::string> m_texts;
    QObject* m_timer;
};

} // namespace qt_test
