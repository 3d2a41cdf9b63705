#include "CPatchDialog.h"

#include "Notation.h"
#include "OpcodePreview.h"

// The four byte fields, in order.
static const int kByteFields[4] = {IDC_BYTE0, IDC_BYTE1, IDC_BYTE2, IDC_BYTE3};

CPatchDialog::CPatchDialog(CWnd* parent) : CDialog(IDD, parent) {}

CPatchDialog::~CPatchDialog() = default;

BEGIN_MESSAGE_MAP(CPatchDialog, CDialog)
ON_EN_CHANGE(IDC_BYTE0, OnChangeByte0)
ON_EN_CHANGE(IDC_BYTE1, OnChangeByte1)
ON_EN_CHANGE(IDC_BYTE2, OnChangeByte2)
ON_EN_CHANGE(IDC_BYTE3, OnChangeByte3)
ON_CBN_SELCHANGE(IDC_OPCODE_LIST, OnSelchangeOpcode)
END_MESSAGE_MAP()

void CPatchDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_OPCODE_LIST, m_opcodeList);
    for (int k = 0; k < 4; ++k) {
        DDX_Text(dx, kByteFields[k], m_byteText[k]);
        DDV_MaxChars(dx, m_byteText[k], 2);
    }
}

BOOL CPatchDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_bytesInImage < 1)
        m_bytesInImage = 1;
    if (m_bytesInImage > 4)
        m_bytesInImage = 4;
    for (int k = 0; k < 4; ++k) {
        if (InImage(k)) {
            m_byteText[k] = FormatNumber(m_bytes[k], 16, 2);
        } else {
            m_bytes[k] = 0;
            m_byteText[k].Empty();
            if (CWnd* field = GetDlgItem(kByteFields[k]))
                field->EnableWindow(FALSE);
        }
    }
    FillOpcodeList();
    UpdateData(FALSE);
    return TRUE;
}

void CPatchDialog::FillOpcodeList() {
    PreviewInput input;
    for (int k = 0; k < 4; ++k)
        input.bytes[k] = m_bytes[k];
    input.offset = m_offset;
    input.accIs8Bit = m_accIs8Bit != 0;
    input.indexIs8Bit = m_indexIs8Bit != 0;
    input.bytesInImage = m_bytesInImage;
    input.notation = g_offsetMode.load();
    CString items[OPCODE_COUNT];
    FillOpcodePreviews(input, items);
    m_opcodeList.ResetContent();
    for (const CString& item : items)
        m_opcodeList.AddString(item);
    m_opcodeList.SetCurSel(m_bytes[0]);
}

void CPatchDialog::ChangeByte(int k) {
    UpdateData(TRUE);
    if (!InImage(k))
        return; // a field outside the image cannot be typed into
    m_bytes[k] = uint8_t(ParseNumber(m_byteText[k], 16));
    FillOpcodeList();
}

void CPatchDialog::OnChangeByte0() {
    ChangeByte(0);
}
void CPatchDialog::OnChangeByte1() {
    ChangeByte(1);
}
void CPatchDialog::OnChangeByte2() {
    ChangeByte(2);
}
void CPatchDialog::OnChangeByte3() {
    ChangeByte(3);
}

void CPatchDialog::OnSelchangeOpcode() {
    m_bytes[0] = uint8_t(m_opcodeList.GetCurSel());
    m_byteText[0] = FormatNumber(m_bytes[0], 16, 2);
    UpdateData(FALSE);
}

void CPatchDialog::OnOK() {
    EndDialog(IDOK);
}

void CPatchDialog::OnCancel() {
    EndDialog(0);
}
