// The commands of the main window that load and save the ROM and export the
// listing, and the questions before unsaved patches could be lost.
#include "CAboutDlg.h"
#include "CRawTextDialog.h"
#include "DisasmApp.h"
#include "Export.h"
#include "FileBackup.h"
#include "FormatTables.h"
#include "LineStore.h"
#include "MainDialog.h"
#include "Questions.h"
#include "Run.h"
#include "RunWait.h"
#include "TracedListing.h"

#include <string>

namespace {

const char* const NO_TABLES_MESSAGE = "Can't find ASM format files";

// The save-file dialog of Append and New; false when the user cancels.
// New asks before it replaces an existing file, Append adds to one.
bool AskForTextFile(CString* path, DWORD flags) {
    CFileDialog dialog(FALSE, "txt", "", flags, "All Files ( *.* )|*.*||", nullptr);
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

// "<first words> <file name>: <reason>".
CString Failure(const char* what, const CString& path, const std::string& reason) {
    CString text(what);
    text += " ";
    text += DisplayFileName(path);
    text += ": ";
    text += reason.c_str();
    return text;
}

} // namespace

void CMainDialog::UpdateTitle() {
    if (g_romImage.IsLoaded()) {
        CString title = DisplayFileName(g_romImage.GetPath());
        title += "[*] - ZOVA";
        SetWindowText(title);
    } else {
        SetWindowText("ZOVA");
    }
    SetWindowModified(g_romImage.IsLoaded() &&
                      (g_romImage.IsDirty() || (m_traced && m_traced->Dirty())));
}

bool CMainDialog::SaveRom() {
    const bool due = g_romImage.IsLoaded() && g_romImage.IsDirty();
    if (due && g_romImage.ChangedOnDisk()) {
        CString question = DisplayFileName(g_romImage.GetPath());
        question += " has changed on disk since it was loaded (another program wrote or "
                    "removed it). Overwrite it with the patched ROM?";
        if (AskOverwriteCancel(question) != IDOK)
            return false;
    }
    if (!g_romImage.Save()) {
        // The image keeps its changes (it stays dirty), and the user is told.
        ShowFailure(Failure("Can't save", g_romImage.GetPath(), g_romImage.GetError()));
        UpdateTitle();
        return false;
    }
    // The project (names, comments, marks) is saved with the ROM.
    if (m_traced && m_traced->Dirty() && !m_traced->SaveProject()) {
        UpdateTitle();
        return false;
    }
    if (due)
        ShowSaved(g_romImage.GetPath(), g_romImage.GetSaveNote());
    else if (g_romImage.IsLoaded())
        ClearStaleFailure(); // nothing left to write: the ROM on disk is the image
    UpdateTitle();
    return true;
}

bool CMainDialog::ConfirmDiscardChanges() {
    const bool notes = m_traced && m_traced->Dirty();
    if (!g_romImage.IsLoaded() || (!g_romImage.IsDirty() && !notes))
        return true;
    CString question = g_romImage.IsDirty() ? "The patches to " : "The names and notes of ";
    question += DisplayFileName(g_romImage.GetPath());
    question += " are not saved. Save them?";
    switch (AskSaveDiscardCancel(question)) {
    case IDYES:
        return SaveRom();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void CMainDialog::OnLoad() {
    LoadRom(nullptr);
}

void CMainDialog::OnDropFile(const CString& path) {
    LoadRom(&path);
}

void CMainDialog::LoadRom(const CString* path) {
    // Unsaved patches are not dropped without a question.
    if (!ConfirmDiscardChanges())
        return;
    if (path)
        g_romImage.SetPath(*path);
    else if (!g_romImage.BrowseForRom())
        return;
    // The run reads the ROM image and the tables, which the load releases
    // and replaces: a run that is going is stopped first, and its end is
    // waited for while the window goes on serving it.
    StopRunAndWait();
    // The listing belongs to the image it was made from: its lines must not
    // patch the bytes of another one.
    m_listing.ResetContent();
    std::string problem;
    const bool tables = LoadRomAndFormatFiles(g_programDir, &problem);
    if (!tables) {
        CString text = NO_TABLES_MESSAGE;
        text += ": ";
        text += problem.c_str();
        ShowFailure(text);
    } else if (!g_romImage.IsLoaded()) {
        ShowFailure(Failure("Can't load", g_romImage.GetPath(), g_romImage.GetError()));
    } else {
        ShowLoadSummary();
    }
    if (m_traced)
        m_traced->RomLoaded(); // and its project, which tells of its own problems
    UpdateTitle();
    if (tables && g_romImage.IsLoaded())
        OfferLeftoverBackup();
}

void CMainDialog::OnSave() {
    SaveRom();
}

void CMainDialog::OnAppend() {
    if (m_traced && m_traced->TracedShown())
        return SaveTracedText(true);
    CString path;
    if (!AskForTextFile(&path, OFN_HIDEREADONLY))
        return;
    std::string error;
    if (AppendListingToFile(
            path, [this] { return ListingLines(m_listing); }, &error))
        ShowMessage("");
    else
        ShowFailure(Failure("Can't append to", path, error));
}

void CMainDialog::OnNew() {
    if (m_traced && m_traced->TracedShown())
        return SaveTracedText(false);
    CString path;
    if (!AskForTextFile(&path, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT))
        return;
    std::string error;
    std::string inPlace;
    if (WriteListingToFile(path, ListingLines(m_listing), &error, &inPlace))
        ShowSaved(path, inPlace);
    else
        ShowFailure(Failure("Can't write", path, error));
}

void CMainDialog::ShowSaved(const CString& path, const std::string& inPlace) {
    // Saved: an earlier failure no longer holds.
    if (inPlace.empty()) {
        ShowMessage("");
        return;
    }
    CString text = "Saved ";
    text += DisplayFileName(path);
    text += " in place (";
    text += inPlace.c_str();
    text += "), keeping a copy of the old bytes until the new ones were on disk";
    ShowMessage(text);
}

void CMainDialog::OfferLeftoverBackup() {
    const CString path = g_romImage.GetPath();
    const LeftoverBackup left = FindLeftoverBackup(path.str());
    if (left.path.empty() || left.busy)
        return;
    CString question = "A save of ";
    question += DisplayFileName(path);
    question += " was interrupted while it wrote over the file, which may now hold part of the "
                "new bytes. A copy of the bytes from before that save is kept at ";
    question += left.path.c_str();
    question += ".\n\nRestore the file from it, keep the file as it is now (the copy is "
                "removed), or decide later (Save waits until then)?";
    std::string reason;
    switch (AskRestoreKeepLater(question)) {
    case IDYES:
        if (RestoreLeftoverBackup(path.str(), left.path, &reason))
            LoadRom(&path); // the restored bytes, listed afresh
        else
            ShowFailure(Failure("Can't restore", path, reason));
        break;
    case IDNO:
        if (!RemoveLeftoverBackup(left.path, &reason))
            ShowFailure(Failure("Can't remove the copy of", path, reason));
        break;
    default: {
        CString text = "A copy of ";
        text += DisplayFileName(path);
        text += " from before an interrupted save is kept at ";
        text += left.path.c_str();
        text += "; Load the file again to restore or drop it";
        ShowMessage(text);
        break;
    }
    }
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
