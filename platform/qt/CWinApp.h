// The application object and the program's entry into the toolkit.
#pragma once

#include "MessageMap.h"

#include <QTemporaryDir>

class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The application's own message loop; runs until the last window closes.
    virtual int Run();

    // The icon registered under `id`; the application keeps it.
    HICON LoadIcon(UINT id) const;
    BOOL Enable3dControls() { return TRUE; } // controls always have the toolkit's look

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
};

// While it lives, what Qt's own widgets would store for the user between
// starts (the file dialog's last folder and view) goes to a folder of this
// process, removed with it: the program keeps no settings from one start to
// the next.
class ProcessSettingsFolder {
public:
    ProcessSettingsFolder();

private:
    QTemporaryDir m_folder;
};

CWinApp* AfxGetApp();
void AfxEnableControlContainer();
// Creates the toolkit application, runs the application object's
// InitInstance (and its loop when InitInstance gives TRUE); gives the exit code.
int AfxWinMain(int argc, char** argv);
