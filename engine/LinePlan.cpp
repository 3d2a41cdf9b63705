#include "LinePlan.h"

#include <cstring>

namespace {

void MakePlan(const DecoderTables& tables, int opcode, int m, int x, LinePlan* plan, char* image) {
    std::memset(image, ' ', LinePlan::IMAGE);
    plan->kind = LinePlan::UNPLANNED;
    plan->length = 0;
    plan->holeCount = 0;
    plan->instructionLength = 1;
    for (int h = 0; h < 3; ++h) {
        plan->holeAt[h] = LinePlan::SCRATCH;
        plan->holeByte[h] = 0;
    }
    const OpcodeInfo& info = tables.Info(opcode, m, x);
    if (info.length < 1 || info.length > 4)
        return;
    const OperandTemplate& tmpl = tables.Template(info.mode);
    LinePlan::Kind kind = LinePlan::PLAIN;
    if (info.mode == MODE_REL8)
        kind = LinePlan::RELATIVE8;
    else if (info.mode == MODE_REL16)
        kind = LinePlan::RELATIVE16;
    else if (info.mode == MODE_BLOCK_MOVE)
        kind = LinePlan::BLOCK_MOVE;
    if (tmpl.holeCount > 3)
        return; // more placeholders than a plan holds: written the long way
    // Branch targets and banks from bytes the instruction does not have
    // (tables that break their own rules) are also written the long way.
    if ((kind == LinePlan::RELATIVE8 && info.length < 2) ||
        ((kind == LinePlan::RELATIVE16 || kind == LinePlan::BLOCK_MOVE) && info.length < 3))
        return;

    char* p = image;
    p[2] = '/';
    p[7] = ':';
    p[8] = ' ';
    // Positions 9 to 19, the opcode and three byte columns, stay blank.
    p[20] = '\t';
    std::memcpy(p + 21, info.mnemonic, size_t(info.mnemonicLength));
    int at = 21 + info.mnemonicLength;
    p[at++] = ' ';
    std::memcpy(p + at, tmpl.image, size_t(tmpl.imageLength));
    for (int h = 0; h < tmpl.holeCount; ++h) {
        if (kind == LinePlan::PLAIN && tmpl.holeByte[h] >= info.length) {
            // A byte beyond the instruction's length is not read: it shows
            // as 00, the value it has in a decoded instruction.
            p[at + tmpl.holeAt[h]] = '0';
            p[at + tmpl.holeAt[h] + 1] = '0';
            continue;
        }
        plan->holeAt[h] = uint8_t(at + tmpl.holeAt[h]);
        plan->holeByte[h] = tmpl.holeByte[h];
    }
    plan->holeCount = uint8_t(tmpl.holeCount);
    at += tmpl.imageLength;
    std::memcpy(p + at, "\tM:0 X:0", 8);
    p[at + 3] = char('0' + m);
    p[at + 7] = char('0' + x);
    plan->length = uint8_t(at + 8);
    plan->instructionLength = uint8_t(info.length);
    plan->kind = kind;
}

} // namespace

void LinePlans::Build(const DecoderTables& tables) {
    for (int flags = 0; flags < 4; ++flags) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            int index = Index(opcode, flags >> 1, flags & 1);
            MakePlan(tables, opcode, flags >> 1, flags & 1, &m_plans[index], m_images[index]);
            // Where the filler starts: the same for every line of the plan.
            m_plans[index].exportLength = 0;
            m_plans[index].trimmedLength = 0;
            if (m_plans[index].kind != LinePlan::UNPLANNED) {
                char line[LinePlan::IMAGE];
                const uint8_t bytes[4] = {};
                const int length =
                    ExportLength(line, WriteBytes(bytes, index, 0, OFFSET_DECIMAL, line));
                m_plans[index].exportLength = uint8_t(length);
                m_plans[index].trimmedLength = uint8_t(TrimmedLength(line, length));
            }
        }
    }
}
