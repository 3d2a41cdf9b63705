// Internal ROM headers for test images.
#pragma once

#include "RomHeader.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Writes a header at `at` of `image`: title, map mode, sizes, country,
// version, checksum and complement, and a reset vector.
inline void PutHeader(std::vector<uint8_t>& image, uint32_t at, const char* title, uint8_t mapMode,
                      uint16_t checksum, uint16_t resetVector) {
    uint8_t* h = image.data() + at;
    std::memset(h, ' ', ROM_TITLE_LENGTH);
    std::memcpy(h, title, std::strlen(title));
    h[0x15] = mapMode;
    h[0x16] = 0x02;
    h[0x17] = 0x0A;
    h[0x18] = 0x03;
    h[0x19] = 0x01;
    h[0x1A] = 0x33;
    h[0x1B] = 0x02;
    uint16_t complement = uint16_t(~checksum);
    h[0x1C] = uint8_t(complement);
    h[0x1D] = uint8_t(complement >> 8);
    h[0x1E] = uint8_t(checksum);
    h[0x1F] = uint8_t(checksum >> 8);
    h[0x3C] = uint8_t(resetVector);
    h[0x3D] = uint8_t(resetVector >> 8);
}

// Makes the header's checksum and complement an inconsistent pair (a
// complement of 0x0000 against a checksum of 0x1234), as a patched ROM has.
inline void BreakChecksumPair(std::vector<uint8_t>& image, uint32_t at) {
    uint8_t* h = image.data() + at;
    h[0x1C] = 0x00;
    h[0x1D] = 0x00;
    h[0x1E] = 0x34;
    h[0x1F] = 0x12;
}
