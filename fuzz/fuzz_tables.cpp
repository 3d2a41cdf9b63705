// Fuzz target: the four ASM format tables with arbitrary contents and sizes.
//
// Input: a byte of settings, four 16-bit table sizes, the four tables' bytes
// in order (each cut short where the input ends), then the bytes of a small
// ROM. The files are written and loaded the way the Load command loads them;
// then, whether or not the tables were accepted, every lookup and template
// expansion runs for every opcode (and opcodes beyond 0..255) under every
// flag pair, and for every mode 0..255 and beyond. Nothing may read outside
// a buffer (the sanitizers watch), every result must stay within its
// documented range, and the run's precomputed decoder must agree with the
// lookups and the formatter byte for byte; so must the patch dialog's
// previews of all 256 opcodes.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "Decoder.h"
#include "FormatTables.h"
#include "Notation.h"
#include "OpcodePreview.h"
#include "Operand.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

FuzzTempDir* g_dir = nullptr;

struct Tables {
    std::string bytes[4];
};

// What the lookups themselves need of the tables before any opcode's
// lookup or template stays inside them.
bool TablesServeLookups(const Tables& t) {
    const std::string& admd = t.bytes[FORMAT_ADMD];
    if (admd.size() < 256 || t.bytes[FORMAT_LEN].size() < 256 || t.bytes[FORMAT_MNE].size() < 768)
        return false;
    size_t highest = MODE_IMM16;
    for (int op = 0; op < 256; ++op) {
        uint8_t stored = uint8_t(admd[size_t(op)]);
        if (stored == 0)
            return false;
        if (size_t(stored - 1) > highest)
            highest = size_t(stored - 1);
    }
    return t.bytes[FORMAT_FRMT].size() >= (highest + 1) * TEMPLATE_SIZE;
}

uint8_t TableByte(const std::string& table, int64_t index) {
    return index >= 0 && uint64_t(index) < table.size() ? uint8_t(table[size_t(index)]) : 0;
}

// Expands the operand of `mode` from its template and checks that the
// formatter read one to 16 template bytes and wrote no more than an operand
// holds; gives the text, and in `read` (when given) the bytes read.
CString CheckMode(int mode, const uint8_t* bytes, uint64_t* read = nullptr) {
    CFileImage& frmt = g_formatFiles[FORMAT_FRMT];
    SeekTemplate(mode);
    uint64_t before = frmt.Tell();
    CString text = FormatOperand(bytes, mode);
    uint64_t used = frmt.Tell() - before;
    FUZZ_CHECK(used >= 1 && used <= uint64_t(TEMPLATE_SIZE));
    FUZZ_CHECK(text.GetLength() <= OPERAND_TEXT_MAX);
    if (read)
        *read = used;
    return text;
}

void CheckOpcode(const Tables& t, const DecoderTables* decoder, bool usable, int op,
                 const uint8_t* romBytes) {
    int mode = LookupMode(op);
    int length = LookupLength(op);
    CString mnemonic = LookupMnemonic(op);
    FUZZ_CHECK(mode >= -1 && mode <= 254);
    FUZZ_CHECK(length >= 1 && length <= 256);
    FUZZ_CHECK(mnemonic.GetLength() <= 3);
    FUZZ_CHECK(mode == int(TableByte(t.bytes[FORMAT_ADMD], op)) - 1);
    FUZZ_CHECK(length == int(TableByte(t.bytes[FORMAT_LEN], op)) + 1);
    const std::string& mne = t.bytes[FORMAT_MNE];
    std::string expectedMnemonic;
    for (int64_t i = int64_t(op) * 3; op >= 0 && i < int64_t(op) * 3 + 3; ++i) {
        uint8_t c = TableByte(mne, i);
        if (c == 0)
            break;
        expectedMnemonic += char(c);
    }
    FUZZ_CHECK(mnemonic.str() == expectedMnemonic);

    uint8_t bytes[4] = {uint8_t(op), romBytes[0], romBytes[1], romBytes[2]};
    CFileImage& frmt = g_formatFiles[FORMAT_FRMT];
    for (int flags = 0; flags < 4; ++flags) {
        int m = flags >> 1, x = flags & 1;
        int widened = length;
        int applied = ApplyImmediateWidth(op, mode, m, x, &widened);
        bool deciding = ((op & 0x0F) >= 8 ? m : x) != 0;
        if (mode == MODE_IMM_MX && !deciding) {
            FUZZ_CHECK(applied == MODE_IMM16 && widened == length + 1);
        } else {
            FUZZ_CHECK(applied == mode && widened == length);
        }
        OpcodeInfo info = LookupOpcode(op, m, x);
        FUZZ_CHECK(info.mode == applied && info.length == widened);
        FUZZ_CHECK(info.mnemonicLength == mnemonic.GetLength() &&
                   std::memcmp(info.mnemonic, mnemonic.c_str(), size_t(info.mnemonicLength)) == 0);

        if (decoder && op >= 0 && op < 256) {
            const OpcodeInfo& fast = decoder->Info(op, m, x);
            FUZZ_CHECK(fast.mode == info.mode && fast.length == info.length &&
                       fast.mnemonicLength == info.mnemonicLength &&
                       std::memcmp(fast.mnemonic, info.mnemonic, 3) == 0);
        }
        // The operand depends on the flags only through the mode: expand it
        // once, and for an immediate of either width.
        if (flags != 0 && mode != MODE_IMM_MX)
            continue;
        uint64_t read = 0;
        CString text = CheckMode(applied, bytes, &read);
        // Accepted tables hold every template an opcode can reach, so the
        // formatter never reads past the template table's end.
        if (usable)
            FUZZ_CHECK(uint64_t(applied) * TEMPLATE_SIZE + read <= frmt.GetSize());
        if (decoder && op >= 0 && op < 256) {
            char out[OPERAND_BUFFER];
            int n = ExpandOperand(decoder->Template(applied), applied, bytes, 0, g_romImage.Tell(),
                                  g_offsetMode.load(), out);
            FUZZ_CHECK(n == text.GetLength() && std::memcmp(out, text.c_str(), size_t(n)) == 0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static FuzzTempDir dir;
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_dir)
        LLVMFuzzerInitialize(nullptr, nullptr);
    FuzzInput in(data, size);
    uint8_t settings = in.Byte();
    uint8_t notation = in.Byte();
    uint32_t romPosition = in.U32();
    int extraOpcode = int(in.U32());
    int extraMode = int(in.U32());
    size_t sizes[4];
    for (size_t& s : sizes)
        s = in.U16() % 4200;
    Tables t;
    for (int i = 0; i < 4; ++i)
        t.bytes[i] = in.Bytes(sizes[i]);
    std::string rom = in.Bytes(4096);

    // As the Load command does it: refused tables unload the ROM.
    int accepted = g_dir->LoadAsCommand(t.bytes, rom);
    for (const CFileImage& table : g_formatFiles)
        FUZZ_CHECK(table.IsLoaded()); // every file is there and readable
    FUZZ_CHECK(accepted == (FormatTablesUsable() ? 1 : 0));
    FUZZ_CHECK(g_romImage.IsLoaded() == accepted);
    bool usable = accepted == 1;
    if (usable) {
        FUZZ_CHECK(TablesServeLookups(t));
        FUZZ_CHECK(g_romImage.GetBase() == HeaderSizeFor(g_romImage.GetSize()));
    }

    // The lookups and the formatter must stay in bounds on any tables, also
    // the refused ones: load the ROM again and use everything directly.
    FUZZ_CHECK(g_romImage.Load() == 1);
    g_romImage.SetBase((settings & 1) ? int32_t(romPosition % 64) : 0);
    g_romImage.Seek((settings & 2) ? romPosition : romPosition % 4096);
    uint8_t romBytes[3] = {g_romImage.ByteAt(0), g_romImage.ByteAt(1), g_romImage.ByteAt(2)};
    g_offsetMode = (settings & 4) ? notation : uint8_t(notation & 3);

    DecoderTables* decoder = nullptr;
    static DecoderTables decoderTables; // large: not on the stack
    if (settings & 8) {
        decoderTables.Load();
        decoder = &decoderTables;
    }
    for (int op = 0; op < 256; ++op)
        CheckOpcode(t, decoder, usable, op, romBytes);
    for (int op : {-1, -3, 256, 257, 767, 768, 1 << 20, INT_MAX, INT_MIN, extraOpcode})
        CheckOpcode(t, nullptr, false, op, romBytes);

    uint8_t bytes[4] = {uint8_t(extraOpcode), romBytes[0], romBytes[1], romBytes[2]};
    for (int mode = -2; mode <= 300; ++mode)
        CheckMode(mode, bytes);
    for (int mode : {-1000, 1 << 28, INT_MAX, INT_MIN, extraMode})
        CheckMode(mode, bytes);

    // The patch dialog's opcode list over these tables: every item is the
    // mnemonic and the operand that the formatter gives with the ROM
    // position behind the instruction the opcode would form; the ROM image
    // itself is not touched.
    PreviewInput preview;
    std::memcpy(preview.bytes, bytes, 4);
    preview.offset = (settings & 2) ? uint64_t(romPosition) << 8 : romPosition;
    preview.accIs8Bit = (settings >> 4) & 1;
    preview.indexIs8Bit = (settings >> 5) & 1;
    preview.bytesInImage = 4 - ((settings >> 6) & 3);
    preview.notation = g_offsetMode.load();
    static CString items[OPCODE_COUNT];
    const uint64_t romCursor = g_romImage.Tell();
    FillOpcodePreviews(preview, items);
    FUZZ_CHECK(g_romImage.Tell() == romCursor);
    for (int op = 0; op < OPCODE_COUNT; ++op) {
        CString mnemonic = LookupMnemonic(op);
        FUZZ_CHECK(items[op].GetLength() <= mnemonic.GetLength() + 1 + OPERAND_TEXT_MAX);
        FUZZ_CHECK(items[op].view().substr(0, size_t(mnemonic.GetLength()) + 1) ==
                   (mnemonic + " ").view());
        if (preview.bytesInImage == 4) {
            int mode =
                ApplyImmediateWidth(op, LookupMode(op), preview.accIs8Bit, preview.indexIs8Bit);
            g_romImage.Seek(preview.offset + uint64_t(LookupLength(op)));
            SeekTemplate(mode);
            FUZZ_CHECK(items[op] == mnemonic + " " + FormatOperand(bytes, mode));
        }
    }

    g_offsetMode = OFFSET_DECIMAL;
    return 0;
}
