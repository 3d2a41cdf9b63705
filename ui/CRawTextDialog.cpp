#include "CRawTextDialog.h"

CRawTextDialog::CRawTextDialog(CWnd* parent) : CDialog(IDD, parent) {}

CRawTextDialog::~CRawTextDialog() = default;

void CRawTextDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RAW_TEXT, m_textEdit);
}

BOOL CRawTextDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_textEdit.SetWindowText(m_text);
    return TRUE;
}
