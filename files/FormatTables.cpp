// The ROM image, the four ASM format tables and the lookups into them. Every
// lookup goes through the bounded CFileImage operations, so no table, however
// short or damaged, is read outside its buffer.
#include "FormatTables.h"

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

bool FormatTablesUsable() {
    for (const CFileImage& table : g_formatFiles)
        if (!table.IsLoaded() || !table.HasBuffer())
            return false;
    const CFileImage& admd = g_formatFiles[FORMAT_ADMD];
    if (admd.GetSize() < 256 || g_formatFiles[FORMAT_LEN].GetSize() < 256 ||
        g_formatFiles[FORMAT_MNE].GetSize() < 768)
        return false;
    // Every opcode must name a mode, and the template table must hold the
    // template of every named mode and of the 16-bit immediate.
    int highestMode = MODE_IMM16;
    for (int opcode = 0; opcode < 256; ++opcode) {
        int stored = admd.ByteAt(opcode);
        if (stored == 0)
            return false;
        if (stored - 1 > highestMode)
            highestMode = stored - 1;
    }
    return uint64_t(g_formatFiles[FORMAT_FRMT].GetSize()) >=
           uint64_t(highestMode + 1) * TEMPLATE_SIZE;
}

bool LoadFormatFiles(const CString& dir) {
    for (int i = 0; i < 4; ++i)
        g_formatFiles[i].SetPath(dir + "/" + FORMAT_FILE_NAMES[i]);
    for (CFileImage& table : g_formatFiles)
        if (!table.Load())
            return false;
    // Tables that loaded but cannot serve the lookups count as missing.
    return FormatTablesUsable();
}

int LoadRomAndFormatFiles(const CString& programDir) {
    // The ROM's own result does not decide anything here: a ROM that did not
    // load stays unloaded, and the Start button then has nothing to run on.
    g_romImage.Load();
    if (!LoadFormatFiles(programDir)) {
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
