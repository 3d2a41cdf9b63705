// What the patch flow takes from a listing line and from the ROM image: the
// line's M and X digits and offset text, the line's true file offset, and
// the (up to) four bytes at that offset, read and written without ever
// leaving the image.
#pragma once

#include "CFileImage.h"
#include "CString.h"

#include <cstdint>
#include <optional>
#include <string_view>

constexpr int PATCH_BYTE_COUNT = 4;

// True when `line` has the shape of an instruction line of the listing: two
// characters, "/", four characters, ": " at the start and "\tM:d X:d" at the
// end, each flag digit 0 or 1. The separator line "" is not one.
bool IsInstructionLine(std::string_view line);

// The M digit (the line's fifth-last character) and the X digit (its last
// character), each read as a one-character decimal number. 0 for a line too
// short to hold them.
int LineAccFlag(std::string_view line);
int LineIndexFlag(std::string_view line);

// The line's first seven characters with the "/" at position 2 taken out:
// the six characters of the offset text.
CString LineOffsetDigits(std::string_view line);

// The offset that the line's offset text gives when read in notation `mode`.
uint32_t LineTextOffset(std::string_view line, unsigned mode);

// True when the six offset characters are exactly what FormatOffset with six
// digits writes for `offset` in notation `mode` (0 to 3).
bool LineShowsOffset(std::string_view line, uint32_t offset, unsigned mode);

// How the line's text stands to the offset the listing stored with the line.
enum class LineOffsetCheck {
    Agrees,         // the text, read in the current notation, gives the stored offset
    OtherNotation,  // the text is the stored offset written in another notation
    DigitsDropped,  // the text is the stored offset in the current notation, but six
                    // digits do not hold it, so the text reads back as another offset
    Mismatch,       // the text is not the stored offset in any notation: decline
    NoStoredOffset, // the listing kept no offset for the line: decline
    NotInstruction, // empty (separator) line or not an instruction line: decline
};

struct LineOffset {
    bool usable = false; // true when `offset` is the line's own offset
    uint32_t offset = 0;
    LineOffsetCheck check = LineOffsetCheck::NotInstruction;
};

// The line's own file offset. The listing keeps, with every line, the
// offset of its instruction; that stored offset is the one used. The text is
// only a cross-check: it must be the stored offset written in one of the
// four notations (the notation may have changed since the run wrote the
// line, and six digits do not hold every offset in every notation). A line
// without a stored offset, or whose text fits its stored offset in no
// notation, is declined rather than guessed from the text.
LineOffset RecoverLineOffset(std::string_view line, std::optional<uint32_t> stored,
                             unsigned currentMode);

// The bytes at a patch offset: byte 0 is the opcode, 1 to 3 the bytes behind
// it. Only the first `count` lie inside the image; the others are 0 and are
// never written.
struct PatchBytes {
    uint8_t bytes[PATCH_BYTE_COUNT] = {};
    int count = 0;
};

// How many of the four bytes from `offset` (counted from the image's base)
// lie inside the image's buffer: 0 to 4; 0 for an image without a buffer.
int PatchBytesInImage(const CFileImage& image, uint64_t offset);

// Reads the bytes at `offset` that lie inside the image (Seek, then ReadByte
// for each). Gives false, reading nothing, when the image is not loaded,
// holds no buffer, or `offset` lies at or behind its end.
bool ReadPatchBytes(CFileImage& image, uint64_t offset, PatchBytes* out);

// Writes bytes[0] to bytes[count - 1] at `offset` (Seek, then WriteByte for
// each), `count` cut to the bytes that lie inside the image. Gives the
// number written; 0 (nothing written, the dirty flag untouched) when the
// image is not loaded or holds no buffer.
int WritePatchBytes(CFileImage& image, uint64_t offset, const uint8_t* bytes, int count);

// Everything the patch dialog needs for one line, or the reason why the
// line is not patched.
enum class PatchDecline {
    None,
    EmptyLine, // no line selected or the separator line
    NotInstruction,
    NoOffset,     // no stored offset, or the text does not fit it
    NoImage,      // the ROM image is not loaded or holds no buffer
    OutsideImage, // the offset lies behind the end of the image
};

struct PatchRequest {
    uint64_t offset = 0;
    int accIs8Bit = 0;
    int indexIs8Bit = 0;
    PatchBytes bytes;
    LineOffsetCheck check = LineOffsetCheck::NotInstruction;
};

PatchDecline PreparePatch(std::string_view line, std::optional<uint32_t> stored,
                          unsigned currentMode, CFileImage& image, PatchRequest* out);
