// The items of the patch dialog's opcode list: for every opcode, its
// mnemonic and the operand it would have with the dialog's current bytes
// under the line's M and X flags.
#pragma once

#include "CString.h"

#include <cstdint>

constexpr int OPCODE_COUNT = 256;

// What the previews are made of: the dialog's four bytes (byte 0, the
// current opcode, is handed to the operand as it stands), the offset of the
// patched instruction, the line's flags, and how many of the four bytes lie
// inside the image (bytes behind the image's end show as blanks wherever a
// template names them), and the notation of relative targets.
struct PreviewInput {
    uint8_t bytes[4] = {};
    uint64_t offset = 0;
    int accIs8Bit = 1;
    int indexIs8Bit = 1;
    int bytesInImage = 4;
    unsigned notation = 0; // OffsetMode in which relative targets are written
};

// The text of item `opcode`: its mnemonic, a space, then the operand from
// its addressing mode's template (the immediate-width rule applied with the
// flags: M decides for opcodes whose low four bits are 8 or more, X for the
// others). Relative targets count from the offset behind the instruction
// that the opcode would form: `offset` plus the opcode's length-table entry
// plus 1. The ROM image is neither read nor its cursor moved; the template
// table's cursor is.
CString OpcodePreviewText(int opcode, const PreviewInput& input);

// All 256 item texts, item i for opcode i.
void FillOpcodePreviews(const PreviewInput& input, CString (&items)[OPCODE_COUNT]);
