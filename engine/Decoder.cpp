/*
 * Reads the format tables into plain arrays, copies an instruction's bytes out of the image, and
 * turns the result into a listing line. DecoderTables::Load must run before a decode or a listing
 * line uses the tables. FlagTracker stands apart from the tables: it carries M and X from one
 * instruction to the next, and those flags choose the entry for the next decode.
 */
#include "Decoder.h"

#include "FormatTables.h"
#include "Notation.h"

#include <cstring>

OpcodeInfo LookupOpcode(int opcode, int m, int x) {
    OpcodeInfo info;
    int length = LookupLength(opcode);
    info.mode = int16_t(ApplyImmediateWidth(opcode, LookupMode(opcode), m, x, &length));
    info.length = int16_t(length);
    CString mnemonic = LookupMnemonic(opcode);
    info.mnemonicLength = uint8_t(mnemonic.GetLength() < 3 ? mnemonic.GetLength() : 3);
    std::memset(info.mnemonic, 0, sizeof info.mnemonic);
    std::memcpy(info.mnemonic, mnemonic.c_str(), size_t(info.mnemonicLength));
    return info;
}

void DecoderTables::Load() {
    bool wanted[256] = {};
    for (int flags = 0; flags < 4; ++flags) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            OpcodeInfo info = LookupOpcode(opcode, flags >> 1, flags & 1);
            m_info[flags][opcode] = info;
            // Keeps the index within the 256 slots: mode -1 lands in slot 0, mode 254 in slot 255.
            if (info.mode >= -1 && info.mode <= 254)
                wanted[info.mode + 1] = true;
        }
    }
    for (int index = 0; index < 256; ++index) {
        if (!wanted[index])
            continue;
        SeekTemplate(index - 1);
        ReadOperandTemplate(index - 1, &m_templates[index]);
    }
}

const OperandTemplate& DecoderTables::Template(int mode) const {
    return m_templates[uint32_t(mode + 1) & 0xFF];
}

void ReadInstructionBytes(const uint8_t* data, uint64_t at, uint64_t size, uint64_t offset,
                          const OpcodeInfo& info, int m, int x, DecodedInstruction* out) {
    out->offset = offset;
    out->length = info.length;
    out->mode = info.mode;
    out->m = m;
    out->x = x;
    out->read = ReadLength(info.length);
    // `at` must be below `size`, or this unsigned difference wraps. With 2 bytes left and a length
    // of 3, read is 3, available is 2, bytes[2] stays 0 and Missing() gives 4.
    uint64_t inside = size - at;
    out->available = inside < uint64_t(out->read) ? int(inside) : out->read;
    std::memset(out->bytes, 0, sizeof out->bytes);
    std::memcpy(out->bytes, data + at, size_t(out->available));
    out->image = info.length >= 1 && info.length <= 4 && size - at >= 4 ? data + at : nullptr;
}

int WriteListingLine(const DecoderTables& tables, const DecodedInstruction& insn, unsigned notation,
                     char* out) {
    char* p = out;
    if (WriteLineOffset(p, uint32_t(insn.offset), notation))
        p += 7;
    else
        *p++ = '/'; // an empty offset text with the separator behind it
    p[0] = ':';
    p[1] = ' ';
    WriteHex2(p + 2, insn.bytes[0]);
    p += 4;
    for (int column = 1; column <= 3; ++column) {
        p[0] = ' ';
        if (column < insn.available) {
            WriteHex2(p + 1, insn.bytes[column]);
        } else {
            p[1] = ' ';
            p[2] = ' ';
        }
        p += 3;
    }
    const OpcodeInfo& info = insn.info ? *insn.info : tables.Info(insn.bytes[0], insn.m, insn.x);
    *p++ = '\t';
    // Three bytes are copied whatever the length; the space and the text after it overwrite the
    // zeros of a shorter mnemonic.
    std::memcpy(p, info.mnemonic, 3);
    p += info.mnemonicLength;
    *p++ = ' ';
    p += ExpandOperand(tables.Template(insn.mode), insn.mode, insn.bytes, insn.Missing(),
                       insn.Next(), notation, p);
    // No terminating zero is written, so the caller needs the returned length.
    std::memcpy(p, "\tM:0 X:0", 8);
    p[3] = char('0' + insn.m);
    p[7] = char('0' + insn.x);
    p += 8;
    return int(p - out);
}

void FlagTracker::Reset(int m, int x) {
    SetFlags(m, x);
    m_index = 0;
    // Entries hold X in bit 1 and M in bit 0, the reverse of the flag index in DecoderTables.
    std::memset(m_stack, (m_x << 1) | m_m, sizeof m_stack);
}

bool FlagTracker::ApplyTracked(uint8_t opcode, uint8_t operand) {
    switch (opcode) {
    case 0x08: // PHP
        m_stack[m_index++] = uint8_t((m_x << 1) | m_m);
        return false;
    case 0x28: // PLP
        // At index 0 this wraps to 255, an entry that Reset has filled.
        --m_index;
        m_x = (m_stack[m_index] >> 1) & 1;
        m_m = m_stack[m_index] & 1;
        return false;
    case 0xC2: // REP
        if (operand & 0x20)
            m_m = 0;
        if (operand & 0x10)
            m_x = 0;
        return false;
    case 0xE2: // SEP
        if (operand & 0x20)
            m_m = 1;
        if (operand & 0x10)
            m_x = 1;
        return false;
    default:
        return EndsStraightLine(opcode);
    }
}
