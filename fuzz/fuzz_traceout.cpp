// Fuzz target: what zova-dis --trace writes, over arbitrary ROM bytes,
// maps, copier headers, entries, code/data logs, given labels and spans:
// the trace, its labels, the text, ca65 and map writers (with comments), the symbol file
// and the code/data log, and the readers of both files over arbitrary text
// and bytes.
//
// Nothing may read outside the image; every writer finishes; the symbol
// file written reads back without errors to the same names, and the log
// written is taken back for the same ROM.
#include "FuzzInput.h"
#include "TempFiles.h"

#include "FormatTables.h"
#include "SinkBuffer.h"
#include "Trace.h"
#include "TraceFiles.h"
#include "TraceOutput.h"
#include "TraceRows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The shipped tables, read once into the decoder's arrays.
const DecoderTables& Tables() {
    static const std::unique_ptr<DecoderTables> tables = [] {
        FuzzFiles& files = Files();
        if (!files.dir.LoadAsCommand(files.shipped, std::string(1, '\xEA'))) {
            std::fprintf(stderr, "fuzz: the shipped tables do not load\n");
            std::abort();
        }
        auto loaded = std::make_unique<DecoderTables>();
        loaded->Load();
        return loaded;
    }();
    return *tables;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Tables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DecoderTables& tables = Tables();
    FuzzInput in(data, size);
    const uint8_t settings = in.Byte();
    const RomMap map = (settings & 1) ? ROM_MAP_HIROM : ROM_MAP_LOROM;
    const uint16_t copierLength = uint16_t(in.U16() % 0x300);
    const int64_t spanStart = int64_t(int16_t(in.U16()));
    const uint16_t spanLength = in.U16();

    TraceOptions options;
    options.map = map;
    options.useVectors = (settings & 2) != 0;
    options.defaultM = (settings >> 2) & 1;
    options.defaultX = (settings >> 3) & 1;
    const int entries = in.Byte() % 5;
    for (int i = 0; i < entries; ++i) {
        TraceEntry entry;
        entry.bus = in.U32() & 0xFFFFFF;
        const uint8_t w = in.Byte();
        entry.widths = {int8_t(int(w % 3) - 1), int8_t(int((w / 3) % 3) - 1)};
        options.entries.push_back(entry);
    }
    std::vector<TraceLabel> given;
    const int names = in.Byte() % 4;
    for (int i = 0; i < names; ++i) {
        const uint32_t offset = in.U16();
        given.push_back({offset, MangleCa65Name(in.Text(12))});
    }
    const std::string symbolText = in.Text(200);
    const std::string logBytes = in.Text(64);

    // The ROM: the rest of the input behind a copier header, now and then
    // from the LoROM header on in a bank of NOPs and bytes that end a walk
    // (BRK, or $FF, a long SBC of $FFFFFF read as data), so that vectors and
    // mirrors come into play: NOPs in runs at the bank's start and after the
    // input's bytes, where vectors and entries lead, and no walk through a
    // bank of them. The input's bytes run on into the next bank, which ends
    // with their run of NOPs.
    std::string image = in.Rest();
    // The image bytes a log's flags cover: all but the filler between runs.
    std::vector<std::pair<size_t, size_t>> logged = {{0, SIZE_MAX}};
    if (settings & 0x10) {
        constexpr size_t HEADER = 0x7FC0;
        constexpr size_t RUN = 0x100;
        logged = {{0, RUN}, {HEADER, SIZE_MAX}};
        const size_t end = std::max<size_t>(0x8000, HEADER + image.size() + RUN);
        std::string big(end, (settings & 0x20) ? '\xFF' : '\0');
        for (size_t at : {size_t(0), HEADER + image.size()})
            std::fill_n(big.begin() + long(at), std::min(RUN, end - at), '\xEA');
        std::memcpy(big.data() + HEADER, image.data(), image.size());
        image = big;
    }
    const std::vector<uint8_t> file = [&] {
        std::vector<uint8_t> f(copierLength, 0x55);
        f.insert(f.end(), image.begin(), image.end());
        return f;
    }();
    const RomBytes rom{file.data(), file.size(), int64_t(copierLength)};
    const uint32_t imageSize = uint32_t(rom.End());
    if (settings & 0x40) {
        options.log.resize(imageSize);
        for (const auto& [from, to] : logged)
            for (size_t at = from; at < std::min<size_t>(to, imageSize) && !logBytes.empty(); ++at)
                options.log[at] = uint8_t(logBytes[at % logBytes.size()]);
    }

    const TraceResult trace = Trace(tables, rom, options);
    FUZZ_CHECK(trace.bytes.size() == imageSize);
    for (TraceLabel& label : given)
        label.offset %= imageSize ? imageSize : 1;
    if (imageSize == 0)
        given.clear();
    TraceLabels labels;
    labels.Build(trace, imageSize, given);
    for (size_t i = 1; i < labels.All().size(); ++i)
        FUZZ_CHECK(labels.All()[i - 1].offset < labels.All()[i].offset);
    for (const TraceLabel& label : labels.All())
        FUZZ_CHECK(IsCa65Name(label.name) && label.offset < imageSize);

    // Comments where the given labels stand, of the symbol text's lines, so
    // that the saved inputs keep their meaning.
    std::vector<TraceComment> comments;
    for (const TraceLabel& label : given)
        comments.push_back({label.offset, symbolText.substr(0, 40)});
    std::sort(comments.begin(), comments.end(),
              [](const TraceComment& a, const TraceComment& b) { return a.offset < b.offset; });

    TraceWriteInput input;
    input.tables = &tables;
    input.rom = rom;
    input.trace = &trace;
    input.labels = &labels;
    input.span.start = spanStart < -int64_t(copierLength) ? -int64_t(copierLength) : spanStart;
    input.span.end = input.span.start + spanLength;
    input.notation = settings >> 6;
    input.comments = &comments;
    CountingSink text, source, rows;
    FUZZ_CHECK(WriteTraceText(input, text));
    FUZZ_CHECK(WriteTraceCa65(input, source));
    FUZZ_CHECK(WriteTraceMap(input, rows));
    // The rows rendered one by one are the text writer's output, and each
    // content row is found again by its offset.
    {
        const TraceRows built = BuildTraceRows(input);
        TraceRowRenderer renderer(input, built, TraceRowStyle::TEXT);
        CountingSink joined;
        for (size_t i = 0; i < built.Size(); ++i) {
            const std::string line = renderer.Render(i);
            joined.Write(line.data(), line.size());
            if (built[i].length)
                FUZZ_CHECK(built.RowOf(built[i].offset) == i);
            if (i)
                FUZZ_CHECK(built[i - 1].offset <= built[i].offset);
        }
        FUZZ_CHECK(joined.bytes == text.bytes);
    }
    (void)TraceLd65Config(map, rom, input.span);

    // The symbol file and the log read back.
    const std::string symbols = WriteSymbolFile(labels, map);
    const SymbolFile read = ReadSymbolFile(symbols, "t.sym");
    FUZZ_CHECK(read.errors.empty() && read.notes.empty());
    size_t named = 0;
    for (const TraceLabel& label : labels.All())
        named += RomOffsetToBus(map, label.offset) != 0xFFFFFFFFu;
    FUZZ_CHECK(read.labels.size() == named);
    const std::vector<uint8_t> log = MakeCdl(trace, rom);
    std::vector<uint8_t> flags;
    std::string error;
    if (imageSize > 0) {
        FUZZ_CHECK(ReadCdl(log, rom, &flags, &error));
        FUZZ_CHECK(flags.size() == imageSize);
    }
    // Arbitrary text and bytes as a symbol file and a log.
    (void)ReadSymbolFile(symbolText, "fuzz.sym");
    (void)ReadCdl(std::vector<uint8_t>(logBytes.begin(), logBytes.end()), rom, &flags, &error);
    return 0;
}
