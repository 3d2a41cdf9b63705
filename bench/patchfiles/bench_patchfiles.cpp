// Patches for pairs of 4 MiB ROMs shaped like real ones: banks of code-like
// bytes that repeat their own idioms, tile graphics, compressed (random)
// data, a text region with its pointer table, and padding at the end. Three
// modified copies, as hacks make them:
// - scattered: 3000 edits of one to four bytes and a 4 KiB block moved;
// - inserted: 64 KiB of new code inserted at 1 MiB (all that follows moves
//   up, the padding at the end gives the room) and two 16 KiB banks swapped;
// - translated: every message of the text region in another language, of
//   other lengths, repacked with its pointer table rewritten, and the font's
//   tiles redrawn.
//
// `bench_patchfiles --write-pairs DIR` writes clean.sfc and each modified
// ROM (scattered.sfc, inserted.sfc, translated.sfc) to DIR, for timing
// `zova-patch create` on them from the shell; otherwise the benchmarks run
// (the patch size of each is the counter patch_bytes).
#include "BenchRom.h"
#include "RomPatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr size_t BANK = 0x8000;
constexpr size_t TEXT_AT = 0x280000;    // the text region, 512 KiB
constexpr size_t TEXT_SIZE = 0x80000;   // its first 8 KiB the pointer table
constexpr size_t FONT_AT = 0x300000;    // 16 KiB of font tiles
constexpr size_t PADDING_AT = 0x380000; // the last 512 KiB are 0xFF
constexpr size_t MESSAGES = 4096;

const char* const WORDS_A[] = {"the",   "sword", "of",    "king",   "castle", "north", "you",
                               "must",  "find",  "key",   "dragon", "sleeps", "under", "old",
                               "tower", "gold",  "coins", "shop",   "rest",   "here",  "a",
                               "brave", "hero",  "comes", "again",  "and",    "save",  "world"};
const char* const WORDS_B[] = {"der",    "schwert", "des",    "koenigs",    "burg",    "norden",
                               "du",     "musst",   "finden", "schluessel", "drache",  "schlaeft",
                               "unter",  "alten",   "turm",   "gold",       "muenzen", "laden",
                               "ruhe",   "hier",    "ein",    "tapferer",   "held",    "kommt",
                               "wieder", "und",     "rette",  "welt"};
constexpr size_t WORD_COUNT = sizeof WORDS_A / sizeof WORDS_A[0];
static_assert(sizeof WORDS_B / sizeof WORDS_B[0] == WORD_COUNT);

// A bank of code-like bytes: now and then a stretch copied from earlier in
// the bank (idioms, repeated calls), else bytes of a skewed distribution.
void CodeBank(uint8_t* bank, std::mt19937& random) {
    for (size_t i = 0; i < BANK;) {
        if (i > 64 && random() % 4 == 0) {
            const size_t length = std::min<size_t>(3 + random() % 14, BANK - i);
            const size_t from = i - 1 - random() % std::min<size_t>(i - 1, 4096);
            for (size_t k = 0; k < length; ++k)
                bank[i + k] = bank[from + k];
            i += length;
        } else {
            const uint32_t r = uint32_t(random());
            bank[i++] = uint8_t((r & 0x100) ? (r & 0x3F) * 3 : r);
        }
    }
}

// Tiles of 32 bytes from a set of 96, many of them repeated.
void TileBank(uint8_t* bank, std::mt19937& random) {
    uint8_t tiles[96][32];
    for (auto& tile : tiles)
        for (uint8_t& b : tile)
            b = uint8_t(random() % 4 == 0 ? random() : 0);
    for (size_t i = 0; i < BANK; i += 32)
        std::memcpy(bank + i, tiles[random() % 96], 32);
}

// One message: four to twenty words of a word list, then a zero byte.
std::string Message(const char* const* words, std::mt19937& random) {
    std::string text;
    for (size_t n = 4 + random() % 17; n > 0; --n) {
        text += words[random() % WORD_COUNT];
        text += n > 1 ? ' ' : '\0';
    }
    return text;
}

// The messages packed behind their pointer table (the low 16 bits of each
// message's offset in the region).
void PutText(uint8_t* region, const std::vector<std::string>& messages) {
    std::memset(region, 0, TEXT_SIZE);
    size_t at = MESSAGES * 2;
    for (size_t m = 0; m < messages.size() && at + messages[m].size() <= TEXT_SIZE; ++m) {
        region[m * 2] = uint8_t(at);
        region[m * 2 + 1] = uint8_t(at >> 8);
        std::memcpy(region + at, messages[m].data(), messages[m].size());
        at += messages[m].size();
    }
}

struct Pairs {
    Bytes clean;
    Bytes scattered;
    Bytes inserted;
    Bytes translated;
};

const Pairs& RomPairs() {
    static const Pairs pairs = [] {
        Pairs p;
        std::mt19937 random(15);
        p.clean = BenchRom(); // compressed data where nothing else goes
        for (size_t bank = 0; bank < PADDING_AT; bank += BANK) {
            if (bank >= TEXT_AT && bank < TEXT_AT + TEXT_SIZE)
                continue;
            const uint32_t kind = uint32_t(random() % 8);
            if (kind < 4)
                CodeBank(p.clean.data() + bank, random);
            else if (kind < 6)
                TileBank(p.clean.data() + bank, random);
        }
        std::fill(p.clean.begin() + PADDING_AT, p.clean.end(), 0xFF);
        // The text: each message's words, as indices, so that the
        // translation says the same in other words.
        std::vector<std::string> english;
        std::vector<std::string> german;
        for (size_t m = 0; m < MESSAGES; ++m) {
            std::mt19937 words{uint32_t(m)};
            english.push_back(Message(WORDS_A, words));
            words.seed(uint32_t(m));
            german.push_back(Message(WORDS_B, words));
        }
        PutText(p.clean.data() + TEXT_AT, english);

        p.scattered = p.clean;
        for (int i = 0; i < 3000; ++i) {
            size_t at = random() % (p.scattered.size() - 4);
            for (size_t k = 0, n = 1 + random() % 4; k < n; ++k)
                p.scattered[at + k] = uint8_t(random());
        }
        std::copy_n(p.clean.begin() + 0x10000, 0x1000, p.scattered.begin() + 0x200000);

        p.inserted = p.clean;
        Bytes code(2 * BANK);
        for (size_t i = 0; i < code.size(); i += BANK)
            CodeBank(code.data() + i, random);
        p.inserted.insert(p.inserted.begin() + 0x100000, code.begin(), code.end());
        p.inserted.resize(p.clean.size());
        std::swap_ranges(p.inserted.begin() + 0x180000, p.inserted.begin() + 0x184000,
                         p.inserted.begin() + 0x220000);

        p.translated = p.clean;
        PutText(p.translated.data() + TEXT_AT, german);
        for (size_t i = FONT_AT; i < FONT_AT + 0x4000; i += 7)
            p.translated[i] = uint8_t(random());
        return p;
    }();
    return pairs;
}

const Bytes& Modified(int which) {
    const Pairs& p = RomPairs();
    return which == 0 ? p.scattered : which == 1 ? p.inserted : p.translated;
}

const char* const PAIR_NAMES[] = {"scattered", "inserted", "translated"};

// The time to create a patch of `format` for pair `which`.
void Create(benchmark::State& state, PatchFormat format, int which) {
    const Bytes& clean = RomPairs().clean;
    const Bytes& modified = Modified(which);
    Bytes patch;
    for (auto _ : state) {
        std::string error;
        bool ok = CreatePatchFromRoms(format, clean, "clean.sfc", modified, "modified.sfc", "",
                                      &patch, nullptr, &error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["patch_bytes"] = double(patch.size());
    Bytes out;
    std::string error;
    if (!ApplyPatchToRom(patch, clean, "clean.sfc", &out, nullptr, &error) || out != modified)
        state.SkipWithError("the patch does not give the modified ROM");
}

// The time to apply a patch of `format` to the clean ROM.
void Apply(benchmark::State& state, PatchFormat format, int which) {
    const Bytes& clean = RomPairs().clean;
    const Bytes& modified = Modified(which);
    Bytes patch;
    std::string error;
    CreatePatchFromRoms(format, clean, "clean.sfc", modified, "modified.sfc", "", &patch, nullptr,
                        &error);
    Bytes out;
    for (auto _ : state) {
        bool ok = ApplyPatchToRom(patch, clean, "clean.sfc", &out, nullptr, &error);
        benchmark::DoNotOptimize(ok);
    }
    if (out != modified)
        state.SkipWithError("the applied patch does not give the modified ROM");
}

bool WritePairs(const std::string& dir) {
    auto put = [&](const char* name, const Bytes& bytes) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = f && std::fclose(f) == 0 && ok;
        if (!ok)
            std::fprintf(stderr, "bench_patchfiles: cannot write %s\n", path.c_str());
        return ok;
    };
    bool ok = put("clean.sfc", RomPairs().clean);
    for (int which = 0; which < 3; ++which)
        ok = put((std::string(PAIR_NAMES[which]) + ".sfc").c_str(), Modified(which)) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-pairs") == 0)
        return WritePairs(argv[2]) ? 0 : 1;
    for (int which = 0; which < 3; ++which) {
        const std::string pair = PAIR_NAMES[which];
        for (PatchFormat format : {PatchFormat::Bps, PatchFormat::Ips}) {
            const std::string name = PatchFormatName(format);
            benchmark::RegisterBenchmark(("BM_Create" + name + "/" + pair).c_str(),
                                         [=](benchmark::State& s) { Create(s, format, which); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_Apply" + name + "/" + pair).c_str(),
                                         [=](benchmark::State& s) { Apply(s, format, which); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
