/*
 * Turns an addressing mode's template into operand text in two passes. ReadOperandTemplate takes
 * bytes from the shared template table and lays out the literals with blank holes between them;
 * ExpandOperand then fills the holes from the instruction bytes and moves no cursor. Both passes
 * need the same mode, because it fixes how wide a hole is. FormatOperand joins them, using the ROM
 * image's position and the current notation.
 */
#include "Operand.h"

#include "FormatTables.h"
#include "Notation.h"

#include <cstring>

namespace {

bool IsRelative(int mode) {
    return mode == MODE_REL8 || mode == MODE_REL16;
}

// Columns a placeholder costs and characters it yields in `mode`.
int PlaceholderColumns(int mode) {
    if (IsRelative(mode))
        return 5;
    return mode == MODE_BLOCK_MOVE ? 7 : 3;
}

// One less than the cost: a relative target yields 4 characters for 5 columns, a block move 6 for
// 7, a plain byte 2 for 3.
int PlaceholderWidth(int mode) {
    return PlaceholderColumns(mode) - 1;
}

// The branch target: the position behind the instruction plus the signed
// displacement, modulo 2^32. False when a displacement byte is missing.
bool RelativeTarget(int mode, const uint8_t* bytes, unsigned missing, uint64_t next,
                    uint32_t* target) {
    if (mode == MODE_REL8) {
        if (missing & 2u)
            return false;
        *target = uint32_t(next) + uint32_t(int32_t(int8_t(bytes[1])));
    } else {
        if (missing & 6u)
            return false;
        // Low byte first: FD FF joins to 0xFFFD, which is -3 when signed, so the target lies three
        // bytes before `next`.
        int16_t displacement = int16_t(uint16_t(bytes[1] | (bytes[2] << 8)));
        *target = uint32_t(next) + uint32_t(int32_t(displacement));
    }
    return true;
}

void WriteByteOrBlank(char* out, const uint8_t* bytes, unsigned missing, int index) {
    if (missing & (1u << index)) {
        out[0] = ' ';
        out[1] = ' ';
    } else {
        WriteHex2(out, bytes[index]);
    }
}

} // namespace

void ReadOperandTemplate(int mode, OperandTemplate* out) {
    CFileImage& table = g_formatFiles[FORMAT_FRMT];
    const int cost = PlaceholderColumns(mode);
    const int width = PlaceholderWidth(mode);
    std::memset(out->image, ' ', sizeof out->image);
    out->count = 0;
    out->imageLength = 0;
    out->holeCount = 0;
    int column = 0;
    // A placeholder takes one table byte but several columns, so fewer than 16 bytes may be read:
    // a literal, a relative placeholder and ten literals fill the budget with 12.
    while (column < TEMPLATE_SIZE) {
        uint8_t b = table.ReadByte();
        out->bytes[out->count++] = b;
        if (b >= 4) {
            out->image[out->imageLength++] = char(b);
            column += 1;
        } else {
            out->holeAt[out->holeCount] = uint8_t(out->imageLength);
            out->holeByte[out->holeCount] = b;
            out->holeCount++;
            if (mode == MODE_BLOCK_MOVE) {
                out->image[out->imageLength + 2] = ',';
                out->image[out->imageLength + 3] = '$';
            }
            out->imageLength += width;
            column += cost;
        }
    }
}

int ExpandOperand(const OperandTemplate& tmpl, int mode, const uint8_t* bytes, unsigned missing,
                  uint64_t next, unsigned notation, char* out) {
    if (IsRelative(mode)) {
        char digits[4] = {' ', ' ', ' ', ' '};
        if (notation > OFFSET_LOROM) {
            // No notation: a target gives no text at all, so the literals
            // close up around it.
            int length = 0;
            // The prepared image reserves four characters for each hole, so the text is rebuilt
            // from the raw template bytes.
            for (int i = 0; i < tmpl.count; ++i)
                if (tmpl.bytes[i] >= 4)
                    out[length++] = char(tmpl.bytes[i]);
            return length;
        }
        uint32_t target;
        // With a displacement byte missing, `digits` stays blank. Otherwise the target keeps its
        // low four digits: 0x18005 in hexadecimal shows as 8005.
        if (RelativeTarget(mode, bytes, missing, next, &target))
            WriteOffsetDigits(digits, target, 4, notation);
        std::memcpy(out, tmpl.image, OPERAND_BUFFER);
        for (int h = 0; h < tmpl.holeCount; ++h)
            std::memcpy(out + tmpl.holeAt[h], digits, 4);
        return tmpl.imageLength;
    }
    std::memcpy(out, tmpl.image, OPERAND_BUFFER);
    if (mode == MODE_BLOCK_MOVE) {
        // The bytes come out in reverse order: 54 01 02 fills one hole with 02,$01.
        for (int h = 0; h < tmpl.holeCount; ++h) {
            WriteByteOrBlank(out + tmpl.holeAt[h], bytes, missing, 2);
            WriteByteOrBlank(out + tmpl.holeAt[h] + 4, bytes, missing, 1);
        }
    } else {
        for (int h = 0; h < tmpl.holeCount; ++h)
            WriteByteOrBlank(out + tmpl.holeAt[h], bytes, missing, tmpl.holeByte[h]);
    }
    return tmpl.imageLength;
}

CString FormatOperand(const uint8_t* bytes, int mode) {
    OperandTemplate tmpl;
    ReadOperandTemplate(mode, &tmpl);
    // This is the right base only if the caller has read exactly the whole instruction; other
    // modes ignore `next`.
    uint64_t next = IsRelative(mode) ? g_romImage.Tell() : 0;
    char text[OPERAND_BUFFER];
    int length = ExpandOperand(tmpl, mode, bytes, 0, next,
                               g_offsetMode.load(std::memory_order_relaxed), text);
    return CString(text, length);
}
