// One instruction decoded from the ROM image through the format tables, its
// listing line, and the M/X flag tracking of a disassembly run. Everything
// that lists instructions decodes through these, so all of them agree.
#pragma once

#include "FormatTables.h"
#include "Operand.h"

#include <cstdint>
#include <cstring>

// What the tables say of one opcode under one pair of flags, in 8 bytes so
// that all 1024 stay close together in the cache.
struct OpcodeInfo {
    int16_t length;         // in bytes with the opcode (1 to 257), immediate-width rule applied
    int16_t mode;           // addressing mode (-1 to 254), immediate-width rule applied
    uint8_t mnemonicLength; // 0 to 3 (shorter when a zero byte stands in the entry)
    char mnemonic[3];
};

// The lookups and the immediate-width rule for one opcode, straight from
// g_formatFiles.
OpcodeInfo LookupOpcode(int opcode, int m, int x);

// The tables read once into plain arrays: every opcode under the four flag
// pairs, and the template of every mode an opcode can have. The tables must
// not change while a copy is in use (nothing reloads them during a run).
class DecoderTables {
public:
    // Reads g_formatFiles; moves the template table's cursor.
    void Load();
    const OpcodeInfo& Info(int opcode, int m, int x) const {
        return m_info[((m & 1) << 1) | (x & 1)][opcode & 0xFF];
    }
    // The position of an entry that Info gave among all 1024, which is also
    // the index of its opcode and flags in LinePlans.
    int IndexOf(const OpcodeInfo* info) const { return int(info - &m_info[0][0]); }
    // The template of a mode that Info gave.
    const OperandTemplate& Template(int mode) const;

private:
    OpcodeInfo m_info[4][256];
    // Modes -1 (a stored 0) to 254 at index mode + 1.
    OperandTemplate m_templates[256];
};

// Bytes a line shows and the ROM position passes for an instruction of
// `length` bytes: 1 to 4.
inline int ReadLength(int length) {
    return length < 4 ? (length > 0 ? length : 1) : 4;
}

// One instruction as the run reads it.
struct DecodedInstruction {
    uint64_t offset;  // of the opcode, counted from the image's base
    uint8_t bytes[4]; // opcode, then the operand bytes read; 0 where none was read
    int length;       // immediate-width rule applied; counts in full even beyond 4
    int read;         // bytes the line shows and the ROM position passes: min(length, 4)
    int available;    // of those, the ones inside the image: 1 to read
    int mode;         // immediate-width rule applied
    int m, x;         // flags in force when it was decoded
    const OpcodeInfo* info;
    // Where four bytes from the opcode on stand in the image, all of the
    // instruction's among them: there, for writers that read them straight
    // from the image (behind the instruction they are not zero). Otherwise
    // null.
    const uint8_t* image = nullptr;

    uint64_t Next() const { return offset + uint64_t(read); }
    // The little-endian value of the operand bytes (those inside the image).
    uint32_t Operand() const {
        uint32_t value = 0;
        for (int i = available < 4 ? available : 4; i > 1; --i)
            value = value << 8 | bytes[i - 1];
        return value;
    }
    bool IsCut() const { return available < read; }
    // Bit i set: instruction byte i lies beyond the image's end.
    unsigned Missing() const { return ((1u << read) - 1) & ~((1u << available) - 1); }
};

// The bytes of a ROM image as every decode reads them: the whole buffer and
// the base that hides a leading header. Offset 0 is buffer[base]; offsets
// just below 0 (as unsigned 64-bit values) reach into the header. A view
// only: the image must outlive it and not change size while it is used.
struct RomBytes {
    const uint8_t* buffer = nullptr;
    uint64_t size = 0; // bytes in the buffer
    int64_t base = 0;

    static RomBytes Of(const CFileImage& image) {
        if (!image.HasBuffer())
            return {};
        return {image.Data(), image.GetSize(), int64_t(image.GetBase())};
    }
    // Buffer position of `offset`; false when it lies outside the buffer.
    bool Position(uint64_t offset, uint64_t* at) const {
        *at = offset + uint64_t(base);
        return buffer && *at < size;
    }
    // Offset just behind the last byte; 0 when there is none behind the base.
    uint64_t End() const {
        int64_t end = int64_t(size) - base;
        return buffer && end > 0 ? uint64_t(end) : 0;
    }
};

// Fills in `out` for the opcode at buffer position `at` of the ROM image's
// `size` bytes at `data`, reading no byte at or past `size`.
void ReadInstructionBytes(const uint8_t* data, uint64_t at, uint64_t size, uint64_t offset,
                          const OpcodeInfo& info, int m, int x, DecodedInstruction* out);

// The common case of the decode: the instruction at `offset` of `rom`
// under the flags m and x when its length is 1 to 4 and four bytes from
// its opcode on stand in the image. False, with nothing written, otherwise.
[[gnu::always_inline]] inline bool DecodeCommon(const DecoderTables& tables, const RomBytes& rom,
                                                uint64_t offset, int m, int x,
                                                DecodedInstruction* out) {
    const uint64_t at = offset + uint64_t(rom.base);
    if (!rom.buffer || at >= rom.size || rom.size - at < 4)
        return false;
    const uint8_t* data = rom.buffer + at;
    const OpcodeInfo& info = tables.Info(data[0], m, x);
    const int length = info.length;
    if (length < 1 || length > 4) [[unlikely]]
        return false;
    out->info = &info;
    out->offset = offset;
    out->length = length;
    out->mode = info.mode;
    out->m = m;
    out->x = x;
    out->read = length;
    out->available = length;
    // The four bytes in one load, those beyond the length cleared.
    static constexpr uint8_t KEEP[5][4] = {
        {}, {0xFF, 0, 0, 0}, {0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
    uint32_t word, keep;
    std::memcpy(&word, data, 4);
    std::memcpy(&keep, KEEP[length], 4);
    word &= keep;
    std::memcpy(out->bytes, &word, 4);
    out->image = data;
    return true;
}

// The one decode: the instruction at `offset` of `rom` under the flags m
// and x (1 = 8 bits), through the tables, never reading past the last byte.
// It reads nothing else. False, with nothing decoded, when no byte stands
// at `offset`. How the instruction moves the flow and the flags is
// FlowOf(out->bytes[0]) (Flow.h).
inline bool Decode(const DecoderTables& tables, const RomBytes& rom, uint64_t offset, int m, int x,
                   DecodedInstruction* out) {
    if (DecodeCommon(tables, rom, offset, m, x, out)) [[likely]]
        return true;
    uint64_t at;
    if (!rom.Position(offset, &at))
        return false;
    const OpcodeInfo& info = tables.Info(rom.buffer[at], m, x);
    out->info = &info;
    ReadInstructionBytes(rom.buffer, at, rom.size, offset, info, m, x, out);
    return true;
}

// Room WriteListingLine needs at `out`.
constexpr int LISTING_LINE_BUFFER = 96;

// The listing line of a decoded instruction, in notation `notation`:
// offset "hh/hhhh", ": ", the opcode and three byte columns, a tab, the
// mnemonic, a space, the operand, "\tM:" and the M digit, " X:" and the X
// digit. Bytes beyond the image's end show as blanks. Gives the length.
int WriteListingLine(const DecoderTables& tables, const DecodedInstruction& insn, unsigned notation,
                     char* out);

// M and X as a run follows them: REP and SEP set them, PHP and PLP keep
// them on a stack of 256 entries with an 8-bit wrapping index.
class FlagTracker {
public:
    // Sets the flags and fills every stack entry with them, so that a PLP
    // with more pops than pushes in this run gives the flags of its start.
    void Reset(int m, int x);
    int M() const { return m_m; }
    int X() const { return m_x; }
    void SetFlags(int m, int x) {
        m_m = m & 1;
        m_x = x & 1;
    }
    uint8_t StackIndex() const { return m_index; }
    // Applies the effect of `opcode` with its operand byte 1. True when the
    // opcode ends straight-line code: the caller then adds the separator
    // line and sets the default flags anew.
    bool Apply(uint8_t opcode, uint8_t operand) {
        // Ten opcodes of 256 do anything: tell them apart with one test.
        constexpr uint64_t LOW = (1ull << 0x08) | (1ull << 0x28);
        constexpr uint64_t SECOND = (1ull << (0x4C - 64)) | (1ull << (0x5C - 64)) |
                                    (1ull << (0x60 - 64)) | (1ull << (0x6B - 64)) |
                                    (1ull << (0x6C - 64)) | (1ull << (0x7C - 64));
        constexpr uint64_t HIGH = (1ull << (0xC2 - 192)) | (1ull << (0xE2 - 192));
        constexpr uint64_t SETS[4] = {LOW, SECOND, 0, HIGH};
        if (!((SETS[opcode >> 6] >> (opcode & 63)) & 1))
            return false;
        return ApplyTracked(opcode, operand);
    }
    // JMP 4C, JML 5C, RTS 60, RTL 6B, JMP (a) 6C, JMP (a,X) 7C.
    static bool EndsStraightLine(uint8_t opcode) {
        return opcode == 0x4C || opcode == 0x5C || opcode == 0x60 || opcode == 0x6B ||
               opcode == 0x6C || opcode == 0x7C;
    }

private:
    bool ApplyTracked(uint8_t opcode, uint8_t operand);

    int m_m = 0;
    int m_x = 0;
    uint8_t m_index = 0;
    uint8_t m_stack[256] = {};
};
