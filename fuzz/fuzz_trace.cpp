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
// input and no use of a log of the wrong size.
//
// Inputs stay cheap, so that a minute holds tens of thousands of them: an
// image is up to 4 KiB of the input's bytes, or a bank or two of the map
// (at most 64 KiB) with them at its start and at the header. In such a bank,
// the filler byte the input names stands in runs of a few hundred bytes
// beside the input's bytes and the header, with BRK (which ends a walk)
// between them, and a log covers only those runs and the input's bytes; now
// and then (the copier header's high bits) the filler runs through the whole
// bank, for long stretches of code or data.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "Decoder.h"
#include "FormatTables.h"
#include "Trace.h"
#include "TraceInvariants.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Filler bytes beside the input's bytes and the header of a bank-sized
// image, unless the input asks for filler throughout.
constexpr size_t FILLER_RUN = 0x100;

// The decoder's arrays for one set of the four tables (null when they do not
// load), loaded once per distinct set: the fuzzer returns to a few sets again
// and again.
const DecoderTables* TablesFor(const std::string tables[4]) {
    static std::map<std::string, std::unique_ptr<DecoderTables>> loaded;
    std::string key;
    for (int i = 0; i < 4; ++i)
        key += std::to_string(tables[i].size()) + ':' + tables[i];
    auto known = loaded.find(key);
    if (known != loaded.end())
        return known->second.get();
    if (loaded.size() >= 256)
        loaded.clear();
    for (int i = 0; i < 4; ++i)
        Files().dir.Put(FORMAT_FILE_NAMES[i], tables[i]);
    std::unique_ptr<DecoderTables> decoder;
    if (LoadFormatFiles(CString(Files().dir.Path()))) {
        decoder = std::make_unique<DecoderTables>();
        decoder->Load();
    }
    return loaded.emplace(std::move(key), std::move(decoder)).first->second.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t settings = in.Byte();
    const uint8_t widths = in.Byte();
    const uint16_t copierWord = in.U16();
    const uint16_t copier = copierWord % 600;
    const bool longFiller = copierWord >= 0xF000;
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
    // filler with them at the place of the map's header and at its start
    // (a second bank for LoROM only, which keeps HiROM's one at 64 KiB).
    std::string rom = in.Bytes(in.U16() % 4097);
    // The ranges of image bytes that a log's flags cover: in a bank-sized
    // image, the input's bytes and the runs beside them (a log of code
    // throughout a bank would start tens of thousands of walks).
    std::vector<std::pair<size_t, size_t>> logged = {{0, SIZE_MAX}};
    if (settings & 16) {
        const uint32_t header = options.map == ROM_MAP_HIROM ? HIROM_HEADER_AT : LOROM_HEADER_AT;
        const size_t headerEnd = size_t(header) + ROM_HEADER_SIZE;
        const size_t imageSize =
            headerEnd + ((settings & 32) && options.map == ROM_MAP_LOROM ? 0x8000u : 0u);
        std::string image(imageSize, longFiller ? char(widths) : '\0');
        const size_t head = std::min(rom.size(), image.size());
        logged = {{0, std::min(head + FILLER_RUN, size_t(header))},
                  {header - std::min<size_t>(header, FILLER_RUN), header},
                  {header, std::min(headerEnd + FILLER_RUN, imageSize)}};
        if (!longFiller)
            for (const auto& [from, to] : logged)
                std::fill(image.begin() + long(from), image.begin() + long(to), char(widths));
        std::memcpy(image.data(), rom.data(), head);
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
        for (const auto& [from, to] : logged)
            for (size_t i = from; i < std::min(to, options.log.size()); ++i)
                options.log[i] =
                    flags.empty() ? uint8_t(LOG_CODE) : uint8_t(flags[i % flags.size()]);
    }

    const DecoderTables* tablesLoaded = TablesFor(tables);
    if (!tablesLoaded)
        return 0;
    const DecoderTables& decoder = *tablesLoaded;

    const TraceResult result = Trace(decoder, bytes, options);
    const std::string fault = TraceInvariantFault(decoder, bytes, result);
    if (!fault.empty())
        std::fprintf(stderr, "%s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
    FUZZ_CHECK(result.map == options.map);
    FUZZ_CHECK(result.entries.size() >= options.entries.size());
    for (const TraceProblem& p : result.problems)
        FUZZ_CHECK(p.offset == 0xFFFFFFFFu || p.offset < imageSize);
    // A second trace only for small images, where it costs little.
    if (imageSize > 0x4000)
        return 0;
    if (options.log.size() != imageSize && !options.log.empty()) {
        TraceOptions without = options;
        without.log.clear();
        FUZZ_CHECK(Trace(decoder, bytes, without).bytes == result.bytes);
    } else {
        const TraceResult again = Trace(decoder, bytes, options);
        FUZZ_CHECK(again.bytes == result.bytes && again.problems.size() == result.problems.size() &&
                   again.targetAliases == result.targetAliases);
    }
    return 0;
}
