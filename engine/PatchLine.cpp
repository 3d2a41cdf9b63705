/*
 * Links a listing line to the image bytes it stands for. PreparePatch checks the line's shape,
 * confirms the stored offset against the printed digits, and only then reads the flags and up to
 * four bytes, stopping at the first step that fails. Reading and writing take their limit from the
 * same PatchBytesInImage, so neither goes past the end of the buffer. Both move the image's cursor
 * and leave it behind the last byte handled.
 */
#include "PatchLine.h"

#include "Notation.h"

#include <limits>

namespace {

constexpr size_t OFFSET_TEXT_LENGTH = 7; // "bb/aaaa"
constexpr size_t FLAGS_TAIL_LENGTH = 8;  // "\tM:d X:d"

bool IsFlagDigit(char c) {
    return c == '0' || c == '1';
}

int DigitValue(char c) {
    const char text[2] = {c, 0};
    return int(ParseNumber(text, 10));
}

} // namespace

bool IsInstructionLine(std::string_view line) {
    const size_t n = line.size();
    // The minimum of 17 characters keeps the fixed positions below in range and stops the offset
    // prefix from overlapping the flags tail.
    if (n < OFFSET_TEXT_LENGTH + 2 + FLAGS_TAIL_LENGTH)
        return false;
    if (line[2] != '/' || line[7] != ':' || line[8] != ' ')
        return false;
    std::string_view tail = line.substr(n - FLAGS_TAIL_LENGTH);
    return tail[0] == '\t' && tail[1] == 'M' && tail[2] == ':' && IsFlagDigit(tail[3]) &&
           tail[4] == ' ' && tail[5] == 'X' && tail[6] == ':' && IsFlagDigit(tail[7]);
}

// Counted from the end because the text before the flags varies in length: "d X:d" is five
// characters, so the M digit is fifth from last.
int LineAccFlag(std::string_view line) {
    return line.size() >= 5 ? DigitValue(line[line.size() - 5]) : 0;
}

int LineIndexFlag(std::string_view line) {
    return line.empty() ? 0 : DigitValue(line.back());
}

CString LineOffsetDigits(std::string_view line) {
    CString text(line.substr(0, OFFSET_TEXT_LENGTH));
    text.Delete(2);
    return text;
}

uint32_t LineTextOffset(std::string_view line, unsigned mode) {
    return ParseOffset(LineOffsetDigits(line).c_str(), mode);
}

bool LineShowsOffset(std::string_view line, uint32_t offset, unsigned mode) {
    uint32_t number = 0;
    int radix = 10;
    // An unknown notation matches nothing, which lets RecoverLineOffset go on to try the four
    // known ones.
    if (!OffsetToNumber(offset, mode, &number, &radix))
        return false;
    return LineOffsetDigits(line) == FormatNumber(number, radix, 6);
}

LineOffset RecoverLineOffset(std::string_view line, std::optional<uint32_t> stored,
                             unsigned currentMode) {
    LineOffset result;
    if (!IsInstructionLine(line))
        return result; // NotInstruction
    if (!stored) {
        result.check = LineOffsetCheck::NoStoredOffset;
        return result;
    }
    // Set before the text is checked, so a Mismatch result carries the offset too; callers must
    // test `usable`, not the offset.
    result.offset = *stored;
    if (LineShowsOffset(line, *stored, currentMode)) {
        result.usable = true;
        // Both outcomes are usable. In decimal, stored offset 1234567 prints as 23/4567, which
        // matches its low six digits but reads back as 234567, so it counts as DigitsDropped.
        result.check = LineTextOffset(line, currentMode) == *stored
                           ? LineOffsetCheck::Agrees
                           : LineOffsetCheck::DigitsDropped;
        return result;
    }
    // Reached only when the current notation does not fit, so a text that fits several notations,
    // such as 00/0005, is credited to the current one first.
    for (unsigned mode = OFFSET_DECIMAL; mode <= OFFSET_LOROM; ++mode) {
        if (mode != currentMode && LineShowsOffset(line, *stored, mode)) {
            result.usable = true;
            result.check = LineOffsetCheck::OtherNotation;
            return result;
        }
    }
    result.check = LineOffsetCheck::Mismatch;
    return result;
}

// The base is signed, so each sign has its own guard against 64-bit wraparound, which could turn a
// far offset into a valid position. With base 0x200, size 0x8200 and offset 0x7FFE, the position
// is 0x81FE and two bytes remain.
int PatchBytesInImage(const CFileImage& image, uint64_t offset) {
    if (!image.HasBuffer())
        return 0;
    const int64_t base = image.GetBase();
    uint64_t position;
    if (base >= 0) {
        if (offset > std::numeric_limits<uint64_t>::max() - uint64_t(base))
            return 0;
        position = offset + uint64_t(base);
    } else {
        if (offset < uint64_t(-base))
            return 0;
        position = offset - uint64_t(-base);
    }
    const uint64_t size = image.GetSize();
    // Must precede the subtraction, which would wrap to a huge count for a position past the end.
    if (position >= size)
        return 0;
    const uint64_t left = size - position;
    return left < PATCH_BYTE_COUNT ? int(left) : PATCH_BYTE_COUNT;
}

bool ReadPatchBytes(CFileImage& image, uint64_t offset, PatchBytes* out) {
    *out = PatchBytes();
    if (!image.IsLoaded())
        return false;
    const int count = PatchBytesInImage(image, offset);
    if (count == 0)
        return false;
    image.Seek(offset);
    for (int k = 0; k < count; ++k)
        out->bytes[k] = image.ReadByte();
    out->count = count;
    return true;
}

int WritePatchBytes(CFileImage& image, uint64_t offset, const uint8_t* bytes, int count) {
    if (!image.IsLoaded())
        return 0;
    const int inside = PatchBytesInImage(image, offset);
    // Only the upper side is cut here; a zero or negative `count` passes through and returns below
    // before the cursor moves.
    if (count > inside)
        count = inside;
    if (count <= 0)
        return 0;
    image.Seek(offset);
    for (int k = 0; k < count; ++k)
        image.WriteByte(bytes[k]);
    return count;
}

PatchDecline PreparePatch(std::string_view line, std::optional<uint32_t> stored,
                          unsigned currentMode, CFileImage& image, PatchRequest* out) {
    *out = PatchRequest();
    if (line.empty())
        return PatchDecline::EmptyLine;
    const LineOffset where = RecoverLineOffset(line, stored, currentMode);
    out->check = where.check;
    if (where.check == LineOffsetCheck::NotInstruction)
        return PatchDecline::NotInstruction;
    if (!where.usable)
        return PatchDecline::NoOffset;
    // Testing the buffer here as well leaves an offset outside the image as the one reason for
    // ReadPatchBytes to fail below.
    if (!image.IsLoaded() || !image.HasBuffer())
        return PatchDecline::NoImage;
    out->offset = where.offset;
    out->accIs8Bit = LineAccFlag(line);
    out->indexIs8Bit = LineIndexFlag(line);
    if (!ReadPatchBytes(image, out->offset, &out->bytes))
        return PatchDecline::OutsideImage;
    return PatchDecline::None;
}
