// The internal ROM header: scoring of both places, the fields, the mirrored
// checksum, and the --info text.
#include "RomFixture.h"
#include "RomHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(uint32_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// The checksum by a different road: fold every address of the next power of
// two into the file as the cartridge bus mirrors it, and add up the bytes.
uint32_t MirrorAddress(uint32_t address, uint32_t size) {
    uint32_t base = 0;
    uint32_t mask = 1u << 31;
    while (address >= size) {
        while ((address & mask) == 0)
            mask >>= 1;
        address -= mask;
        if (size > mask) {
            size -= mask;
            base += mask;
        }
        mask >>= 1;
    }
    return base + address;
}

uint16_t ChecksumByMirroredImage(const std::vector<uint8_t>& image) {
    uint32_t size = uint32_t(image.size());
    uint32_t top = 1;
    while (top < size)
        top <<= 1;
    uint64_t sum = 0;
    for (uint32_t address = 0; address < top; ++address)
        sum += image[MirrorAddress(address, size)];
    return uint16_t(sum);
}

} // namespace

TEST(RomHeader, LoRomHeaderWithGoodChecksumGivesTheFullInfoText) {
    std::vector<uint8_t> image = RandomBytes(0x40000, 1);
    PutHeader(image, LOROM_HEADER_AT, "ZOVA TEST ROM", 0x20, 0, 0x8000);
    // Each vector its own value, the reset vector's kept by PutHeader.
    const uint8_t vectorAt[] = {0x24, 0x26, 0x28, 0x2A, 0x2E, 0x34, 0x38, 0x3A, 0x3E};
    for (uint8_t at : vectorAt) {
        image[LOROM_HEADER_AT + at] = at;
        image[LOROM_HEADER_AT + at + 1u] = 0x81;
    }
    // Make the stored checksum true: checksum and complement together always
    // add 0x1FE to the sum, whatever the checksum is.
    uint16_t sum = ComputeRomChecksum(image.data(), uint32_t(image.size()));
    PutHeader(image, LOROM_HEADER_AT, "ZOVA TEST ROM", 0x20, sum, 0x8000);
    ASSERT_EQ(ComputeRomChecksum(image.data(), uint32_t(image.size())), sum);

    std::vector<uint8_t> file(512 + image.size(), 0);
    std::copy(image.begin(), image.end(), file.begin() + 512);
    RomHeaderInfo info;
    ASSERT_TRUE(ReadRomHeader(file.data(), uint32_t(file.size()), 512, &info));
    EXPECT_EQ(info.map, ROM_MAP_LOROM);
    EXPECT_GT(info.loRomScore, info.hiRomScore);

    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "size: %u\ncopier-header: 512\nmap: LoROM\ntitle: ZOVA TEST ROM\n"
                  "map-mode: 20\nrom-size: 0A\nram-size: 03\ncountry: 1\nversion: 2\n"
                  "checksum: %04X\ncomplement: %04X\ncomputed: %04X\nchecksum-ok: yes\n"
                  "header-at: 007FC0 (file offset 0081C0)\nmapping: LoROM\nspeed: SlowROM\n"
                  "vector-native-cop: 8124\nvector-native-brk: 8126\n"
                  "vector-native-abort: 8128\nvector-native-nmi: 812A\n"
                  "vector-native-irq: 812E\nvector-emulation-cop: 8134\n"
                  "vector-emulation-abort: 8138\nvector-emulation-nmi: 813A\n"
                  "vector-emulation-reset: 8000\nvector-emulation-irq: 813E\n"
                  "chipset: 02\nchip: none\n",
                  unsigned(file.size()), unsigned(sum), unsigned(uint16_t(~sum)), unsigned(sum));
    EXPECT_EQ(FormatRomInfo(info), expected);
}

TEST(RomHeader, HiRomHeaderWinsOverRandomBytesAtTheLoRomPlace) {
    std::vector<uint8_t> image = RandomBytes(0x20000, 2);
    PutHeader(image, HIROM_HEADER_AT, "HIGH", 0x31, 0x1234, 0xC000);
    RomHeaderInfo info;
    ASSERT_TRUE(ReadRomHeader(image.data(), uint32_t(image.size()), 0, &info));
    EXPECT_EQ(info.map, ROM_MAP_HIROM);
    EXPECT_EQ(info.mapMode, 0x31);
    EXPECT_EQ(info.checksum, 0x1234);
    EXPECT_EQ(info.complement, 0xEDCB);
    EXPECT_EQ(info.resetVector, 0xC000);
    EXPECT_FALSE(info.checksumOk); // the stored sum is not the real one
    EXPECT_NE(FormatRomInfo(info).find("\nmap: HiROM\ntitle: HIGH\nmap-mode: 31\n"),
              std::string::npos);
    EXPECT_NE(FormatRomInfo(info).find("\nheader-at: 00FFC0 (file offset 00FFC0)\n"
                                       "mapping: HiROM\nspeed: FastROM\n"),
              std::string::npos);
    // The map-mode byte decoded, its speed bit apart.
    const std::pair<uint8_t, const char*> modes[] = {
        {0x20, "LoROM"},
        {0x30, "LoROM"},
        {0x21, "HiROM"},
        {0x35, "ExHiROM"},
        {0x23, "LoROM (SA-1 board)"},
        {0x4F, "unknown"},
    };
    for (const auto& [mode, name] : modes) {
        info.mapMode = mode;
        EXPECT_NE(FormatRomInfo(info).find(std::string("\nmapping: ") + name +
                                           "\nspeed: " + ((mode & 0x10) ? "FastROM" : "SlowROM")),
                  std::string::npos)
            << int(mode);
    }
}

TEST(RomHeader, EachSignCountsAndTheMapModeMustFitItsPlace) {
    std::vector<uint8_t> image(0x10000, 0xFF); // no printable title, no pair
    EXPECT_EQ(ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT), 1); // reset FFFF only
    std::fill(image.begin(), image.end(), 0);
    EXPECT_EQ(ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT), 0);

    PutHeader(image, LOROM_HEADER_AT, "T", 0x21, 0x0F0F, 0x7FFF); // HiROM byte at the LoROM place
    int withoutMapMode = ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT);
    PutHeader(image, LOROM_HEADER_AT, "T", 0x30, 0x0F0F, 0x7FFF);
    int withMapMode = ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT);
    PutHeader(image, LOROM_HEADER_AT, "T", 0x30, 0x0F0F, 0x8000);
    int withReset = ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT);
    EXPECT_LT(withoutMapMode, withMapMode);
    EXPECT_LT(withMapMode, withReset);

    image[LOROM_HEADER_AT + 3] = 0x07; // a control byte in the title
    EXPECT_LT(ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT), withReset);
    image[LOROM_HEADER_AT + 3] = ' ';
    image[LOROM_HEADER_AT + 0x1C] ^= 1; // complement no longer matches
    EXPECT_LT(ScoreRomHeader(image.data(), 0x10000, LOROM_HEADER_AT), withReset);

    // A HiROM header needs 0x10000 bytes.
    EXPECT_EQ(ScoreRomHeader(image.data(), 0xFFFF, HIROM_HEADER_AT), -1);
    EXPECT_GE(ScoreRomHeader(image.data(), 0x10000, HIROM_HEADER_AT), 0);
}

TEST(RomHeader, EqualScoresChooseLoRomAndSmallImagesOnlyHaveLoRom) {
    std::vector<uint8_t> image(0x20000, 0);
    PutHeader(image, LOROM_HEADER_AT, "SAME", 0x20, 0x1111, 0x8000);
    PutHeader(image, HIROM_HEADER_AT, "SAME", 0x21, 0x1111, 0x8000);
    RomHeaderInfo info;
    ASSERT_TRUE(ReadRomHeader(image.data(), 0x20000, 0, &info));
    EXPECT_EQ(info.loRomScore, info.hiRomScore);
    EXPECT_EQ(info.map, ROM_MAP_LOROM);

    std::vector<uint8_t> small(0x8000, 0);
    PutHeader(small, LOROM_HEADER_AT, "SMALL", 0x20, 0, 0x8000);
    ASSERT_TRUE(ReadRomHeader(small.data(), 0x8000, 0, &info));
    EXPECT_EQ(info.hiRomScore, -1);
    EXPECT_EQ(info.map, ROM_MAP_LOROM);
}

TEST(RomHeader, ImagesTooSmallForAHeaderAreRefused) {
    std::vector<uint8_t> file(0x8000 + 511, 0);
    RomHeaderInfo info;
    for (uint32_t size : {0u, 100u, 0x7FFFu}) {
        EXPECT_FALSE(ReadRomHeader(file.data(), size, 0, &info)) << size;
        EXPECT_EQ(info.fileSize, size);
    }
    // 0x8000 bytes behind a copier header of 511 bytes are enough; 0x7FFF are not.
    EXPECT_TRUE(ReadRomHeader(file.data(), 0x8000 + 511, 511, &info));
    EXPECT_FALSE(ReadRomHeader(file.data(), 0x8000 + 510, 511, &info));
    EXPECT_FALSE(ReadRomHeader(file.data(), 10, 20, &info)); // header longer than the file
}

TEST(RomHeader, ChecksumMirrorsSizesThatAreNotAPowerOfTwo) {
    // Small sizes keep the reference fast; the folding is the same at every scale.
    for (uint32_t size :
         {0x8000u, 0x10000u, 0x18000u, 0x28000u, 0x38000u, 0x30000u, 0x8001u, 0x1C000u, 12345u}) {
        std::vector<uint8_t> image = RandomBytes(size, size);
        EXPECT_EQ(ComputeRomChecksum(image.data(), size), ChecksumByMirroredImage(image))
            << std::hex << size;
    }
    // Worked sums: 16 bytes of 1 and 8 of 2 (the 8 count twice): 16 + 32;
    // 4 bytes of 1 and one of 7 (which counts four times): 4 + 28.
    std::vector<uint8_t> a(16, 1);
    a.resize(24, 2);
    EXPECT_EQ(ComputeRomChecksum(a.data(), 24), 48);
    std::vector<uint8_t> b = {1, 1, 1, 1, 7};
    EXPECT_EQ(ComputeRomChecksum(b.data(), 5), 32);
    std::vector<uint8_t> c(0x10000, 0);
    c[0] = 0x34;
    c[1] = 0x12;
    EXPECT_EQ(ComputeRomChecksum(c.data(), 0x10000), 0x46);
}

TEST(RomHeader, TitleCutsTrailingBlanksAndEscapesUnprintableBytes) {
    std::vector<uint8_t> image(0x8000, 0);
    PutHeader(image, LOROM_HEADER_AT, "AxB\\ C", 0x20, 0, 0x8000);
    image[LOROM_HEADER_AT + 1] = 0xC5; // a byte outside ASCII
    RomHeaderInfo info;
    ASSERT_TRUE(ReadRomHeader(image.data(), 0x8000, 0, &info));
    EXPECT_EQ(info.titleLength, 6);
    EXPECT_NE(FormatRomInfo(info).find("\ntitle: A\\xC5B\\x5C C\n"), std::string::npos);
}

// The extended maps' places beyond 4 MiB, the SA-1 by its cartridge type,
// and the notes on chips and on maps the image does not fit.
TEST(RomHeader, ExtendedPlacesAndChipsChooseTheirMaps) {
    struct Case {
        uint32_t size;
        uint32_t at;
        uint8_t mapMode;
        uint8_t chipset;
        RomMap map;
        const char* chip;
        const char* note; // a part of a note, or "" for none
    };
    const Case cases[] = {
        {0x800000, EXHIROM_HEADER_AT, 0x35, 0x02, ROM_MAP_EXHIROM, "none", ""},
        {0x600000, EXHIROM_HEADER_AT, 0x25, 0x00, ROM_MAP_EXHIROM, "none", ""},
        {0x600000, EXLOROM_HEADER_AT, 0x32, 0x02, ROM_MAP_EXLOROM, "none", ""},
        {0x200000, LOROM_HEADER_AT, 0x23, 0x35, ROM_MAP_SA1, "SA-1", ""},
        {0x200000, LOROM_HEADER_AT, 0x23, 0x34, ROM_MAP_SA1, "SA-1", ""},
        // The SA-1 byte alone, or the board byte alone, is LoROM.
        {0x200000, LOROM_HEADER_AT, 0x20, 0x35, ROM_MAP_LOROM, "SA-1", ""},
        {0x200000, LOROM_HEADER_AT, 0x23, 0x02, ROM_MAP_LOROM, "none", ""},
        {0x100000, LOROM_HEADER_AT, 0x20, 0x15, ROM_MAP_LOROM, "Super FX",
         "Super FX code is not 65816 code"},
        {0x400000, LOROM_HEADER_AT, 0x32, 0x45, ROM_MAP_LOROM, "S-DD1",
         "compression hides what it decompresses"},
        // Maps the size does not fit.
        {0x600000, LOROM_HEADER_AT, 0x20, 0x02, ROM_MAP_LOROM, "none",
         "the bytes from 400000 on have no bus address"},
        {0x100000, HIROM_HEADER_AT, 0x25, 0x02, ROM_MAP_HIROM, "none",
         "names the ExHiROM map, but the image holds 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.size << " " << c.at << " "
                                        << int(c.mapMode) << " " << int(c.chipset));
        std::vector<uint8_t> image = RandomBytes(c.size, c.at + c.chipset);
        for (uint32_t place : {LOROM_HEADER_AT, HIROM_HEADER_AT}) // no header there
            std::memset(image.data() + place, 0xFF, ROM_HEADER_SIZE);
        PutHeader(image, c.at, "EXTENDED", c.mapMode, 0x1234, 0x8000);
        image[c.at + 0x16] = c.chipset;
        RomHeaderInfo info;
        ASSERT_TRUE(ReadRomHeader(image.data(), c.size, 0, &info));
        EXPECT_EQ(info.map, c.map);
        EXPECT_EQ(info.headerAt, c.at);
        EXPECT_STREQ(RomChipName(info), c.chip);
        const std::string text = FormatRomInfo(info);
        EXPECT_NE(text.find(std::string("\nchip: ") + c.chip + "\n"), std::string::npos) << text;
        if (*c.note)
            EXPECT_NE(text.find(c.note), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("\nnote: "), std::string::npos) << text;
    }
}

// A header in the mirrored part of an image that is not a power of two
// (the ExHiROM place of a 6 MiB image) counts as often as the sum counts
// it: the checksum the fixer writes is the one the whole image then sums to.
TEST(RomHeader, HeaderChecksumOfAnExtendedPlaceInTheMirroredPart) {
    const uint32_t size = 0x600000;
    std::vector<uint8_t> image = RandomBytes(size, 6);
    PutHeader(image, EXHIROM_HEADER_AT, "SIX MIB", 0x25, 0x1234, 0x8000);
    BreakChecksumPair(image, EXHIROM_HEADER_AT);
    RomHeaderInfo before;
    ASSERT_TRUE(FixRomChecksum(image.data(), size, 0, &before));
    EXPECT_EQ(before.map, ROM_MAP_EXHIROM);
    RomHeaderInfo after;
    ASSERT_TRUE(ReadRomHeader(image.data(), size, 0, &after));
    EXPECT_TRUE(after.checksumOk);
    EXPECT_EQ(after.checksum, ComputeRomChecksum(image.data(), size));
}
