// Fuzz target: the trace over arbitrary bytes and sizes, under both maps,
// with or without the vectors of the internal header, with arbitrary
// entries (ROM, RAM, registers, any bank) and widths, default widths, a
// code/data log of arbitrary flags (of the image's size, or of another size,
// which is not used), jump tables followed or not, a copier header in front,
// and the shipped tables or ones with bytes changed.
//
// Besides the sanitizers' watch: one kind per image byte, no instruction
// overlapping another, operand bytes right behind their opcode, every
// instruction decoding to its recorded length under its recorded widths,
// counts that add up, aliases only for instruction starts, problems only at
// image offsets, and (for images up to 16 KiB) the same result for the same
// input.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "Decoder.h"
#include "FormatTables.h"
#include "Trace.h"
#include "TraceInvariants.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t settings = in.Byte();
    const uint8_t widths = in.Byte();
    const uint16_t copier = in.U16() % 600;
    TraceOptions options;
    options.map = (settings & 1) ? ROM_MAP_HIROM : ROM_MAP_LOROM;
    options.useVectors = settings & 2;
    options.followJumpTables = settings & 4;
    options.defaultM = widths & 1;
    options.defaultX = (widths >> 1) & 1;
    const int entries = in.Byte() % 9;
    for (int i = 0; i < entries; ++i) {
        TraceEntry entry;
        entry.bus = in.U32();
        const int w = in.Byte();
        entry.widths = {int8_t(w % 3 - 1), int8_t(w / 3 % 3 - 1)}; // unknown, 16 or 8 bits
        options.entries.push_back(entry);
    }

    const std::string* shipped = Files().shipped;
    std::string tables[4] = {shipped[0], shipped[1], shipped[2], shipped[3]};
    const int changes = (settings & 8) ? in.Byte() % 6 : 0;
    ChangeTableBytes(in, tables, changes);

    // The image: the input's bytes, or (now and then) a bank or two of
    // filler with them at the place of the map's header and at its start.
    std::string rom = in.Bytes(in.U16() % 4097);
    if (settings & 16) {
        const uint32_t header = options.map == ROM_MAP_HIROM ? HIROM_HEADER_AT : LOROM_HEADER_AT;
        std::string image(size_t(header) + ROM_HEADER_SIZE + ((settings & 32) ? 0x8000u : 0u),
                          char(widths));
        std::memcpy(image.data(), rom.data(), std::min(rom.size(), image.size()));
        const size_t tail = std::min<size_t>(rom.size(), ROM_HEADER_SIZE);
        std::memcpy(image.data() + header, rom.data() + rom.size() - tail, tail);
        rom = image;
    }
    std::vector<uint8_t> file(copier, 0);
    file.insert(file.end(), rom.begin(), rom.end());
    const RomBytes bytes{file.empty() ? nullptr : file.data(), file.size(), int64_t(copier)};
    const uint64_t imageSize = bytes.End();

    if (settings & 64) {
        // A log of the image's size from the rest of the input, repeated;
        // now and then one byte longer, which the trace must not use.
        const std::string flags = in.Rest();
        options.log.resize(imageSize + ((settings & 128) ? 1 : 0));
        for (size_t i = 0; i < options.log.size(); ++i)
            options.log[i] = flags.empty() ? uint8_t(LOG_CODE) : uint8_t(flags[i % flags.size()]);
    }

    // The tables are loaded again only when they differ from the last input's.
    static std::string loaded[4];
    static bool usable = false;
    static DecoderTables decoder;
    if (!std::equal(tables, tables + 4, loaded)) {
        for (int i = 0; i < 4; ++i) {
            Files().dir.Put(FORMAT_FILE_NAMES[i], tables[i]);
            loaded[i] = tables[i];
        }
        usable = LoadFormatFiles(CString(Files().dir.Path()));
        if (usable)
            decoder.Load();
    }
    if (!usable)
        return 0;

    const TraceResult result = Trace(decoder, bytes, options);
    const std::string fault = TraceInvariantFault(decoder, bytes, result);
    if (!fault.empty())
        std::fprintf(stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
    FUZZ_CHECK(result.map == options.map);
    FUZZ_CHECK(result.entries.size() >= options.entries.size());
    for (const TraceProblem& p : result.problems)
        FUZZ_CHECK(p.offset == 0xFFFFFFFFu || p.offset < imageSize);
    if (options.log.size() != imageSize && !options.log.empty()) {
        TraceOptions without = options;
        without.log.clear();
        FUZZ_CHECK(Trace(decoder, bytes, without).bytes == result.bytes);
    } else if (imageSize <= 0x4000) {
        const TraceResult again = Trace(decoder, bytes, options);
        FUZZ_CHECK(again.bytes == result.bytes && again.problems.size() == result.problems.size() &&
                   again.targetAliases == result.targetAliases);
    }
    return 0;
}
