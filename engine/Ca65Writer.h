// Source for the ca65 assembler (cc65) that assembles back into exactly the
// bytes of a range of the ROM image, decoded as a run decodes it, and the
// ld65 configuration that links such a source into a flat binary.
#pragma once

#include "MemoryMap.h"

#include "Range.h"

#include <cstddef>
#include <cstdint>

// Where the source text goes; the writer hands it over in large blocks.
class Ca65Sink {
public:
    virtual ~Ca65Sink() = default;
    // False when the text could not be written; the writer then stops.
    virtual bool Write(const char* text, size_t length) = 0;
};

// The range and the decoding, as a run takes them (RangeMode of Range.h).
//
// Offsets count from the image's base, as everywhere. The copier header in
// front of the base is reached by offsets just below 0, taken as signed
// 32-bit numbers: with a header of 512 bytes, start -512 (the decimal text
// "-512", or "-200" in hexadecimal) is the file's first byte. Such header
// bytes are written as .byte lines, and decoding begins at offset 0.
//
// The source holds exactly the bytes of the range:
// - RANGE_END_OFFSET: from the start to the end offset, both included;
// - RANGE_BYTE_COUNT: `end` bytes from the start;
// - RANGE_OPCODE_COUNT: `end` instructions from the start (at least one,
//   as a run lists at least one), header bytes not counted.
// Every range also ends at the image's end. An instruction cut by the end of
// the range or of the image is written as .byte with the bytes inside.
struct Ca65Range {
    uint32_t start = 0;
    int rangeMode = 0;
    uint32_t end = 0;
    int m = 0; // default flags, 1 for 8 bits, as the run's check boxes
    int x = 0;
    unsigned notation = 0; // OffsetMode of the address in each line's comment
    // When set, each comment's address is this map's canonical bus address
    // ("BB/AAAA", "--/----" where the map shows no such byte) instead.
    const MemoryMap* busMap = nullptr;
};

enum Ca65Result {
    CA65_WRITTEN = 0,
    CA65_REFUSED = 1,      // an end offset below the start or above 0x7FFFFFFF
    CA65_WRITE_FAILED = 2, // the sink refused text
    CA65_NO_IMAGE = 3,     // no ROM image or no usable tables
};

// Writes the source of the range of g_romImage, decoded with g_formatFiles.
// Neither image changes (the ROM's cursor does not move). `stats` (when
// given) receives the number of instruction lines and of range bytes.
struct Ca65Stats {
    uint64_t instructions = 0;
    uint64_t bytes = 0;
};
Ca65Result WriteCa65Source(const Ca65Range& range, Ca65Sink& sink, Ca65Stats* stats = nullptr);
// The same for a range resolved already (ResolveRange with copier-header
// offsets, a verdict of RANGE_ACCEPTED or RANGE_START_BEYOND_IMAGE); of
// `decoding` only the flags and the notation are used.
Ca65Result WriteCa65Source(const ResolvedRange& range, const Ca65Range& decoding, Ca65Sink& sink,
                           Ca65Stats* stats = nullptr);

class DecoderTables;
struct DecodedInstruction;

// How ca65 says one instruction: the mnemonic and the operand, with the
// operand's size forced where ca65 could choose another encoding (z:, a:,
// f:). Every writer of ca65 source writes its instruction lines through this.
class Ca65Forms {
public:
    explicit Ca65Forms(const DecoderTables& tables) : m_tables(tables) {}
    // True when ca65 can say the instruction as an instruction line; the
    // others are written as .byte.
    bool Writable(const DecodedInstruction& insn);
    // Writes the indent, the mnemonic and the operand at `line` and gives
    // the end. With `target`, that text stands for the address the operand
    // names: a branch's target, or the address part of a plain address
    // operand (after its size prefix, before any index) or of one in
    // parentheses or brackets. Only for Writable instructions.
    char* Write(char* line, const DecodedInstruction& insn, const char* target = nullptr);
    // The same without a target, padded to the comment column (at least one
    // space behind the operand); `line` has room for LINE_ROOM characters.
    // Instructions decoded through the tables of this object are written
    // from a plan made once per opcode and flag pair: the plan's image and
    // the operand's digits.
    static constexpr int LINE_ROOM = 64;
    char* WritePadded(char* line, const DecodedInstruction& insn);
    // The same for an instruction decoded through the tables of this object
    // and not cut, when its plan is made and writes it: else null, and
    // nothing written (Writable and WritePadded say it then). For the
    // writer's own loop, in its file.
    char* WritePlanned(char* line, const DecodedInstruction& insn);
    // The same for writers in other files that have not decoded the
    // instruction: opcode bytes[0] under the flags, its bytes (four of them
    // readable) at `bytes`, decoded through the tables of this object.
    char* WritePlannedBytes(char* line, const uint8_t* bytes, int m, int x);

private:
    bool WritableSlowly(const DecodedInstruction& insn);
    struct Plan {
        enum State : uint8_t { UNMADE, PLANNED, LONG_WAY };
        State state = UNMADE;
        bool writable = false;
        uint8_t length = 0; // of the padded line
        uint8_t holeAt[4] = {};
        uint8_t holeByte[4] = {};
    };
    // The plan of an instruction decoded through m_tables (made on first
    // use); null for one decoded through other tables.
    const Plan* PlanOf(const DecodedInstruction& insn);
    // The line of a made plan with the instruction's bytes filled in.
    char* FillPlan(char* line, const Plan& plan, const uint8_t* bytes);
    void MakePlan(int index, const DecodedInstruction& like);
    // What the writer takes from one mode's template: the text before its
    // first filler byte, and whether ca65 can read it as it stands.
    struct ModeText {
        bool known = false;
        bool usable = false;
        bool plainAddress = false; // starts with '$': a size prefix applies
        bool stackOffset = false;  // ends with ",S"
        int length = 0;            // characters before the first 0xA0
    };
    const ModeText& TextOf(int mode);

    const DecoderTables& m_tables;
    ModeText m_modes[256];
    Plan m_plans[1024];
    char m_images[1024][LINE_ROOM];
};

// An ld65 configuration for such a source: one memory area of 16 MiB at
// address 0 written to the output file without filling, and the CODE
// segment in it, so the binary holds the bytes of the source and no more.
const char* Ld65Config();
