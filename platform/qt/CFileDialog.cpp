/*
 * Runs the file chooser behind an interface of flags and a filter string. DoModal turns these into
 * the chooser's options and file types, sets title, folder and name, shows the dialog and copies
 * back the path and the file type. The results are written only on IDOK, so a cancelled run leaves
 * those of an earlier one. The test hook is shared by all dialogs of the process.
 */
#include "CFileDialog.h"

#include "CFileChooser.h"
#include "CWnd.h"

#include <QApplication>
#include <QTimer>

// Made on first use, so a hook may be set even while other static objects are being initialized.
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

// "Text (*.a;*.b)|*.a;*.b|All|*.*||" as the chooser's file types: the
// description shown as it stands, the patterns behind it.
static std::vector<CFileChooser::Filter> Filters(const CString& filter) {
    std::vector<std::string> parts;
    const std::string text = filter.str();
    size_t start = 0;
    // Only text that a bar follows becomes a part: "A|*.a||" gives "A", "*.a" and "". The last,
    // unpaired part is ignored below; "A|*.a" without closing bars gives no file type at all.
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<CFileChooser::Filter> result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        CFileChooser::Filter type;
        type.description = CWnd::ToQString(parts[i].c_str(), int(parts[i].size()));
        size_t from = 0;
        const std::string& patterns = parts[i + 1];
        while (from <= patterns.size()) {
            size_t semicolon = patterns.find(';', from);
            if (semicolon == std::string::npos)
                semicolon = patterns.size();
            // Skips the empty pieces of a list such as "*.a;;*.b".
            if (semicolon > from)
                type.patterns.push_back(patterns.substr(from, semicolon - from));
            from = semicolon + 1;
        }
        result.push_back(std::move(type));
    }
    return result;
}

INT_PTR CFileDialog::DoModal() {
    QWidget* parent = m_parent ? m_parent->m_hWnd : nullptr;
    // An active modal dialog comes first, so that the chooser opens above it and not behind it.
    if (!parent)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                   : QApplication::activeWindow();
    CFileChooser::Options options;
    options.open = m_open != FALSE;
    // Each of the two flags counts in one mode only, whatever the caller passes.
    options.mustExist = m_open && (m_flags & OFN_FILEMUSTEXIST);
    options.confirmOverwrite = !m_open && (m_flags & OFN_OVERWRITEPROMPT);
    options.defaultSuffix = m_defaultExt.str();
    CFileChooser dialog(parent, options, Filters(m_filter));
    if (!m_title.IsEmpty())
        dialog.setWindowTitle(CWnd::DisplayToQString(m_title.c_str(), m_title.GetLength()));
    if (!m_initialDir.IsEmpty())
        dialog.SetFolder(m_initialDir.str());
    // Follows SetFolder, so a relative name belongs to that folder and a full path can still move
    // to its own.
    if (!m_initialName.IsEmpty())
        dialog.SetFileName(m_initialName.str());
    if (Hook()) {
        // The timer fires once exec runs its event loop, when the dialog is live. The hook is
        // copied, so it may be replaced in the meantime.
        TestHook hook = Hook();
        QTimer::singleShot(0, &dialog, [this, hook, &dialog] { hook(*this, dialog); });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenPath().empty())
        return IDCANCEL;
    // The chooser counts from 0 and gives -1 without types, so the first type becomes 1 and no
    // types become 0.
    m_filterIndex = dialog.FilterIndex() + 1;
    // Paths are kept in the file system's own bytes.
    m_pathName = CString(dialog.ChosenPath());
    return IDOK;
}
