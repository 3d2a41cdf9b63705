/*
 * Edits up to four bytes in m_bytes, which the caller fills before DoModal and reads back after
 * IDOK. Typing goes through ChangeByte, which takes over a valid byte and rebuilds the opcode
 * previews; picking an opcode goes the other way and rewrites field 0. Both end in CheckFields,
 * which decides whether OK is allowed. m_byteText mirrors the fields and may hold unfinished text,
 * while m_bytes keeps the last valid values.
 */
#include "CPatchDialog.h"

#include "Notation.h"
#include "OpcodePreview.h"
#include "Operand.h"

#include <cctype>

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

namespace {

// One or two hexadecimal digits, nothing else: the only texts OK accepts.
bool IsByteText(const CString& text) {
    const std::string& t = text.str();
    if (t.empty() || t.size() > 2)
        return false;
    // The cast matters because isxdigit is undefined for negative char values.
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

BOOL CPatchDialog::OnInitDialog() {
    // The base call runs DoDataExchange, which binds m_opcodeList; filling the list has to wait
    // for it.
    CDialog::OnInitDialog();
    // Which offset the dialog edits, as the listing writes it now.
    char offsetText[8] = {};
    // The range check protects the cast to 32 bits. If it or the formatting fails, the note stays
    // empty and CheckFields starts its message with "Byte".
    if (m_offset <= UINT32_MAX &&
        WriteLineOffset(offsetText, uint32_t(m_offset), g_offsetMode.load())) {
        m_offsetNote = "Offset ";
        m_offsetNote += CString(offsetText, 7);
    }
    // Clamped before InImage is first used, so byte 0, the opcode, always counts as inside.
    if (m_bytesInImage < 1)
        m_bytesInImage = 1;
    if (m_bytesInImage > 4)
        m_bytesInImage = 4;
    for (int k = 0; k < 4; ++k) {
        if (InImage(k)) {
            m_byteText[k] = FormatNumber(m_bytes[k], 16, 2);
        } else {
            // With m_bytesInImage at 2, bytes 2 and 3 become 0 here, before FillOpcodeList copies
            // them into the previews.
            m_bytes[k] = 0;
            m_byteText[k].Empty();
            if (CWnd* field = GetDlgItem(kByteFields[k]))
                field->EnableWindow(FALSE);
        }
    }
    FillOpcodeList();
    UpdateData(FALSE);
    CheckFields();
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
    // An item's index is its opcode: byte 0xA9 selects item 169. OnSelchangeOpcode relies on the
    // same order.
    m_opcodeList.SetCurSel(m_bytes[0]);
}

void CPatchDialog::ChangeByte(int k) {
    UpdateData(TRUE);
    if (!InImage(k))
        return; // a field outside the image cannot be typed into
    // Text that is no byte leaves the byte as it was; OK waits for a byte.
    m_fieldValid[k] = IsByteText(m_byteText[k]);
    CheckFields();
    if (!m_fieldValid[k])
        return;
    // One digit is enough: "f" gives 0x0F.
    m_bytes[k] = uint8_t(ParseNumber(m_byteText[k], 16));
    FillOpcodeList();
}

bool CPatchDialog::CheckFields() {
    bool allValid = true;
    CString note = m_offsetNote;
    for (int k = 0; k < 4; ++k) {
        // Fields outside the image are empty but count as valid, or OK could never be enabled near
        // the image's end.
        const bool valid = !InImage(k) || m_fieldValid[k];
        if (CWnd* field = GetDlgItem(kByteFields[k]))
            field->SetMarked(!valid);
        // allValid is still true only at the first bad field, so the note names that one while all
        // bad ones get marked: "Offset 00/8000: byte 2 must be 1 or 2 hex digits".
        if (!valid && allValid) {
            note += note.IsEmpty() ? "Byte " : ": byte ";
            note += char('0' + k);
            note += " must be 1 or 2 hex digits";
        }
        allValid = allValid && valid;
    }
    if (CWnd* label = GetDlgItem(IDC_PATCH_NOTE))
        label->SetWindowText(note);
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(allValid);
    return allValid;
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
    // The formatted opcode replaces whatever was typed in field 0, so an earlier error there is
    // cleared.
    m_fieldValid[0] = true;
    CheckFields();
}

void CPatchDialog::OnOK() {
    // Enter presses OK even while the button is disabled: refused the same.
    if (!CheckFields())
        return;
    EndDialog(IDOK);
}

void CPatchDialog::OnCancel() {
    // Ends with 0 rather than IDCANCEL, since PatchSelectedLine takes only 0 and -1 as a refusal
    // and would go on to write the bytes.
    EndDialog(0);
}
