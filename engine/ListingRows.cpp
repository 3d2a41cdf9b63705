/*
 * Each listing row is packed into a 16-byte code and turned back into text on demand. Bit 0 of the
 * code's word tells Render whether to fill in a stored plan or to rebuild a decoded instruction.
 */
#include "ListingRows.h"

#include <cstring>

ListingRenderer::ListingRenderer() {
    // The plans are made from the tables, so loading must come first.
    m_tables.Load();
    m_plans.Build(m_tables);
}

LineCode ListingRenderer::Decoded(const DecodedInstruction& insn, unsigned notation) {
    // Bits 1 to 3 hold the notation, 4 and 5 the flags, 6 to 8 the available byte count; Render
    // must unpack the same layout.
    const uint32_t word = DECODED | NotationBits(notation) | uint32_t(insn.m & 1) << 4 |
                          uint32_t(insn.x & 1) << 5 | uint32_t(insn.available & 7) << 6;
    LineCode code{uint32_t(insn.offset), word, 0};
    std::memcpy(&code.data, insn.bytes, 4);
    return code;
}

int ListingRenderer::Render(const LineCode& code, char* out) const {
    uint8_t bytes[4];
    std::memcpy(bytes, &code.data, 4);
    const unsigned notation = (code.word >> 1) & 7;
    if (!(code.word & DECODED))
        return m_plans.WriteBytes(bytes, int((code.word >> 4) & 0x3FF), code.key, notation, out);

    // The instruction as the run decoded it: everything else follows from
    // its opcode and flags through the tables.
    DecodedInstruction insn;
    insn.m = int(code.word >> 4) & 1;
    insn.x = int(code.word >> 5) & 1;
    const OpcodeInfo& info = m_tables.Info(bytes[0], insn.m, insn.x);
    insn.info = &info;
    insn.offset = code.key;
    std::memcpy(insn.bytes, bytes, 4);
    insn.length = info.length;
    insn.mode = info.mode;
    insn.read = ReadLength(info.length);
    insn.available = int(code.word >> 6) & 7;
    // With no image pointer, the line is written from the four bytes copied above.
    insn.image = nullptr;
    return WriteLine(insn, notation, out);
}
