#include "DisasmApp.h"

#include "MainDialog.h"
#include "Run.h"

// Created in this order before the program starts, and destroyed in the
// reverse order (the ROM and table images, constructed in between by the
// file subsystem, need no dynamic initialisation).
CDisasmApp g_app;
CString g_programDir;

CDisasmApp::CDisasmApp() : CWinApp(nullptr) {}

CDisasmApp::~CDisasmApp() = default;

BOOL CDisasmApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControls();
    auto* dialog = new CMainDialog(nullptr);
    dialog->DoModal();
    delete dialog;
    // The window is gone and the run no longer reaches it. A run that is
    // still going is asked to stop and waited for, so that it never reads
    // the images while they are destroyed.
    if (RunExists()) {
        g_stopRequested = 1;
        WaitForRunToEnd();
    }
    return FALSE;
}
