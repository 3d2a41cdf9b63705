// Fuzz target: what zova-dis reads out of arbitrary ROM files besides the
// listing: the ROM's internal header (--info, --notation auto) and the
// source for the ca65 assembler (--format ca65), over arbitrary bytes and
// sizes, copier headers and ranges, with the shipped tables or ones with
// bytes changed.
//
// Nothing may read outside the file's bytes, the header's fields must stay
// within their ranges, the info text keeps its fixed lines (and one per
// note), every memory map reads back the byte its canonical address names,
// and the source writer leaves both images as they were and never covers
// more bytes than the image holds.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "Ca65Writer.h"
#include "FormatTables.h"
#include "MemoryMap.h"
#include "Notation.h"
#include "ProgramDir.h"
#include "RomHeader.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class CountingSink : public Ca65Sink {
public:
    bool refuseAfter = false;
    size_t limit = 0;
    std::string text;
    bool Write(const char* data, size_t length) override {
        if (refuseAfter && text.size() + length > limit)
            return false;
        text.append(data, length);
        return true;
    }
};

void CheckHeader(const std::string& file, uint32_t copierHeader) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const uint32_t size = uint32_t(file.size());
    // An exact-size copy, so that a read past the file's end is caught.
    std::vector<uint8_t> exact(bytes, bytes + size);
    RomHeaderInfo info;
    bool found = ReadRomHeader(exact.data(), size, copierHeader, &info);
    FUZZ_CHECK(info.fileSize == size);
    if (found) {
        FUZZ_CHECK(info.copierHeader == copierHeader);
        FUZZ_CHECK(size >= copierHeader && size - copierHeader >= 0x8000u);
        FUZZ_CHECK(info.titleLength >= 0 && info.titleLength <= int(ROM_TITLE_LENGTH));
        FUZZ_CHECK(info.map <= ROM_MAP_SA1);
        FUZZ_CHECK(info.headerAt == MemoryMapOf(info.map).HeaderAt());
        std::string text = FormatRomInfo(info);
        size_t lines = 0;
        for (char c : text)
            lines += c == '\n';
        // The fixed lines, then one per note.
        FUZZ_CHECK(lines == 28 + RomHeaderNotes(info).size() && text.back() == '\n');
    }
    for (uint32_t at : {LOROM_HEADER_AT, HIROM_HEADER_AT, EXLOROM_HEADER_AT, EXHIROM_HEADER_AT,
                        size, size - 1, uint32_t(0xFFFFFFC0)})
        (void)ScoreRomHeader(exact.data(), size, at);
    (void)ComputeRomChecksum(exact.data(), size);
}

// Every map agrees with itself: a bus address that reads a ROM byte has a
// canonical address, which reads that byte back; a canonical address is
// ROM of the image that holds the byte.
void CheckMaps(const std::string& file) {
    for (size_t at = 0; at + 3 <= file.size() && at < 48; at += 3) {
        const uint32_t bus = uint32_t(uint8_t(file[at])) << 16 |
                             uint32_t(uint8_t(file[at + 1])) << 8 | uint8_t(file[at + 2]);
        for (int kind = ROM_MAP_LOROM; kind <= ROM_MAP_SA1; ++kind) {
            const MemoryMap& map = MemoryMapOf(RomMap(kind));
            uint32_t offset = 0, back = 0;
            if (map.BusToOffset(bus, 0x800000, &offset)) {
                const uint32_t canonical = map.OffsetToBus(offset);
                FUZZ_CHECK(canonical != 0xFFFFFFFFu && offset < map.MaxImageSize());
                FUZZ_CHECK(map.BusToOffset(canonical, offset + 1, &back) && back == offset);
            }
            const uint32_t named = map.OffsetToBus(bus);
            if (named != 0xFFFFFFFFu)
                FUZZ_CHECK(map.BusToOffset(named, bus + 1, &back) && back == bus);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t settings = in.Byte();
    const uint16_t pad = in.U16();
    Ca65Range range;
    range.start = in.U32();
    range.end = in.U32();
    range.rangeMode = in.Byte() % 4; // 3 names no range mode
    range.m = in.Byte() & 1;
    range.x = in.Byte() & 1;
    range.notation = in.Byte() % 6;
    const uint16_t sinkLimit = in.U16();

    const std::string* shipped = Files().shipped;
    std::string tables[4] = {shipped[0], shipped[1], shipped[2], shipped[3]};
    int changes = (settings & 1) ? in.Byte() % 6 : 0;
    ChangeTableBytes(in, tables, changes);
    std::string rom = in.Bytes(4096);
    // Large enough for both header places now and then: the fuzz bytes
    // placed at the LoROM or the HiROM header, the rest filler.
    if (settings & 2) {
        const uint32_t copierLength = pad % 600;
        const uint32_t at = (settings & 4) ? HIROM_HEADER_AT : LOROM_HEADER_AT;
        std::string image(copierLength + ((settings & 4) ? 0x10000u : 0x8000u), '\xEA');
        const size_t room = image.size() - copierLength - at;
        std::memcpy(image.data() + copierLength + at, rom.data(), std::min(rom.size(), room));
        rom = image;
    }
    if (rom.size() > 8192) {
        // Keep one input fast: a short range somewhere in the big image.
        range.start %= uint32_t(rom.size());
        range.end = (range.rangeMode == 0 ? range.start : 0) + range.end % 2048;
    }
    const uint32_t copier =
        (settings & 8) ? uint32_t(pad) : uint32_t(HeaderSizeFor(uint32_t(rom.size())));
    CheckHeader(rom, copier);
    CheckMaps(rom);
    // Now and then the comments' addresses of one of the maps.
    range.busMap = (settings & 32) ? &MemoryMapOf(RomMap((pad >> 12) % 5)) : nullptr;

    Files().dir.LoadAsCommand(tables, rom);

    const std::vector<uint8_t> before =
        g_romImage.HasBuffer()
            ? std::vector<uint8_t>(g_romImage.Data(), g_romImage.Data() + g_romImage.GetSize())
            : std::vector<uint8_t>();
    g_romImage.Seek(7);
    CountingSink sink;
    sink.refuseAfter = settings & 16;
    sink.limit = sinkLimit;
    Ca65Stats stats;
    Ca65Result result = WriteCa65Source(range, sink, &stats);
    FUZZ_CHECK(result == CA65_WRITTEN || result == CA65_REFUSED || result == CA65_WRITE_FAILED ||
               result == CA65_NO_IMAGE);
    FUZZ_CHECK(g_romImage.Tell() == 7);
    if (g_romImage.HasBuffer()) {
        FUZZ_CHECK(before.empty() ||
                   std::memcmp(g_romImage.Data(), before.data(), before.size()) == 0);
        FUZZ_CHECK(stats.bytes <= g_romImage.GetSize());
    }
    if (result == CA65_WRITE_FAILED)
        FUZZ_CHECK(sink.refuseAfter);
    if (result == CA65_NO_IMAGE)
        FUZZ_CHECK(!g_romImage.IsLoaded() || !FormatTablesUsable());
    g_offsetMode = OFFSET_DECIMAL;
    return 0;
}
