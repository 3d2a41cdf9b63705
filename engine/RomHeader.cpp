#include "RomHeader.h"

#include "MemoryMap.h"
#include "Notation.h"

#include <string_view>
#include <utility>

namespace {

// Offsets of the fields within the 0x40 header bytes.
constexpr uint32_t AT_MAP_MODE = 0x15;
constexpr uint32_t AT_CHIPSET = 0x16;
constexpr uint32_t AT_ROM_SIZE = 0x17;
constexpr uint32_t AT_RAM_SIZE = 0x18;
constexpr uint32_t AT_COUNTRY = 0x19;
constexpr uint32_t AT_VERSION = 0x1B;
constexpr uint32_t AT_COMPLEMENT = 0x1C;
constexpr uint32_t AT_CHECKSUM = 0x1E;

// Weights of the four signs of a real header. The complement pair is the
// strongest: random bytes meet it once in 65536.
constexpr int SCORE_COMPLEMENT = 4;
constexpr int SCORE_MAP_MODE = 2;
constexpr int SCORE_TITLE = 2;
constexpr int SCORE_RESET = 1;

uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

bool MapModeFits(uint8_t mapMode, uint32_t at) {
    // Bit 4 only tells the access speed; the low bits tell the map. LoROM
    // places carry plain LoROM and its coprocessor variants, HiROM places
    // HiROM and ExHiROM.
    // The ExLoROM place carries the plain and the extended LoROM bytes, the
    // ExHiROM place the ExHiROM byte alone.
    uint8_t map = mapMode & 0xEF;
    if (at == LOROM_HEADER_AT)
        return map == 0x20 || map == 0x22 || map == 0x23;
    if (at == EXLOROM_HEADER_AT)
        return map == 0x20 || map == 0x22;
    if (at == EXHIROM_HEADER_AT)
        return map == 0x25;
    return map == 0x21 || map == 0x25;
}

bool TitlePrintable(const uint8_t* title) {
    // Trailing zero bytes count as padding; everything before them must be
    // printable ASCII.
    uint32_t end = ROM_TITLE_LENGTH;
    while (end > 0 && title[end - 1] == 0)
        --end;
    if (end == 0)
        return false;
    for (uint32_t i = 0; i < end; ++i)
        if (title[i] < 0x20 || title[i] > 0x7E)
            return false;
    return true;
}

uint64_t Sum(const uint8_t* data, uint32_t size) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < size; ++i)
        sum += data[i];
    return sum;
}

uint32_t LargestPowerOfTwoAtMost(uint32_t n) {
    uint32_t p = 1;
    while (p <= n / 2)
        p <<= 1;
    return p;
}

// Sum of a virtual image of `target` bytes (a power of two, at least `size`)
// in which `size` bytes are mirrored: the part up to the largest power of two
// stands once, the rest is mirrored in the same way up to that power again,
// and the whole repeats until `target` is filled.
uint64_t MirroredSum(const uint8_t* data, uint32_t size, uint64_t target) {
    if (size == 0)
        return 0;
    uint32_t low = LargestPowerOfTwoAtMost(size);
    if (low == size)
        return Sum(data, size) * (target / size);
    uint64_t twice = uint64_t(low) * 2;
    uint64_t once = Sum(data, low) + MirroredSum(data + low, size - low, low);
    return once * (target / twice);
}

// The bytes the checksum sums: the image's size when it is a power of two,
// else the next power of two, up to which the image is mirrored.
uint64_t ChecksumTarget(uint32_t size) {
    const uint32_t low = LargestPowerOfTwoAtMost(size);
    return low == size ? uint64_t(size) : uint64_t(low) * 2;
}

// How often MirroredSum over `target` bytes counts the byte at `at`.
uint64_t Multiplicity(uint32_t at, uint32_t size, uint64_t target) {
    const uint32_t low = LargestPowerOfTwoAtMost(size);
    if (low == size)
        return target / size;
    const uint64_t twice = uint64_t(low) * 2;
    if (at < low)
        return target / twice;
    return Multiplicity(at - low, size - low, low) * (target / twice);
}

// The map the map-mode byte names (its speed bit aside).
const char* MappingName(uint8_t mapMode) {
    switch (mapMode & 0xEF) {
    case 0x20:
        return "LoROM";
    case 0x21:
        return "HiROM";
    case 0x22:
        return "LoROM (S-DD1 or ExLoROM board)";
    case 0x23:
        return "LoROM (SA-1 board)";
    case 0x25:
        return "ExHiROM";
    case 0x2A:
        return "ExHiROM (SPC7110 board)";
    default:
        return "unknown";
    }
}

// The signs of a header other than the checksum pair.
int ScoreWithoutPair(const uint8_t* h, uint32_t at) {
    int score = 0;
    if (MapModeFits(h[AT_MAP_MODE], at))
        score += SCORE_MAP_MODE;
    if (TitlePrintable(h))
        score += SCORE_TITLE;
    if (Word(h + ROM_RESET_VECTOR_AT) >= 0x8000)
        score += SCORE_RESET;
    return score;
}

// Two of the three: map mode and title, map mode and reset, or title and reset.
constexpr int VALID_WITHOUT_PAIR = SCORE_RESET + SCORE_TITLE;

} // namespace

int ScoreRomHeader(const uint8_t* image, uint32_t size, uint32_t at) {
    if (image == nullptr || size < at || size - at < ROM_HEADER_SIZE)
        return -1;
    const uint8_t* h = image + at;
    int score = ScoreWithoutPair(h, at);
    if (uint16_t(Word(h + AT_CHECKSUM) + Word(h + AT_COMPLEMENT)) == 0xFFFF)
        score += SCORE_COMPLEMENT;
    return score;
}

uint16_t ComputeRomChecksum(const uint8_t* image, uint32_t size) {
    if (image == nullptr || size == 0)
        return 0;
    return uint16_t(MirroredSum(image, size, ChecksumTarget(size)) & 0xFFFF);
}

uint16_t ComputeHeaderChecksum(const uint8_t* image, uint32_t size, uint32_t at) {
    uint16_t sum = ComputeRomChecksum(image, size);
    if (image == nullptr || size < at || size - at < ROM_HEADER_SIZE)
        return sum;
    // The pair's own bytes are swapped for those of 0x0000/0xFFFF, as often
    // as the mirrored sum counts them (once below the image's largest power
    // of two, more often above it: the extended maps' places).
    const uint8_t* pair = image + at + AT_COMPLEMENT;
    uint32_t stored = uint32_t(pair[0]) + pair[1] + pair[2] + pair[3];
    const uint64_t times = Multiplicity(at + AT_COMPLEMENT, size, ChecksumTarget(size));
    return uint16_t(uint64_t(sum) - times * stored + times * 0x1FE);
}

bool ReadRomHeader(const uint8_t* file, uint32_t fileSize, uint32_t copierHeader,
                   RomHeaderInfo* info) {
    *info = RomHeaderInfo();
    info->fileSize = fileSize;
    info->copierHeader = copierHeader;
    if (file == nullptr || copierHeader > fileSize || fileSize - copierHeader < ROM_MIN_IMAGE_SIZE)
        return false;
    const uint8_t* image = file + copierHeader;
    uint32_t size = fileSize - copierHeader;
    // Each map's place, scored where its map shows the header, in the
    // order a tie is won.
    const std::pair<RomMap, int RomHeaderInfo::*> places[] = {
        {ROM_MAP_EXHIROM, &RomHeaderInfo::exHiRomScore},
        {ROM_MAP_EXLOROM, &RomHeaderInfo::exLoRomScore},
        {ROM_MAP_LOROM, &RomHeaderInfo::loRomScore},
        {ROM_MAP_HIROM, &RomHeaderInfo::hiRomScore},
    };
    info->map = ROM_MAP_LOROM;
    int best = -1;
    for (const auto& [map, score] : places) {
        info->*score = ScoreRomHeader(image, size, MemoryMapOf(map).HeaderAt());
        if (info->*score > best) {
            best = info->*score;
            info->map = map;
        }
    }

    const uint32_t at = MemoryMapOf(info->map).HeaderAt();
    const uint8_t* h = image + at;
    info->chipset = h[AT_CHIPSET];
    if (info->map == ROM_MAP_LOROM && (h[AT_MAP_MODE] & 0xEF) == 0x23 &&
        std::string_view(RomChipName(*info)) == "SA-1")
        info->map = ROM_MAP_SA1;
    for (uint32_t i = 0; i < ROM_TITLE_LENGTH; ++i)
        info->title[i] = h[i];
    int length = int(ROM_TITLE_LENGTH);
    while (length > 0 && (h[length - 1] == ' ' || h[length - 1] == 0))
        --length;
    info->titleLength = length;
    info->mapMode = h[AT_MAP_MODE];
    info->romSize = h[AT_ROM_SIZE];
    info->ramSize = h[AT_RAM_SIZE];
    info->country = h[AT_COUNTRY];
    info->version = h[AT_VERSION];
    info->complement = Word(h + AT_COMPLEMENT);
    info->checksum = Word(h + AT_CHECKSUM);
    info->resetVector = Word(h + ROM_RESET_VECTOR_AT);
    info->computed = ComputeHeaderChecksum(image, size, at);
    info->headerValid = ScoreWithoutPair(h, at) >= VALID_WITHOUT_PAIR;
    info->headerAt = at;
    for (int i = 0; i < ROM_VECTOR_COUNT; ++i)
        info->vectors[i] = Word(h + ROM_VECTOR_AT[i]);
    info->checksumOk =
        info->checksum == info->computed && uint16_t(info->checksum + info->complement) == 0xFFFF;
    return true;
}

bool FixRomChecksum(uint8_t* file, uint32_t fileSize, uint32_t copierHeader,
                    RomHeaderInfo* before) {
    RomHeaderInfo info;
    bool read = ReadRomHeader(file, fileSize, copierHeader, &info);
    if (before)
        *before = info;
    if (!read || !info.headerValid)
        return false;
    uint8_t* h = file + copierHeader + info.headerAt;
    const uint16_t complement = uint16_t(~info.computed);
    h[AT_COMPLEMENT] = uint8_t(complement);
    h[AT_COMPLEMENT + 1] = uint8_t(complement >> 8);
    h[AT_CHECKSUM] = uint8_t(info.computed);
    h[AT_CHECKSUM + 1] = uint8_t(info.computed >> 8);
    return true;
}

const char* RomChipName(const RomHeaderInfo& info) {
    // The low digit tells what stands beside the ROM (3 to 6: a
    // coprocessor, with or without RAM and battery), the high one which.
    const uint8_t with = info.chipset & 0x0F;
    if (with < 3 || with > 6)
        return "none";
    switch (info.chipset >> 4) {
    case 0x0:
        return "DSP";
    case 0x1:
        return "Super FX";
    case 0x2:
        return "OBC-1";
    case 0x3:
        return "SA-1";
    case 0x4:
        return "S-DD1";
    case 0x5:
        return "S-RTC";
    case 0xE:
        return "other";
    case 0xF:
        return (info.mapMode & 0xEF) == 0x2A ? "SPC7110" : "custom";
    default:
        return "unknown";
    }
}

std::vector<std::string> RomHeaderNotes(const RomHeaderInfo& info) {
    std::vector<std::string> notes;
    const std::string_view chip = RomChipName(info);
    if (chip == "Super FX")
        notes.push_back("the board's Super FX runs code of its own: Super FX code is not 65816 "
                        "code, and is neither traced nor listed as such");
    else if (chip == "S-DD1" || chip == "SPC7110")
        notes.push_back("the board's " + std::string(chip) +
                        " decompresses data as it is read: its compression hides what it "
                        "decompresses, which the trace cannot follow");
    const uint32_t image = info.fileSize - info.copierHeader;
    const MemoryMap& map = MemoryMapOf(info.map);
    if (image > map.MaxImageSize())
        notes.push_back("the image holds " + std::to_string(image) + " bytes, more than the " +
                        std::to_string(map.MaxImageSize()) + " the " + map.Name() +
                        " map shows: the bytes from " +
                        std::string(FormatNumber(map.MaxImageSize(), 16, 6).view()) +
                        " on have no bus address");
    const uint8_t mode = info.mapMode & 0xEF;
    if (mode == 0x25 && info.map != ROM_MAP_EXHIROM && image <= 0x400000)
        notes.push_back("the header names the ExHiROM map, but the image holds " +
                        std::to_string(image) +
                        " bytes: ExHiROM places its header and vectors beyond 4 MiB");
    return notes;
}

std::string ChecksumFixText(const RomHeaderInfo& before) {
    auto hex4 = [](uint32_t value) { return std::string(FormatNumber(value, 16, 4).view()); };
    std::string text =
        "checksum " + hex4(before.computed) + ", complement " + hex4(uint16_t(~before.computed));
    if (before.checksumOk)
        return text + " (already so)";
    return text + " (were " + hex4(before.checksum) + ", " + hex4(before.complement) + ")";
}

std::string RomTitleText(const RomHeaderInfo& info) {
    std::string out;
    for (int i = 0; i < info.titleLength; ++i) {
        uint8_t c = info.title[i];
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += FormatNumber(c, 16, 2).view();
        }
    }
    return out;
}

const char* RomSpeedName(const RomHeaderInfo& info) {
    return (info.mapMode & 0x10) ? "FastROM" : "SlowROM";
}

std::string FormatRomInfo(const RomHeaderInfo& info) {
    std::string out;
    auto key = [&out](const char* name) {
        out += name;
        out += ": ";
    };
    key("size");
    out += std::to_string(info.fileSize);
    out += '\n';
    key("copier-header");
    out += std::to_string(info.copierHeader);
    out += '\n';
    key("map");
    out += MemoryMapOf(info.map).Name();
    out += '\n';
    key("title");
    out += RomTitleText(info);
    out += '\n';
    const struct {
        const char* name;
        uint32_t value;
        int digits; // 0: decimal
    } fields[] = {
        {"map-mode", info.mapMode, 2},      {"rom-size", info.romSize, 2},
        {"ram-size", info.ramSize, 2},      {"country", info.country, 0},
        {"version", info.version, 0},       {"checksum", info.checksum, 4},
        {"complement", info.complement, 4}, {"computed", info.computed, 4},
    };
    for (const auto& f : fields) {
        key(f.name);
        if (f.digits == 0)
            out += std::to_string(f.value);
        else
            out += FormatNumber(f.value, 16, f.digits).view();
        out += '\n';
    }
    key("checksum-ok");
    out += info.checksumOk ? "yes" : "no";
    out += '\n';
    key("header-at");
    out += FormatNumber(info.headerAt, 16, 6).view();
    out += " (file offset ";
    out += FormatNumber(info.headerAt + info.copierHeader, 16, 6).view();
    out += ")\n";
    key("mapping");
    out += MappingName(info.mapMode);
    out += '\n';
    key("speed");
    out += RomSpeedName(info);
    out += '\n';
    static const char* const VECTOR_KEYS[ROM_VECTOR_COUNT] = {
        "vector-native-cop",      "vector-native-brk",    "vector-native-abort",
        "vector-native-nmi",      "vector-native-irq",    "vector-emulation-cop",
        "vector-emulation-abort", "vector-emulation-nmi", "vector-emulation-reset",
        "vector-emulation-irq",
    };
    for (int i = 0; i < ROM_VECTOR_COUNT; ++i) {
        key(VECTOR_KEYS[i]);
        out += FormatNumber(info.vectors[i], 16, 4).view();
        out += '\n';
    }
    key("chipset");
    out += FormatNumber(info.chipset, 16, 2).view();
    out += '\n';
    key("chip");
    out += RomChipName(info);
    out += '\n';
    for (const std::string& note : RomHeaderNotes(info)) {
        key("note");
        out += note;
        out += '\n';
    }
    return out;
}
