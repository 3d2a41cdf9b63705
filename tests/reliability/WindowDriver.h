// Driving the real main window on Qt's offscreen platform, as a user does:
// its controls found by id, events handled while waiting (each wait
// bounded, so a hang fails instead of stalling), the listing read back, and
// the open-file dialog answered through the platform layer's test hook.
#pragma once

#include "MainDialog.h"
#include "QtDrive.h"

#include "CFileChooser.h"
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace window_driver {

constexpr int WAIT_LIMIT_MS = 60000; // beyond this a wait counts as a hang

inline int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

using qt_test::Control;
using qt_test::MessageLine;

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = WAIT_LIMIT_MS) {
    return qt_test::WaitUntil(done, timeoutMs);
}

// Handles events for `us` microseconds: a random moment within a run.
inline void PumpFor(int us) {
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } while (std::chrono::steady_clock::now() < end);
}

inline std::vector<std::string> Listing(CMainDialog& window) {
    std::vector<std::string> lines;
    const int n = window.m_listing.GetCount();
    lines.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        CString text;
        window.m_listing.GetText(i, text);
        lines.push_back(text.str());
    }
    return lines;
}

// The next open or save dialogs are answered with `path` in the file name
// field and the dialog's own accept (which, as for a user, does not take a
// folder or, in an open dialog, a file that does not exist: the dialog then
// stays and is cancelled). An empty path cancels.
inline void AnswerFileDialogs(const std::string& path) {
    CFileDialog::SetTestHook([path](const CFileDialog&, CFileChooser& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || path.empty()) {
            dialog.reject();
            return;
        }
        name->setText(QString::fromLocal8Bit(path.c_str()));
        static_cast<QDialog&>(dialog).accept(); // the chooser's accept checks the name
        if (dialog.isVisible())
            dialog.reject();
    });
}

// Answers the modal dialog titled `caption` when it shows: `answer` gets
// the dialog and is called again every few milliseconds for as long as the
// dialog stays (a click can be lost while a loaded machine has not yet put
// the dialog on screen). After WAIT_LIMIT_MS the dialog is rejected, so a
// test fails instead of hanging. Lives as long as the object.
class DialogAnswer {
public:
    DialogAnswer(const QString& caption, std::function<void(QWidget*)> answer)
        : m_caption(caption), m_answer(std::move(answer)) {
        m_clock.start();
        m_poll.setInterval(3);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Tick(); });
        m_poll.start();
    }
    bool Answered() const { return m_answered; }
    bool TimedOut() const { return m_timedOut; }

private:
    void Tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->windowTitle() != m_caption)
            return;
        if (m_clock.elapsed() > WAIT_LIMIT_MS) {
            m_timedOut = true;
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            return;
        }
        m_answered = true;
        m_answer(w);
    }
    QString m_caption;
    std::function<void(QWidget*)> m_answer;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_answered = false;
    bool m_timedOut = false;
};

// Enter on listing row `row`: the patch flow. In "Make changes" the first
// byte is typed as `byte0`, then OK is clicked. True when the dialog came
// and was answered.
inline bool PatchRow(CMainDialog& window, int row, const QString& byte0) {
    bool typed = false;
    DialogAnswer answer("Make changes", [&](QWidget* dialog) {
        auto* field = qobject_cast<QLineEdit*>(Control(dialog, IDC_BYTE0));
        auto* ok = qobject_cast<QAbstractButton*>(Control(dialog, IDOK));
        if (!field || !ok)
            return;
        if (!typed) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, byte0);
            typed = field->text() == byte0;
        }
        if (typed)
            ok->click();
    });
    window.m_listing.SetCurSel(row);
    QWidget* list = Control(window.m_hWnd, IDC_LISTING);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    return answer.Answered() && !answer.TimedOut();
}

} // namespace window_driver
