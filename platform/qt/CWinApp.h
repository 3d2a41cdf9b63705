// The application object and the program's entry into the toolkit.
#pragma once

#include "CString.h"
#include "MessageMap.h"

#include <QTemporaryDir>

#include <vector>

class CWnd;

// What the command line asks the program to open at start.
class CCommandLineInfo {
public:
    CString m_strFileName; // full path of the file named, or empty
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The application's own message loop; runs until the last window closes.
    virtual int Run();

    // The file named on the command line, made a full path (the toolkit's
    // own options, such as -platform or -style, are not among them).
    void ParseCommandLine(CCommandLineInfo& info) const;
    // What --help and --version print (on standard output, after which the
    // program ends); an empty help text leaves --help unknown.
    virtual CString GetHelpText() const { return CString(); }
    virtual CString GetVersionText() const { return CString(); }

    // The icon registered under `id`; the application keeps it.
    HICON LoadIcon(UINT id) const;
    BOOL Enable3dControls() { return TRUE; } // controls always have the toolkit's look

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
    // The arguments that name files, in the file system's own bytes.
    std::vector<CString> m_fileArguments;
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
// Answers --help and --version without a display; otherwise creates the
// toolkit application, refuses an unknown option or a second file name
// (exit code 1, with a message on standard error), and runs the
// application object's InitInstance (and its loop when InitInstance gives
// TRUE); gives the exit code.
int AfxWinMain(int argc, char** argv);
