// The File menu's "Save As..." (the image under another name, the window
// then working on that file) and "ROM Information..." (the facts of the
// internal header), and the summary of those facts that a Load shows.
#include "CRawTextDialog.h"
#include "DisasmApp.h"
#include "FormatTables.h"
#include "MainDialog.h"
#include "Questions.h"
#include "RomFacts.h"
#include "TracedListing.h"
#include "WholeFile.h"

#include <filesystem>
#include <string>

namespace {

const char* const ROM_SAVE_FILTER =
    "SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)|*.smc;*.fig;*.swc;*.sfc|"
    "All Files ( *.* )|*.*||";

RomFacts FactsOfImage() {
    return DescribeRom(DisplayFileName(g_romImage.GetPath()).str(), g_romImage.Data(),
                       g_romImage.HasBuffer() ? g_romImage.GetSize() : 0,
                       uint32_t(g_romImage.GetBase()));
}

} // namespace

void CMainDialog::ShowLoadSummary() {
    ShowMessage(FactsOfImage().summary.c_str());
}

void CMainDialog::OnSaveAs() {
    if (!g_romImage.IsLoaded() || !g_romImage.HasBuffer()) {
        ShowFailure("Can't save as: no ROM is loaded");
        return;
    }
    const std::filesystem::path current(g_romImage.GetPath().str());
    const std::string name = current.filename().string();
    const std::string extension = current.extension().string();
    CFileDialog dialog(FALSE, extension.empty() ? "" : extension.c_str() + 1, name.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, ROM_SAVE_FILTER, nullptr);
    const std::string folder = current.parent_path().string();
    dialog.SetInitialDir(CString(folder.c_str(), int(folder.size())));
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // The file loaded stays as it is: writing over it is Save's work. The
    // same path, or the same file through another name (a hard link, a
    // symbolic link).
    const std::string loaded = g_romImage.GetPath().str();
    if (path.str() == loaded || SameFile(path.str(), loaded)) {
        ShowFailure(CString("Can't save as ") + DisplayFileName(path) +
                    ": that is the ROM loaded; Save writes over it");
        return;
    }
    if (!g_romImage.SaveAs(path)) {
        ShowFailure(CString("Can't save as ") + DisplayFileName(path) + ": " +
                    g_romImage.GetError().c_str());
        UpdateTitle();
        return;
    }
    UpdateTitle();
    if (!g_romImage.GetSaveNote().empty())
        ShowSaved(path,
                  g_romImage.GetSaveNote()); // written in place: says why and where the copy was
    else
        ShowMessage(CString("Saved as ") + DisplayFileName(path));
    if (m_traced)
        m_traced->RomSavedAs(); // the project goes along, beside the new file
}

void CMainDialog::OnRomInfo() {
    if (!g_romImage.IsLoaded() || !g_romImage.HasBuffer()) {
        ShowFailure("Can't show ROM information: no ROM is loaded");
        return;
    }
    CRawTextDialog dialog(nullptr, IDD_ROMINFO_DIALOG);
    dialog.m_lines = CRawTextDialog::TextLines(FactsOfImage().details);
    dialog.DoModal();
}
