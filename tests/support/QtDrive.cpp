/*
 * Lets a test act on live windows from the thread that owns them: the waiting helpers turn the
 * event loop in slices of at most about 5 ms, and timers answer a modal box while the code that
 * opened it is still blocked. Tests share the run's globals, so these are reset only after the run
 * has ended. The program's entry point sets up Qt before any test starts.
 */
#include "QtDrive.h"

#include "Afx.h"
#include "MainDialog.h"
#include "Notation.h"
#include "Run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

namespace qt_test {

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QWidget* Control(QWidget* window, int id) {
    if (!window)
        return nullptr;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // A widget without the property gives an invalid QVariant, whose toInt() is 0; without
        // isValid() it would match id 0.
        QVariant v = w->property("zova.ctrlid");
        if (v.isValid() && v.toInt() == id)
            return w;
    }
    return nullptr;
}

CMainDialog* ShownMainWindow() {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (auto* main = dynamic_cast<CMainDialog*>(CWnd::FromHandlePermanent(w));
            main && w->isVisible())
            return main;
    return nullptr;
}

std::string MessageLine(CMainDialog& window) {
    CString text;
    window.m_messageEdit.GetWindowText(text);
    return text.str();
}

void ResetRunGlobals() {
    WaitForRunToEnd();
    g_stopRequested = 0;
    g_isRunning = 0;
    g_offsetMode = OFFSET_DECIMAL;
}

MessageBoxAnswers::MessageBoxAnswers(std::vector<std::string> answers)
    : m_answers(std::move(answers)) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    // The box's own nested event loop fires this timer too, so Poll runs while the test waits
    // inside the box.
    QObject::connect(timer, &QTimer::timeout, [this] { Poll(); });
    timer->start();
    m_timer = timer;
}

MessageBoxAnswers::~MessageBoxAnswers() {
    delete m_timer;
}

void MessageBoxAnswers::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("zova.answered").toBool())
        return;
    // The click comes later, so the mark keeps the next tick from using up a second answer on the
    // same box.
    box->setProperty("zova.answered", true);
    m_texts.push_back(box->text().toStdString());
    // The text is already stored: the first box makes the size 1 and takes answer 0.
    const size_t index = m_texts.size() - 1;
    if (index < m_answers.size()) {
        for (QAbstractButton* button : box->buttons()) {
            QString text = button->text();
            text.remove(QLatin1Char('&'));
            if (text.toStdString() == m_answers[index]) {
                // Deferred so that Poll returns before the box closes; with the button as context,
                // the click is dropped if the button is destroyed first.
                QTimer::singleShot(0, button, [button] { button->click(); });
                return;
            }
        }
        ADD_FAILURE() << "no button \"" << m_answers[index] << "\" in: " << m_texts.back();
    }
    QTimer::singleShot(0, box, [box] { box->reject(); });
}

} // namespace qt_test

// The main of every window test program: a Qt application on the offscreen
// platform unless told otherwise, the toolkit's settings kept in a folder of
// the process (so that the tests neither write the user's file nor wait for
// the lock that other test programs hold on it), and no run left behind.
int main(int argc, char** argv) {
    // QApplication picks its platform when constructed, so this must come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ProcessSettingsFolder settings;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    WaitForRunToEnd();
    return result;
}
