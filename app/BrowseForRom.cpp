// The ROM image's open-file dialog.
#include "Afx.h"
#include "CFileImage.h"

int CFileImage::BrowseForRom() {
    CFileDialog dialog(TRUE, "", "", OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       "SNES ROM Files (*.smc;*.fig;*.swc;*.sfc)|*.smc;*.fig;*.swc;*.sfc|"
                       "All Files ( *.* )|*.*||",
                       nullptr);
    if (dialog.DoModal() == IDOK) {
        SetPath(dialog.GetPathName());
        return 1;
    }
    return 0;
}
