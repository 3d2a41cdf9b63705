// The commands of the main window that load and save the ROM and export the
// listing. NOT DONE YET: the menu entries and the button are bound to these
// handlers, but their bodies are still to be written.
#include "MainDialog.h"

void CMainDialog::OnLoad() {}

void CMainDialog::OnSave() {}

void CMainDialog::OnAppend() {}

void CMainDialog::OnNew() {}

void CMainDialog::OnGetRawText() {}
