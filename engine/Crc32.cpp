#include "Crc32.h"

#include <zlib.h>

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
    uLong value = crc;
    // zlib takes 32-bit lengths: the bytes go in pieces of 1 GiB.
    while (size > 0) {
        const uInt chunk = uInt(size < (size_t(1) << 30) ? size : size_t(1) << 30);
        value = crc32(value, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return uint32_t(value);
}
