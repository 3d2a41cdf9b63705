#include "Range.h"

#include "Notation.h"

namespace {

// Percent per unit of the range; 0 for an empty range, whose first
// instruction already ends the walk before any position is given.
double ProgressScale(uint64_t units) {
    return units ? 100.0 / double(uint32_t(units)) : 0.0;
}

} // namespace

int64_t RangeOffset(uint32_t value, const RomBytes& rom, bool headerOffsets) {
    const int64_t asSigned = int64_t(int32_t(value));
    if (headerOffsets && asSigned < 0 && asSigned >= -rom.base)
        return asSigned;
    return int64_t(value);
}

RangeVerdict ResolveRangeValues(int64_t start, int rangeMode, int64_t end, const RomBytes& rom,
                                ResolvedRange* out) {
    out->start = start;
    out->mode = rangeMode;
    out->end = end;
    switch (rangeMode) {
    case RANGE_END_OFFSET:
        if (end < start)
            return RANGE_END_BEFORE_START;
        if (end > int64_t(RANGE_END_LIMIT))
            return RANGE_END_ABOVE_LIMIT;
        out->scale = ProgressScale(uint64_t(end - start));
        break;
    case RANGE_BYTE_COUNT:
    case RANGE_OPCODE_COUNT:
        out->scale = ProgressScale(uint64_t(end));
        break;
    default:
        return RANGE_NO_MODE;
    }
    if (start >= 0 && uint64_t(start) >= rom.End())
        return RANGE_START_BEYOND_IMAGE;
    return RANGE_ACCEPTED;
}

RangeVerdict ResolveRange(const RangeRequest& request, const RomBytes& rom, ResolvedRange* out) {
    const int64_t start =
        RangeOffset(ParseOffset(request.startText, request.notation), rom, request.headerOffsets);
    if (request.toImageEnd) {
        // Up to the image's last byte. With copier-header offsets, as a
        // count of bytes, which also holds when the start lies in the header.
        const int64_t imageEnd = int64_t(rom.End());
        if (request.headerOffsets)
            return ResolveRangeValues(start, RANGE_BYTE_COUNT,
                                      start < imageEnd ? imageEnd - start : 0, rom, out);
        if (start < imageEnd && imageEnd - 1 <= int64_t(RANGE_END_LIMIT))
            return ResolveRangeValues(start, RANGE_END_OFFSET, imageEnd - 1, rom, out);
        const int64_t remaining = start < imageEnd ? imageEnd - start : 0;
        return ResolveRangeValues(start, RANGE_BYTE_COUNT,
                                  remaining < int64_t(UINT32_MAX) ? remaining : int64_t(UINT32_MAX),
                                  rom, out);
    }
    if (request.rangeMode == RANGE_END_OFFSET)
        return ResolveRangeValues(
            start, RANGE_END_OFFSET,
            RangeOffset(ParseOffset(request.endText, request.notation), rom, request.headerOffsets),
            rom, out);
    // Counts are decimal whatever the notation.
    return ResolveRangeValues(start, request.rangeMode,
                              int64_t(ParseOffset(request.endText, OFFSET_DECIMAL)), rom, out);
}
