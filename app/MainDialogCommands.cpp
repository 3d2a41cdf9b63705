// The commands of the main window that load and save the ROM and export the
// listing.
#include "CAboutDlg.h"
#include "CRawTextDialog.h"
#include "DisasmApp.h"
#include "Export.h"
#include "FormatTables.h"
#include "LineStore.h"
#include "MainDialog.h"
#include "Run.h"
#include "RunWait.h"

namespace {

const char* const NO_TABLES_MESSAGE = "Can't find ASM format files";
const char* const SAVE_FAILED_MESSAGE = "Can't save the ROM";

// What the message line showed before a failed Save took it over.
CString g_messageBeforeSaveFailure;

// The save-file dialog of Append and New; false when the user cancels.
bool AskForTextFile(CString* path) {
    CFileDialog dialog(FALSE, "txt", "", OFN_HIDEREADONLY, "All Files ( *.* )|*.*||", nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    *path = dialog.GetPathName();
    return true;
}

// The listing's lines as the export reads them: the count taken once, the
// texts straight from its rows.
ExportLines ListingLines(CListBox& listing) {
    std::shared_ptr<LineStore> rows = listing.GetLineStore();
    if (!rows)
        return ExportLines{};
    return ExportLines{rows->Count(), [rows](int first, int last, const LineTake& take) {
                           rows->ForEachText(first, last, take);
                       }};
}

} // namespace

void CMainDialog::OnLoad() {
    LoadRom(nullptr);
}

void CMainDialog::OnDropFile(const CString& path) {
    LoadRom(&path);
}

void CMainDialog::LoadRom(const CString* path) {
    if (path)
        g_romImage.SetPath(*path);
    else if (!g_romImage.BrowseForRom())
        return;
    // The run reads the ROM image and the tables, which the load releases
    // and replaces: a run that is going is stopped first, and its end is
    // waited for while the window goes on serving it.
    StopRunAndWait();
    if (!LoadRomAndFormatFiles(g_programDir))
        m_messageEdit.SetWindowText(NO_TABLES_MESSAGE);
}

void CMainDialog::OnSave() {
    CString shown;
    m_messageEdit.GetWindowText(shown);
    if (!g_romImage.Save()) {
        // The image keeps its changes (it stays dirty), and the user is told.
        if (!(shown == SAVE_FAILED_MESSAGE))
            g_messageBeforeSaveFailure = shown;
        m_messageEdit.SetWindowText(SAVE_FAILED_MESSAGE);
        return;
    }
    // Saved (or nothing to save): the failure message of an earlier Save no
    // longer holds and gives way to what the line showed before it.
    if (shown == SAVE_FAILED_MESSAGE)
        m_messageEdit.SetWindowText(g_messageBeforeSaveFailure);
}

void CMainDialog::OnAppend() {
    CString path;
    if (!AskForTextFile(&path))
        return;
    AppendListingToFile(path, [this] { return ListingLines(m_listing); });
}

void CMainDialog::OnNew() {
    CString path;
    if (!AskForTextFile(&path))
        return;
    WriteListingToFile(path, ListingLines(m_listing));
}

void CMainDialog::OnGetRawText() {
    if (m_listing.GetCount() == 0)
        return;
    CRawTextDialog dialog(nullptr);
    dialog.m_lines = CRawTextDialog::ListingLines(*m_listing.GetLineStore());
    dialog.DoModal();
}

void CMainDialog::OnAppAbout() {
    CAboutDlg dialog;
    dialog.DoModal();
}
