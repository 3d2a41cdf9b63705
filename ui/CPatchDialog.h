// "Make changes": the four bytes at a listing line's offset, each in a field
// of at most two hexadecimal digits, and the list of all 256 opcodes, each
// previewed with the operand it would have with the dialog's bytes.
#pragma once

#include "Afx.h"
#include "resource.h"

#include <cstdint>

class CPatchDialog : public CDialog {
public:
    explicit CPatchDialog(CWnd* parent = nullptr);
    ~CPatchDialog() override;

    enum { IDD = IDD_PATCH_DIALOG };

    CComboBox m_opcodeList;
    CString m_byteText[4];
    uint8_t m_bytes[4] = {};
    uint64_t m_offset = 0;
    int m_indexIs8Bit = 1;
    int m_accIs8Bit = 1;
    // How many of the four bytes lie inside the ROM image (1 to 4). The
    // fields of the others stay empty and cannot be typed into; their bytes
    // count as 0 in the previews and are never written.
    int m_bytesInImage = 4;

    // Refills the opcode list for the current bytes and selects m_bytes[0].
    void FillOpcodeList();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnChangeByte0();
    afx_msg void OnChangeByte1();
    afx_msg void OnChangeByte2();
    afx_msg void OnChangeByte3();
    afx_msg void OnSelchangeOpcode();

    DECLARE_MESSAGE_MAP()

private:
    void ChangeByte(int k);
    bool InImage(int k) const { return k < m_bytesInImage; }
    // Marks the fields that hold no byte, says so below them and allows OK
    // only when every field inside the image holds one or two hex digits.
    bool CheckFields();
    bool m_fieldValid[4] = {true, true, true, true};
    CString m_offsetNote; // "Offset 00/8000", in the notation of the moment
};
