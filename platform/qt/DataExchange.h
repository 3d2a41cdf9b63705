// Data exchange between a dialog's controls and its members.
#pragma once

#include "CWnd.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate; // TRUE: controls into members
    CDialog* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;
    BOOL m_bFailed = FALSE; // a validation failed; the rest of the exchange is skipped

    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Gives the focus to the control that failed and stops the exchange.
    void Fail();
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);

// A message box with an OK button (the platform's standard message).
int AfxMessageBox(const char* text);
