// "Raw Text": the listing as plain text in a multi-line edit box, to be read,
// selected and copied. What is typed into it goes nowhere.
#pragma once

#include "CDialog.h"
#include "Controls.h"

constexpr UINT IDD_RAW_TEXT = 145;
constexpr int IDC_RAW_TEXT = 1005;

class CRawTextDialog : public CDialog {
public:
    explicit CRawTextDialog(CWnd* parent = nullptr);
    ~CRawTextDialog() override;

    CEdit m_textEdit;
    CString m_text;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
