// Driving real windows in tests on Qt's offscreen platform: waiting for a
// condition while the window's events are handled, and finding a control
// by its dialog control id.
#pragma once

#include <QWidget>

#include <functional>

namespace qt_test {

// Handles events until `done` holds or `timeoutMs` passed; gives done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);
// Handles events for `ms` milliseconds.
void Pump(int ms);
// The control `id` in the window `window`, or null.
QWidget* Control(QWidget* window, int id);

} // namespace qt_test
