#include "CFileDialog.h"

#include "CWnd.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

static CFileDialog::TestHook& Hook() {
    static CFileDialog::TestHook hook;
    return hook;
}

void CFileDialog::SetTestHook(TestHook hook) {
    Hook() = std::move(hook);
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags,
                         LPCTSTR filter, CWnd* parent)
    : m_open(openFileDialog), m_defaultExt(defaultExt), m_initialName(fileName), m_flags(flags),
      m_filter(filter), m_parent(parent) {}

// "Text (*.a;*.b)|*.a;*.b|All|*.*||" as the toolkit's filters: the
// description shown as it stands, the patterns kept behind it in hidden
// parentheses.
static QStringList NameFilters(const CString& filter) {
    QStringList parts = CWnd::ToQString(filter.c_str(), filter.GetLength()).split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i] + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return result;
}

INT_PTR CFileDialog::DoModal() {
    QWidget* parent = m_parent ? m_parent->m_hWnd : nullptr;
    if (!parent)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                   : QApplication::activeWindow();
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_open)
        dialog.setFileMode((m_flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    if (!m_open && !(m_flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!m_defaultExt.IsEmpty())
        dialog.setDefaultSuffix(CWnd::ToQString(m_defaultExt.c_str()));
    QStringList filters = NameFilters(m_filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
    }
    if (!m_initialDir.IsEmpty())
        dialog.setDirectory(QFile::decodeName(m_initialDir.c_str()));
    // A save dialog with a default extension takes that of the file type
    // chosen, when the type names one ("*.ips"), as the system's dialog does.
    if (!m_open && !m_defaultExt.IsEmpty())
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) {
                             const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
                             const QString patterns = filter.mid(open + 1).chopped(1);
                             const QString first = patterns.section(QLatin1Char(' '), 0, 0);
                             if (first.startsWith(QStringLiteral("*.")) && first.size() > 2 &&
                                 !first.mid(2).contains(QLatin1Char('*')))
                                 dialog.setDefaultSuffix(first.mid(2));
                         });
    if (!m_initialName.IsEmpty())
        dialog.selectFile(QFile::decodeName(m_initialName.c_str()));
    if (Hook()) {
        TestHook hook = Hook();
        QTimer::singleShot(0, &dialog, [this, hook, &dialog] { hook(*this, dialog); });
    }
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    m_filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return IDCANCEL;
    // Paths are kept in the file system's own bytes.
    const QByteArray path = QFile::encodeName(QFileInfo(files.front()).absoluteFilePath());
    m_pathName = CString(path.constData(), int(path.size()));
    return IDOK;
}
