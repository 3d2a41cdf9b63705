#include "DisasmApp.h"

#include "AppInfo.h"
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
    // `zova ROM` opens the window with that ROM loaded, as Load would.
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    auto* dialog = new CMainDialog(nullptr);
    dialog->m_romAtStart = commandLine.m_strFileName;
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

CString CDisasmApp::GetHelpText() const {
    return "Usage: zova [ROM]\n" ZOVA_SUMMARY "\n"
           "\n"
           "Opens the ZOVA window; with ROM, the window starts with that ROM loaded,\n"
           "as File > Load loads it. zova-dis is the same disassembler on the\n"
           "command line.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Qt's own options (such as -platform, -display or -style) are accepted too.\n";
}

CString CDisasmApp::GetVersionText() const {
    return "zova (" ZOVA_NAME ") " ZOVA_VERSION "\n"
           "License: " ZOVA_LICENSE "\n";
}
