// The ROM image, the four ASM format tables and the lookups into them. Every
// lookup goes through the bounded CFileImage operations, so no table, however
// short or damaged, is read outside its buffer.
#include "FormatTables.h"

#include <cstdio>

CFileImage g_romImage;
CFileImage g_formatFiles[4];

const char* const FORMAT_FILE_NAMES[4] = {"65816.admd", "65816.frmt", "65816.len", "65816.mne"};

int LookupMode(int opcode) {
    return int(g_formatFiles[FORMAT_ADMD].ByteAt(opcode)) - 1;
}

int LookupLength(int opcode) {
    return int(g_formatFiles[FORMAT_LEN].ByteAt(opcode)) + 1;
}

CString LookupMnemonic(int opcode) {
    // A negative opcode lands far past the end and gives an empty text.
    return g_formatFiles[FORMAT_MNE].TextAt(3, uint64_t(int64_t(opcode) * 3));
}

void SeekTemplate(int mode) {
    g_formatFiles[FORMAT_FRMT].Seek(uint64_t(int64_t(mode) * TEMPLATE_SIZE));
}

int ApplyImmediateWidth(int opcode, int mode, int m, int x, int* length) {
    if (mode != MODE_IMM_MX)
        return mode;
    int decidingFlag = (opcode & 0x0F) >= 8 ? m : x;
    if (decidingFlag != 0)
        return mode; // 8-bit: the one-byte form stands
    if (length)
        *length += 1;
    return MODE_IMM16;
}

std::string FormatTablesProblem() {
    for (int i = 0; i < 4; ++i)
        if (!g_formatFiles[i].IsLoaded() || !g_formatFiles[i].HasBuffer())
            return std::string(FORMAT_FILE_NAMES[i]) + ": not loaded";
    const struct {
        int table;
        uint32_t needed;
    } sizes[] = {{FORMAT_ADMD, 256}, {FORMAT_LEN, 256}, {FORMAT_MNE, 768}};
    for (const auto& size : sizes) {
        uint32_t held = g_formatFiles[size.table].GetSize();
        if (held < size.needed)
            return std::string(FORMAT_FILE_NAMES[size.table]) + ": " + std::to_string(held) +
                   " bytes, at least " + std::to_string(size.needed) + " needed";
    }
    // Every opcode must name a mode, and the template table must hold the
    // template of every named mode and of the 16-bit immediate.
    const CFileImage& admd = g_formatFiles[FORMAT_ADMD];
    int highestMode = MODE_IMM16;
    for (int opcode = 0; opcode < 256; ++opcode) {
        int stored = admd.ByteAt(opcode);
        if (stored == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", unsigned(opcode));
            return std::string(FORMAT_FILE_NAMES[FORMAT_ADMD]) + ": opcode " + hex +
                   " names no mode (0)";
        }
        if (stored - 1 > highestMode)
            highestMode = stored - 1;
    }
    const uint64_t needed = uint64_t(highestMode + 1) * TEMPLATE_SIZE;
    const uint32_t held = g_formatFiles[FORMAT_FRMT].GetSize();
    if (uint64_t(held) < needed)
        return std::string(FORMAT_FILE_NAMES[FORMAT_FRMT]) + ": " + std::to_string(held) +
               " bytes, " + std::to_string(needed) + " needed for the templates up to mode " +
               std::to_string(highestMode);
    return std::string();
}

bool FormatTablesUsable() {
    return FormatTablesProblem().empty();
}

bool LoadFormatFiles(const CString& dir, std::string* problem) {
    for (int i = 0; i < 4; ++i)
        g_formatFiles[i].SetPath(dir + "/" + FORMAT_FILE_NAMES[i]);
    for (int i = 0; i < 4; ++i) {
        if (!g_formatFiles[i].Load()) {
            if (problem)
                *problem = std::string(FORMAT_FILE_NAMES[i]) + ": " + g_formatFiles[i].GetError();
            return false;
        }
    }
    // Tables that loaded but cannot serve the lookups count as missing.
    std::string found = FormatTablesProblem();
    if (problem)
        *problem = found;
    return found.empty();
}

int LoadRomAndFormatFiles(const CString& programDir, std::string* problem) {
    // The ROM's own result does not decide anything here: a ROM that did not
    // load stays unloaded, and the Start button then has nothing to run on.
    g_romImage.Load();
    if (!LoadFormatFiles(programDir, problem)) {
        g_romImage.Unload();
        return 0;
    }
    g_romImage.SetBase(HeaderSizeFor(g_romImage.GetSize()));
    return 1;
}

int32_t HeaderSizeFor(uint32_t fileSize) {
    if (fileSize < 0x8000)
        return 0;
    return int32_t(fileSize % 0x8000);
}
