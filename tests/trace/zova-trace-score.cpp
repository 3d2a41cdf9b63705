// zova-trace-score ROM DBG [--lorom|--hirom|--exlorom|--exhirom|--sa1] [--no-vectors]
//                  [--entry ADDRESS]... [--src DIR] [--wrong]
// Traces a ROM built with ca65/ld65 from its vectors (and any entries given,
// as hexadecimal bus addresses) and scores the result against the debug
// information ld65 wrote with --dbgfile: coverage of the real instructions,
// precision of what the trace calls code, and the width accuracy of the
// immediates. The map comes from the ROM's internal header unless given; a
// copier header is the file's size modulo 32 KiB. The source files the
// debug information names are looked for as named, beside it, and in the
// folder given with --src (they tell .res lines from instructions). Reads
// the format tables beside the program, as zova-dis does.
#include "Ca65Debug.h"
#include "FormatTables.h"
#include "MemoryMap.h"
#include "ProgramDir.h"
#include "RomHeader.h"
#include "Trace.h"
#include "TraceScore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s ROM DBG [--lorom|--hirom|--exlorom|--exhirom|--sa1] [--no-vectors] "
                     "[--entry ADDRESS]... [--src DIR] [--wrong]\n",
                     argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!LoadFormatFiles(GetProgramDirectory())) {
        std::fprintf(stderr, "cannot load the format tables beside the program\n");
        return 1;
    }
    DecoderTables tables;
    tables.Load();

    const uint32_t copier = uint32_t(file.size() % 0x8000);
    RomHeaderInfo header;
    TraceOptions options;
    std::string sources;
    bool wrong = false;
    if (ReadRomHeader(file.data(), uint32_t(file.size()), copier, &header))
        options.map = header.map;
    for (int i = 3; i < argc; ++i) {
        static const struct {
            const char* option;
            RomMap map;
        } MAPS[] = {{"--lorom", ROM_MAP_LOROM},
                    {"--hirom", ROM_MAP_HIROM},
                    {"--exlorom", ROM_MAP_EXLOROM},
                    {"--exhirom", ROM_MAP_EXHIROM},
                    {"--sa1", ROM_MAP_SA1}};
        const auto named = std::find_if(std::begin(MAPS), std::end(MAPS), [&](const auto& m) {
            return !std::strcmp(argv[i], m.option);
        });
        if (named != std::end(MAPS))
            options.map = named->map;
        else if (!std::strcmp(argv[i], "--no-vectors"))
            options.useVectors = false;
        else if (!std::strcmp(argv[i], "--wrong"))
            wrong = true;
        else if (!std::strcmp(argv[i], "--src") && i + 1 < argc)
            sources = argv[++i];
        else if (!std::strcmp(argv[i], "--entry") && i + 1 < argc)
            options.entries.push_back({uint32_t(std::strtoul(argv[++i], nullptr, 16)), {}, {}, {}});
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }

    ca65dbg::DebugInfo info;
    std::string error;
    if (!info.Load(argv[2], file.size(), copier, &error, sources)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const RomBytes rom{file.data(), file.size(), int64_t(copier)};
    const TraceResult trace = Trace(tables, rom, options);
    const std::vector<uint8_t> image(file.begin() + copier, file.end());
    std::printf("%s: %s\n", MemoryMapOf(options.map).Name(),
                ScoreTrace(info, trace, image).Text().c_str());
    std::printf("%u instructions, %u code bytes, %zu problems\n", trace.instructions,
                trace.codeBytes, trace.problems.size());
    if (wrong) {
        // Each traced instruction that is not a real one (offset and length)
        // and each real one the trace missed.
        std::vector<int> real(trace.bytes.size(), 0);
        for (const ca65dbg::Instruction& insn : info.Instructions())
            if (insn.offset < real.size())
                real[insn.offset] = insn.length;
        for (size_t at = 0; at < trace.bytes.size(); ++at) {
            const int traced = TracedLength(trace, at);
            const uint32_t bus = MemoryMapOf(options.map).OffsetToBus(uint32_t(at));
            if (traced != 0 && traced != real[at])
                std::printf("wrong\t%06X\tlength %d, real %d\n", bus, traced, real[at]);
            else if (traced == 0 && real[at] != 0)
                std::printf("missed\t%06X\n", bus);
        }
    }
    return 0;
}
