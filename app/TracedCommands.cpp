// Save Text while the traced listing is shown: the traced text, or ca65
// source with its ld65 configuration beside it, chosen by the file type.
#include "MainDialog.h"
#include "TracedListing.h"

#include "Questions.h"

void CMainDialog::SaveTracedText(bool append) {
    CFileDialog dialog(FALSE, "txt", "",
                       append ? OFN_HIDEREADONLY : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Traced text (*.txt)|*.txt|ca65 source and ld65 configuration "
                       "(*.s, *.cfg)|*.s|All Files ( *.* )|*.*||",
                       nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName().str();
    const bool ca65 =
        dialog.GetFilterIndex() == 2 || (path.size() > 2 && path.substr(path.size() - 2) == ".s");
    const std::string name = DisplayFileName(path.c_str()).str();
    std::string error;
    if (!m_traced->WriteText(path, ca65, append && !ca65, &error)) {
        TellFailure("Can't write " + name + ": " + error);
        return;
    }
    Tell(ca65 ? "Saved the source and its ld65 configuration: " + name
              : "Saved the traced text: " + name);
}
