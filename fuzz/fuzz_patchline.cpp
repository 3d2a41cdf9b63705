// Fuzz target: how the patch flow reads a listing line and finds its offset.
//
// The line is either arbitrary bytes or an instruction line built from an
// offset written in one notation, arbitrary middle bytes and arbitrary flag
// characters, read back under another notation, with or without the offset
// the listing stored for it. The flow may decline any line, but it may
// never take an offset other than the line's stored one, never one that its
// text does not show in some notation, and never read or write a byte
// outside the ROM image, whose size and header are arbitrary too.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "Notation.h"
#include "PatchLine.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

FuzzTempDir* g_dir = nullptr;

bool ShowsInSomeNotation(std::string_view line, uint32_t offset) {
    for (unsigned mode = 0; mode < 4; ++mode)
        if (LineShowsOffset(line, offset, mode))
            return true;
    return false;
}

void CheckLine(const std::string& line, std::optional<uint32_t> stored, unsigned mode,
               CFileImage& image) {
    const bool instruction = IsInstructionLine(line);
    if (instruction) {
        FUZZ_CHECK(line.size() >= 17 && line[2] == '/');
        FUZZ_CHECK(LineAccFlag(line) == line[line.size() - 5] - '0');
        FUZZ_CHECK(LineIndexFlag(line) == line.back() - '0');
    }
    FUZZ_CHECK(LineAccFlag(line) >= 0 && LineAccFlag(line) <= 9);
    FUZZ_CHECK(LineIndexFlag(line) >= 0 && LineIndexFlag(line) <= 9);
    FUZZ_CHECK(LineOffsetDigits(line).GetLength() <= 6);

    LineOffset where = RecoverLineOffset(line, stored, mode);
    if (where.usable) {
        FUZZ_CHECK(instruction && stored && where.offset == *stored);
        FUZZ_CHECK(ShowsInSomeNotation(line, where.offset));
        if (where.check == LineOffsetCheck::Agrees)
            FUZZ_CHECK(LineTextOffset(line, mode) == where.offset);
    } else {
        FUZZ_CHECK(!instruction || !stored || !ShowsInSomeNotation(line, *stored));
    }

    // The image's bytes before the flow, to see that nothing outside the
    // patched bytes changes and nothing is written outside the image.
    std::vector<uint8_t> before;
    if (image.HasBuffer())
        before.assign(image.Data(), image.Data() + image.GetSize());

    PatchRequest request;
    PatchDecline decline = PreparePatch(line, stored, mode, image, &request);
    if (decline != PatchDecline::None) {
        FUZZ_CHECK(decline != PatchDecline::EmptyLine || line.empty());
        return;
    }
    FUZZ_CHECK(where.usable && request.offset == where.offset);
    FUZZ_CHECK(request.accIs8Bit == LineAccFlag(line) &&
               request.indexIs8Bit == LineIndexFlag(line));
    const int inside = PatchBytesInImage(image, request.offset);
    FUZZ_CHECK(inside >= 1 && inside <= PATCH_BYTE_COUNT && request.bytes.count == inside);
    const uint64_t at = request.offset + uint64_t(int64_t(image.GetBase()));
    FUZZ_CHECK(at + uint64_t(inside) <= image.GetSize());
    for (int k = 0; k < inside; ++k)
        FUZZ_CHECK(request.bytes.bytes[k] == before[size_t(at) + size_t(k)]);

    // OK in the dialog: every byte changed, and only the bytes inside written.
    uint8_t patched[PATCH_BYTE_COUNT];
    for (int k = 0; k < PATCH_BYTE_COUNT; ++k)
        patched[k] = uint8_t(request.bytes.bytes[k] ^ 0x5A);
    int written = WritePatchBytes(image, request.offset, patched, PATCH_BYTE_COUNT);
    FUZZ_CHECK(written == inside);
    FUZZ_CHECK(image.IsDirty());
    for (size_t i = 0; i < before.size(); ++i) {
        bool patchedHere = i >= at && i < at + uint64_t(inside);
        FUZZ_CHECK(image.Data()[i] == (patchedHere ? patched[i - at] : before[i]));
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
    uint8_t written = in.Byte() & 3;
    uint8_t current = in.Byte();
    uint32_t offset = in.U32();
    uint32_t other = in.U32();
    uint8_t base = in.Byte();
    std::string rom = in.Text(80);
    char m = char(in.Byte()), x = char(in.Byte());
    std::string middle = in.Text(40);
    std::string raw = in.Rest();

    // A small image whose end the offsets reach: an offset near its size.
    static CFileImage image;
    image.SetPath(g_dir->Put("rom.smc", rom).c_str());
    FUZZ_CHECK(image.Load() == 1);
    image.SetBase(int32_t(base % 96) - ((settings & 0x40) ? 8 : 0));
    if (settings & 0x20)
        offset %= uint32_t(rom.size() + 8);

    std::string line;
    if (settings & 1) {
        // An instruction line as a run writes it, in notation `written`.
        g_offsetMode = written;
        CString digits = FormatOffset(offset, 6);
        line = digits.str().substr(0, 2) + "/" + digits.str().substr(2) + ": " + middle +
               "\tM:" + ((settings & 8) ? m : char('0' + (m & 1))) +
               " X:" + ((settings & 16) ? x : char('0' + (x & 1)));
    } else {
        line = raw;
    }
    std::optional<uint32_t> stored;
    if (settings & 2)
        stored = (settings & 4) ? other : offset;
    unsigned mode = (settings & 0x80) ? current : current & 3u;

    CheckLine(line, stored, mode, image);
    // A line written from its own stored offset in a notation is always
    // recognised, whatever the notation is now.
    if ((settings & 0x1B) == 0x03 && !(settings & 4)) {
        LineOffset where = RecoverLineOffset(line, stored, mode);
        FUZZ_CHECK(where.usable && where.offset == offset);
    }
    g_offsetMode = OFFSET_DECIMAL;
    return 0;
}
