#include "Questions.h"

#include "CWnd.h"
#include "FileNameText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QWidget* QuestionParent() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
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
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    CWnd::DisplayToQString(text), QMessageBox::NoButton, QuestionParent());
    QPushButton* use = box.addButton(QStringLiteral("&Use It"), QMessageBox::AcceptRole);
    QPushButton* without =
        box.addButton(QStringLiteral("&Trace Without It"), QMessageBox::RejectRole);
    box.setDefaultButton(without);
    box.setEscapeButton(without);
    box.exec();
    return box.clickedButton() == use ? IDOK : IDCANCEL;
}

int AskRestoreKeepLater(const char* text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), CWnd::ToQString(text),
                    QMessageBox::NoButton, QuestionParent());
    QPushButton* restore = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
    QPushButton* keep =
        box.addButton(QStringLiteral("&Keep Current"), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(QStringLiteral("&Later"), QMessageBox::RejectRole);
    box.setDefaultButton(later);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return IDYES;
    return box.clickedButton() == keep ? IDNO : IDCANCEL;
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
