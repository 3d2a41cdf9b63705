// "Raw Text": the listing as plain text in a multi-line edit box, to be read,
// selected and copied. What is typed into it goes nowhere.
#pragma once

#include "Afx.h"
#include "resource.h"

class CRawTextDialog : public CDialog {
public:
    explicit CRawTextDialog(CWnd* parent = nullptr);
    ~CRawTextDialog() override;

    enum { IDD = IDD_RAWTEXT_DIALOG };

    CEdit m_textEdit;
    CString m_text;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
