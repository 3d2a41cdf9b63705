// The File menu's patch-file commands: "Save Patch..." writes the
// differences between a clean ROM and the image as it is now as an IPS or
// BPS file, "Apply Patch..." applies one to the image in memory, and "Fix
// Header Checksum" sets the internal header's checksum. Every outcome is
// told in the message line, failures with their reason.
#include "DisasmApp.h"
#include "FormatTables.h"
#include "MainDialog.h"
#include "Questions.h"
#include "RomHeader.h"
#include "RomPatch.h"
#include "Run.h"
#include "RunWait.h"
#include "WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* const ROM_FILTER = "SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)|*.smc;*.fig;*.swc;*.sfc|"
                               "All Files ( *.* )|*.*||";
// BPS first: the default. The index of the chosen type tells the format
// when the name has neither extension.
const char* const PATCH_SAVE_FILTER = "BPS Patch (*.bps)|*.bps|IPS Patch (*.ips)|*.ips||";
const char* const PATCH_OPEN_FILTER =
    "Patch Files (*.bps;*.ips)|*.bps;*.ips|All Files ( *.* )|*.*||";

// The caption of Save Patch's first question.
const char* const CLEAN_ROM_CAPTION = "Open the Clean ROM (the Patch's Original)";

bool AskToOpen(const char* filter, CString* path, const char* caption = nullptr) {
    CFileDialog dialog(TRUE, "", "", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       filter, nullptr);
    if (caption)
        dialog.SetTitle(caption);
    if (dialog.DoModal() != IDOK)
        return false;
    *path = dialog.GetPathName();
    return true;
}

// The file name alone, for messages, as the window shows file names.
std::string NameOf(const CString& path) {
    return DisplayFileName(path).str();
}

// The loaded image's bytes, copier header included; false without a ROM.
bool ImageBytes(Bytes* bytes) {
    if (!g_romImage.IsLoaded() || !g_romImage.HasBuffer())
        return false;
    bytes->assign(g_romImage.Data(), g_romImage.Data() + g_romImage.GetSize());
    return true;
}

// Puts `bytes` in place of the image (the header skip follows its new
// size) and rebuilds the listing, as after a patch.
bool TakeIntoImage(const Bytes& bytes) {
    if (bytes.size() > UINT32_MAX || !g_romImage.ReplaceBytes(bytes.data(), uint32_t(bytes.size())))
        return false;
    g_romImage.SetBase(HeaderSizeFor(g_romImage.GetSize()));
    LaunchWindowRun();
    return true;
}

// Whether the fixed bytes `rom` are those of the image as it is: the
// header's checksum pair was right already.
bool ChecksumAlreadyRight(const Bytes& rom) {
    return rom.size() == g_romImage.GetSize() &&
           std::equal(rom.begin(), rom.end(), g_romImage.Data());
}

} // namespace

void CMainDialog::OnSavePatch() {
    Bytes modified;
    if (!ImageBytes(&modified)) {
        TellFailure("Can't save a patch: no ROM is loaded");
        return;
    }
    CString cleanPath;
    if (!AskToOpen(ROM_FILTER, &cleanPath, CLEAN_ROM_CAPTION))
        return;
    // Proposed: the loaded ROM's name with ".bps", in its folder.
    const std::filesystem::path rom(g_romImage.GetPath().str());
    const std::string proposed = rom.stem().string() + ".bps";
    CFileDialog dialog(FALSE, "bps", proposed.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       PATCH_SAVE_FILTER, nullptr);
    dialog.SetInitialDir(rom.parent_path().string());
    dialog.SetTitle("Save Patch As");
    if (dialog.DoModal() != IDOK)
        return;
    const CString patchPath = dialog.GetPathName();
    PatchFormat format = PatchFormatOfName(patchPath.str());
    if (format == PatchFormat::Unknown)
        format = dialog.GetFilterIndex() == 2 ? PatchFormat::Ips : PatchFormat::Bps;

    Bytes clean;
    std::string reason;
    if (!ReadWholeFile(cleanPath.str(), &clean, &reason)) {
        TellFailure("Can't read " + NameOf(cleanPath) + ": " + reason);
        return;
    }
    Bytes patch;
    std::vector<std::string> warnings;
    if (!CreatePatchFromRoms(format, clean, cleanPath.str(), modified, g_romImage.GetPath().str(),
                             "", &patch, &warnings, &reason)) {
        TellFailure("Can't make the patch: " + reason);
        return;
    }
    // The dialog has asked before an existing file is replaced.
    if (WriteWholeFile(patchPath.str(), patch.data(), patch.size(), true, &reason) !=
        WriteOutcome::Written) {
        TellFailure("Can't write " + NameOf(patchPath) + ": " + reason);
        return;
    }
    std::string done = std::string(PatchFormatName(format)) + " patch saved: " + NameOf(patchPath) +
                       ", " + std::to_string(patch.size()) + " bytes";
    for (const std::string& w : warnings)
        done += "; " + w;
    if (clean == modified)
        done += "; warning: the clean ROM and the loaded one are identical, so the patch changes "
                "nothing";
    Tell(done);
}

void CMainDialog::OnApplyPatch() {
    Bytes rom;
    if (!ImageBytes(&rom)) {
        TellFailure("Can't apply a patch: no ROM is loaded");
        return;
    }
    CString patchPath;
    if (!AskToOpen(PATCH_OPEN_FILTER, &patchPath))
        return;
    Bytes patch;
    std::string reason;
    if (!ReadWholeFile(patchPath.str(), &patch, &reason)) {
        TellFailure("Can't read " + NameOf(patchPath) + ": " + reason);
        return;
    }
    Bytes result;
    std::vector<std::string> warnings;
    if (!ApplyPatchToRom(patch, rom, g_romImage.GetPath().str(), &result, &warnings, &reason)) {
        TellFailure("Can't apply " + NameOf(patchPath) + ": " + reason);
        return;
    }
    // The run reads the image that is about to be replaced.
    StopRunAndWait();
    if (!TakeIntoImage(result)) {
        TellFailure("Can't apply " + NameOf(patchPath) +
                    ": the patched ROM cannot be held in memory");
        return;
    }
    UpdateTitle(); // the image now holds changes that Save writes
    std::string done = "Patch applied: " + NameOf(patchPath) + " (Save writes the ROM)";
    for (const std::string& w : warnings)
        done += "; warning: " + w;
    Tell(done);
}

void CMainDialog::OnFixChecksum() {
    Bytes rom;
    if (!ImageBytes(&rom)) {
        TellFailure("Can't fix the checksum: no ROM is loaded");
        return;
    }
    RomHeaderInfo before;
    if (!FixRomChecksum(rom.data(), uint32_t(rom.size()), uint32_t(g_romImage.GetBase()),
                        &before)) {
        TellFailure("No valid internal header: the checksum is left as it is");
        return;
    }
    if (ChecksumAlreadyRight(rom)) {
        // Nothing changes: the image does not count as modified.
        Tell("Header " + ChecksumFixText(before));
        return;
    }
    StopRunAndWait();
    if (!TakeIntoImage(rom)) {
        TellFailure("Can't fix the checksum: the ROM cannot be held in memory");
        return;
    }
    UpdateTitle();
    Tell("Header " + ChecksumFixText(before));
}
