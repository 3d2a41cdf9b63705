// "About ZOVA": the program's icon, name and version, what it is, and its
// licence, with an OK button.
#pragma once

#include "Afx.h"
#include "resource.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    ~CAboutDlg() override;

    enum { IDD = IDD_ABOUTBOX };
};
