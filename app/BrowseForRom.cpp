// The ROM image's open-file dialog.
#include "Afx.h"
#include "CFileImage.h"

#include <filesystem>

int CFileImage::BrowseForRom() {
    CFileDialog dialog(TRUE, "", "", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       "SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)|*.smc;*.fig;*.swc;*.sfc|"
                       "All Files ( *.* )|*.*||",
                       nullptr);
    // It opens in the folder of the ROM loaded last in this session.
    if (!GetPath().IsEmpty()) {
        const std::string folder = std::filesystem::path(GetPath().str()).parent_path().string();
        dialog.SetInitialDir(CString(folder.c_str(), int(folder.size())));
    }
    if (dialog.DoModal() == IDOK) {
        SetPath(dialog.GetPathName());
        return 1;
    }
    return 0;
}
