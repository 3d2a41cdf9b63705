// The CRC-32 of zlib (the one that BPS patches and code/data logs carry),
// over buffers of any length.
#pragma once

#include <cstddef>
#include <cstdint>

// `crc` continued over `size` bytes at `data`; start with 0.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size);
