#include "Questions.h"

#include "CWnd.h"
#include "FileNameText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <initializer_list>
#include <vector>

namespace {

// An open modal dialog comes first, so that the question stands over it. The result may be null,
// and the box then has no parent.
QWidget* QuestionParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// One button of a question: its caption, its role, and what the question
// gives when it is pressed.
struct Answer {
    const char* caption;
    QMessageBox::ButtonRole role;
    int result;
};

// A question with a button for each of `answers`, in their order; the last
// is the default and Escape's. Gives the result of the button pressed.
int AskAmong(QMessageBox::Icon icon, const char* text, std::initializer_list<Answer> answers) {
    QMessageBox box(icon, QApplication::applicationName(), CWnd::DisplayToQString(text),
                    QMessageBox::NoButton, QuestionParent());
    std::vector<QPushButton*> buttons;
    for (const Answer& answer : answers)
        buttons.push_back(box.addButton(QString::fromUtf8(answer.caption), answer.role));
    box.setDefaultButton(buttons.back());
    box.setEscapeButton(buttons.back());
    box.exec();
    for (size_t i = 0; i + 1 < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return answers.begin()[i].result;
    return answers.begin()[buttons.size() - 1].result;
}

} // namespace

int AskSaveDiscardCancel(const char* text) {
    QMessageBox box(
        QMessageBox::Warning, QApplication::applicationName(), CWnd::DisplayToQString(text),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QuestionParent());
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return IDYES;
    case QMessageBox::Discard:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

int AskOverwriteCancel(const char* text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(),
                    CWnd::DisplayToQString(text), QMessageBox::Cancel, QuestionParent());
    QPushButton* overwrite = box.addButton(QStringLiteral("&Overwrite"), QMessageBox::AcceptRole);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == overwrite ? IDOK : IDCANCEL;
}

int AskUseOrTraceWithout(const char* text) {
    return AskAmong(QMessageBox::Question, text,
                    {{"&Use It", QMessageBox::AcceptRole, IDOK},
                     {"&Trace Without It", QMessageBox::RejectRole, IDCANCEL}});
}

int AskRestoreKeepLater(const char* text) {
    return AskAmong(QMessageBox::Warning, text,
                    {{"&Restore", QMessageBox::AcceptRole, IDYES},
                     {"&Keep Current", QMessageBox::DestructiveRole, IDNO},
                     {"&Later", QMessageBox::RejectRole, IDCANCEL}});
}

CString DisplayFileName(const CString& path) {
    const std::string& bytes = path.str();
    const std::string::size_type slash = bytes.rfind('/');
    const std::string name = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
    // Valid UTF-8 (bytes that are not show as "\xHH"); control characters,
    // which would break the line they stand in, as '?'.
    QString decoded = QString::fromStdString(FileNameToText(name));
    for (QChar& c : decoded)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return CWnd::DisplayFromQString(decoded);
}
