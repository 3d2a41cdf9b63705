// The common open and save dialogs, on our own file chooser (CFileChooser.h),
// which lists every name in a folder and keeps the chosen path as bytes.
#pragma once

#include "AfxTypes.h"
#include "CString.h"

#include <functional>

class CWnd;
class CFileChooser;

class CFileDialog {
public:
    // `filter`: pairs of a description and a pattern list ("*.a;*.b"),
    // separated by "|" and ended by "||".
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr,
                         LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCTSTR filter = nullptr, CWnd* parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();
    CString GetPathName() const { return m_pathName; } // full path of the chosen file
    // The folder the dialog opens in (its initial directory); empty: the
    // current folder.
    void SetInitialDir(const CString& folder) { m_initialDir = folder; }
    const CString& GetInitialDir() const { return m_initialDir; }
    // The dialog's caption, saying what the file is for; empty: "Open" or
    // "Save As".
    void SetTitle(const CString& title) { m_title = title; }
    const CString& GetTitle() const { return m_title; }
    // The file type chosen when the dialog closed: 1 for the filter's first
    // pair, 2 for the second, ...; 0 before DoModal or without a filter.
    int GetFilterIndex() const { return m_filterIndex; }

    BOOL IsOpenDialog() const { return m_open; }
    const CString& GetDefaultExt() const { return m_defaultExt; }
    const CString& GetInitialFileName() const { return m_initialName; }
    DWORD GetFlags() const { return m_flags; }
    const CString& GetFilter() const { return m_filter; }
    bool HasParent() const { return m_parent != nullptr; }

    // Lets tests answer the dialog: while it is shown, the hook gets the
    // arguments and the live dialog widget, and accepts (after choosing a
    // file) or rejects it. An empty hook restores the user's dialog.
    using TestHook = std::function<void(const CFileDialog& arguments, CFileChooser& dialog)>;
    static void SetTestHook(TestHook hook);

private:
    BOOL m_open;
    CString m_defaultExt;
    CString m_initialName;
    DWORD m_flags;
    CString m_filter;
    CWnd* m_parent;
    CString m_pathName;
    CString m_initialDir;
    CString m_title;
    int m_filterIndex = 0;
};
