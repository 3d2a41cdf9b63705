// Driving real windows in tests on Qt's offscreen platform: waiting for a
// condition while the window's events are handled, finding a control by its
// dialog control id, reading the main window's message line, and clearing
// the run's globals between tests.
#pragma once

#include "CDialog.h"

#include <QWidget>

#include <functional>
#include <string>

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

// The text of the main window's message line.
std::string MessageLine(CMainDialog& window);
// Clears the run globals between tests, once no run is left.
void ResetRunGlobals();

} // namespace qt_test
