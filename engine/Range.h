// The range of a disassembly: a start offset and an end offset, a count of
// bytes or a count of instructions, checked once against the one rule that
// every front end shares, with the reason when the range is refused.
#pragma once

#include "Decoder.h"

#include <cstdint>

enum RangeMode { RANGE_END_OFFSET = 0, RANGE_BYTE_COUNT = 1, RANGE_OPCODE_COUNT = 2 };

// The highest end offset a range may name.
constexpr uint32_t RANGE_END_LIMIT = 0x7FFFFFFFu;

enum RangeVerdict : uint8_t {
    RANGE_ACCEPTED = 0,
    RANGE_END_BEFORE_START, // an end offset below the start
    RANGE_END_ABOVE_LIMIT,  // an end offset above RANGE_END_LIMIT
    RANGE_NO_MODE,          // no range mode chosen
    // The range itself is sound, but no byte of the image stands at its
    // start: nothing would be listed. The resolved range is filled in; each
    // front end decides whether it refuses such a range.
    RANGE_START_BEYOND_IMAGE,
};

// What a front end asks for, as its user typed it.
struct RangeRequest {
    const char* startText = "0";
    int rangeMode = RANGE_END_OFFSET;
    const char* endText = "0";          // the end offset, or the count (always decimal)
    unsigned notation = OFFSET_DECIMAL; // OffsetMode of the start and the end offset
    // No end given: the range runs to the image's last byte.
    bool toImageEnd = false;
    // Offsets that read as -base to -1 when taken as signed 32-bit numbers
    // name bytes of the copier header in front of the image's base.
    bool headerOffsets = false;
};

// A checked range.
struct ResolvedRange {
    int64_t start = 0; // first offset; below 0 only for a copier-header byte
    int mode = RANGE_END_OFFSET;
    // RANGE_END_OFFSET: the offset of the range's last byte (an instruction
    // that holds it is the last one); the counts: the count.
    int64_t end = 0;
    double scale = 0.0; // progress percent per unit of the range

    // First offset that is decoded (the copier header is not).
    uint64_t First() const { return start < 0 ? 0 : uint64_t(start); }
};

// The offset that a parsed offset names: with copier-header offsets, the
// values that read as -base to -1 when taken signed; otherwise the value.
int64_t RangeOffset(uint32_t value, const RomBytes& rom, bool headerOffsets);

// The range rule on parsed values: `start` and, for RANGE_END_OFFSET,
// `end` are offsets (RangeOffset), the counts are counts.
RangeVerdict ResolveRangeValues(int64_t start, int rangeMode, int64_t end, const RomBytes& rom,
                                ResolvedRange* out);

// Parses the texts (the start and an end offset in the request's notation,
// a count in decimal) and applies the range rule.
RangeVerdict ResolveRange(const RangeRequest& request, const RomBytes& rom, ResolvedRange* out);
