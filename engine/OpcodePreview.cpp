/*
 * Builds the list text of one opcode or of all 256 by expanding each opcode's operand template
 * over the same four dialog bytes.
 */
#include "OpcodePreview.h"

#include "FormatTables.h"
#include "Operand.h"

CString OpcodePreviewText(int opcode, const PreviewInput& input) {
    opcode &= 0xFF;
    CString text = LookupMnemonic(opcode);
    text += ' ';
    const int mode = ApplyImmediateWidth(opcode, LookupMode(opcode), input.accIs8Bit ? 1 : 0,
                                         input.indexIs8Bit ? 1 : 0);
    // The instruction that opcode would form ends behind its table length;
    // a relative target counts from there, as in the listing.
    const uint64_t next = input.offset + uint64_t(LookupLength(opcode));
    // Bit k marks byte k as outside the image: with two bytes inside, bits 2 and 3 are set, giving
    // 12.
    unsigned missing = 0;
    for (int k = input.bytesInImage < 0 ? 0 : input.bytesInImage; k < 4; ++k)
        missing |= 1u << k;
    // ReadOperandTemplate reads from wherever the table's cursor stands, so this seek must come
    // first for each opcode.
    SeekTemplate(mode);
    OperandTemplate tmpl;
    ReadOperandTemplate(mode, &tmpl);
    char operand[OPERAND_BUFFER];
    const int length =
        ExpandOperand(tmpl, mode, input.bytes, missing, next, input.notation, operand);
    text.Append(operand, length);
    return text;
}

void FillOpcodePreviews(const PreviewInput& input, CString (&items)[OPCODE_COUNT]) {
    for (int opcode = 0; opcode < OPCODE_COUNT; ++opcode)
        items[opcode] = OpcodePreviewText(opcode, input);
}
