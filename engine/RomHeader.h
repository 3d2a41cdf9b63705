// The internal header that a SNES ROM carries about itself: where it stands
// (LoROM or HiROM), what it says, and whether its checksum holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Positions of the internal header in the image (counted behind the copier
// header), and of the reset vector of each map.
constexpr uint32_t LOROM_HEADER_AT = 0x7FC0;
constexpr uint32_t HIROM_HEADER_AT = 0xFFC0;
// The extended maps show bank $00 from the image's second 4 MiB.
constexpr uint32_t EXLOROM_HEADER_AT = 0x407FC0;
constexpr uint32_t EXHIROM_HEADER_AT = 0x40FFC0;
constexpr uint32_t ROM_HEADER_SIZE = 0x40; // title to the end of the vectors
constexpr uint32_t ROM_TITLE_LENGTH = 21;
constexpr uint32_t ROM_RESET_VECTOR_AT = 0x3C; // within the 0x40 bytes
constexpr int ROM_VECTOR_COUNT = 10;
// Where each vector stands within the 0x40 bytes, in the order of
// RomHeaderInfo::vectors.
inline constexpr uint8_t ROM_VECTOR_AT[ROM_VECTOR_COUNT] = {0x24, 0x26, 0x28, 0x2A, 0x2E,
                                                            0x34, 0x38, 0x3A, 0x3C, 0x3E};

// The memory maps; MemoryMapOf (MemoryMap.h) gives each one's addresses.
enum RomMap : uint8_t {
    ROM_MAP_LOROM = 0,
    ROM_MAP_HIROM = 1,
    ROM_MAP_EXLOROM = 2,
    ROM_MAP_EXHIROM = 3,
    ROM_MAP_SA1 = 4,
};

struct RomHeaderInfo {
    uint32_t fileSize = 0;     // bytes in the file, copier header included
    uint32_t copierHeader = 0; // bytes in front of the image
    RomMap map = ROM_MAP_LOROM;
    int loRomScore = -1; // -1 when the image is too small for the place
    int hiRomScore = -1;
    int exLoRomScore = -1; // the places of the extended maps, beyond 4 MiB
    int exHiRomScore = -1;
    uint8_t title[ROM_TITLE_LENGTH] = {};
    int titleLength = 0; // after trailing blanks are cut
    uint8_t mapMode = 0;
    uint8_t chipset = 0; // the cartridge type: what the board holds beside the ROM
    uint8_t romSize = 0;
    uint8_t ramSize = 0;
    uint8_t country = 0;
    uint8_t version = 0;
    uint16_t checksum = 0;   // stored
    uint16_t complement = 0; // stored
    uint16_t computed = 0;   // ComputeHeaderChecksum of the chosen header
    uint16_t resetVector = 0;
    uint32_t headerAt = 0; // image offset of the header's title
    // The interrupt vectors, native COP, BRK, ABORT, NMI, IRQ, then
    // emulation COP, ABORT, NMI, RESET, IRQ/BRK ($FFE4 to $FFFE).
    uint16_t vectors[ROM_VECTOR_COUNT] = {};
    bool checksumOk = false; // stored checksum equals the computed one, complement matches
    // The chosen place holds a header by at least two of the signs other
    // than the checksum pair (map-mode byte, title, reset vector).
    bool headerValid = false;
};

// How much the header at `at` looks like a real one: the complement pair
// (checksum + complement = 0xFFFF), a map-mode byte that fits the place, a
// reset vector in the ROM half of its bank (0x8000 or more) and a printable
// title. -1 when the image does not reach the end of that header.
int ScoreRomHeader(const uint8_t* image, uint32_t size, uint32_t at);

// The standard checksum: the sum of all bytes modulo 0x10000, where an image
// whose size is not a power of two counts as if the part above its largest
// power of two were repeated until it fills that power of two again (and so
// on for the rest of that part).
uint16_t ComputeRomChecksum(const uint8_t* image, uint32_t size);

// The checksum the header at `at` should hold: ComputeRomChecksum with that
// header's checksum and complement counted as the consistent pair
// 0x0000/0xFFFF, whatever they hold now (any consistent pair adds the same
// 0x1FE, so a header whose pair is consistent sums as it stands).
uint16_t ComputeHeaderChecksum(const uint8_t* image, uint32_t size, uint32_t at);

// Reads the header of a whole file whose first `copierHeader` bytes are a
// copier's header. Gives false (and fills only the sizes) when the image is
// too small to hold a LoROM header (fewer than 0x8000 bytes behind the copier
// header). The map is the place with the highest score: LoROM wins a tie
// with HiROM, and the places of ExLoROM and ExHiROM (which only an image
// beyond 4 MiB reaches) win a tie with the plain ones. A LoROM header whose
// map-mode byte names the SA-1 board ($23) and whose cartridge type names
// the SA-1 chip ($3x, with a coprocessor) gives the SA-1 map.
bool ReadRomHeader(const uint8_t* file, uint32_t fileSize, uint32_t copierHeader,
                   RomHeaderInfo* info);

// Writes the checksum that the file's chosen header should hold, and its
// complement, into that header (as ReadRomHeader finds it, behind
// `copierHeader` bytes). Gives false and changes nothing when the file holds
// no valid header. `before` (when given) receives the header as it was.
bool FixRomChecksum(uint8_t* file, uint32_t fileSize, uint32_t copierHeader, RomHeaderInfo* before);

// What FixRomChecksum did, from the header as it was: "checksum ABCD,
// complement 5432", followed by " (were 1234, 0000)" or, when the pair held
// already, " (already so)".
std::string ChecksumFixText(const RomHeaderInfo& before);

// The smallest image that holds a header.
constexpr uint32_t ROM_MIN_IMAGE_SIZE = LOROM_HEADER_AT + ROM_HEADER_SIZE;

// The coprocessor the cartridge type names ("SA-1", "Super FX", "S-DD1",
// "DSP", ...), or "none" when it names none.
const char* RomChipName(const RomHeaderInfo& info);

// What a user should know before reading the ROM's code: a chip whose code
// or data ZOVA does not trace (Super FX, S-DD1, SPC7110), an image larger
// than its map shows (the bytes beyond have no bus address), and a header
// that names an extended map the image is too small for. One sentence each,
// without a line feed; empty when there is nothing to say.
std::vector<std::string> RomHeaderNotes(const RomHeaderInfo& info);

// The title as --info writes it: bytes outside the printable ASCII range
// (and the backslash) as \xHH.
std::string RomTitleText(const RomHeaderInfo& info);
// "FastROM" or "SlowROM", from the map-mode byte.
const char* RomSpeedName(const RomHeaderInfo& info);

// The `key: value` lines of zova-dis --info, each followed by a line feed,
// in their fixed order: size, copier-header, map, title, map-mode, rom-size,
// ram-size, country, version, checksum, complement, computed, checksum-ok,
// then header-at (the header's image and file offsets), mapping and speed
// (the map-mode byte decoded: LoROM, HiROM, ExHiROM and the LoROM boards
// of the coprocessors; FastROM or SlowROM), the ten vectors
// (vector-native-cop ... vector-emulation-irq), four hexadecimal digits
// each, then chipset (the cartridge type byte) and chip (RomChipName), and
// a note line for each of RomHeaderNotes.
// Bytes and checksums are written in upper-case hexadecimal with 2 and 4
// digits, sizes, country and version in decimal; title bytes outside the
// printable ASCII range (and the backslash) are written as \xHH.
std::string FormatRomInfo(const RomHeaderInfo& info);
