// The four ASM format tables and the ROM image, and the lookups into them.
#pragma once

#include "AddressingModes.h"
#include "CFileImage.h"

#include <cstdint>
#include <string>

extern CFileImage g_romImage;
extern CFileImage g_formatFiles[4];

enum FormatFile { FORMAT_ADMD = 0, FORMAT_FRMT = 1, FORMAT_LEN = 2, FORMAT_MNE = 3 };
extern const char* const
    FORMAT_FILE_NAMES[4]; // "65816.admd", "65816.frmt", "65816.len", "65816.mne"

// Addressing mode of an opcode: its "65816.admd" byte minus 1.
int LookupMode(int opcode);
// Instruction length including the opcode: its "65816.len" byte plus 1.
int LookupLength(int opcode);
// Mnemonic: at most 3 characters of "65816.mne" at opcode * 3.
CString LookupMnemonic(int opcode);
// Puts the template table's cursor on the first byte of the mode's template.
void SeekTemplate(int mode);
// The immediate-width rule: for MODE_IMM_MX, the deciding flag is M when the
// opcode's low four bits are 8 or more, else X; a deciding flag of 0 turns
// the mode into MODE_IMM16 and adds 1 to *length (when length is given).
int ApplyImmediateWidth(int opcode, int mode, int m, int x, int* length = nullptr);

// Checks loaded tables against what the lookups need: sizes, no stored mode
// 0, a template for every named mode and for MODE_IMM16. Tables that fail are
// treated like missing ones.
bool FormatTablesUsable();
// What makes the loaded tables unusable, naming the table ("65816.len: 255
// bytes, at least 256 needed"); empty when they are usable.
std::string FormatTablesProblem();

// Loads the four tables from `dir` into g_formatFiles in order, stopping at
// the first that fails; true when all four loaded and are usable. Otherwise
// `*problem` (when given) names the table and what is wrong with it
// ("65816.len: No such file or directory").
bool LoadFormatFiles(const CString& dir, std::string* problem = nullptr);

// What the Load command does once the ROM's path is set: loads the ROM, then
// the four tables from `programDir` in order (stopping at the first that
// fails), then applies the header skip; a failed table unloads the ROM.
// Gives 1 when all four tables loaded, 0 otherwise (with `*problem` as for
// LoadFormatFiles). Whether the ROM itself loaded is g_romImage.IsLoaded(),
// and why not its GetError().
int LoadRomAndFormatFiles(const CString& programDir, std::string* problem = nullptr);

// Header rule: files of 0x8000 bytes or more skip (size mod 0x8000) bytes.
int32_t HeaderSizeFor(uint32_t fileSize);
