// The application object and the program directory.
#pragma once

#include "Afx.h"

class CDisasmApp : public CWinApp {
public:
    CDisasmApp();
    ~CDisasmApp() override;
    BOOL InitInstance() override;
    CString GetHelpText() const override;
    CString GetVersionText() const override;
};

extern CDisasmApp g_app;
// The directory of the program file, without a trailing separator.
extern CString g_programDir;
