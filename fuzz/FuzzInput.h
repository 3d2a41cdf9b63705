// Helpers shared by the fuzz targets: a reader that takes typed values off
// the front of a fuzz input, and a check that aborts (so that the fuzzer
// records the input) when a promised property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Reads values from the input in order; once it is used up, every value is 0
// and every text empty, so any input, however short, is a valid one.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return uint16_t(Byte() | (Byte() << 8)); }
    uint32_t U32() { return uint32_t(U16()) | (uint32_t(U16()) << 16); }
    bool Bool() { return Byte() & 1; }

    // A byte string of at most `max` bytes whose length comes from the input.
    std::string Text(size_t max) {
        size_t length = max ? Byte() % (max + 1) : 0;
        return Bytes(length);
    }
    // Exactly `count` bytes, or what is left.
    std::string Bytes(size_t count) {
        if (count > Remaining())
            count = Remaining();
        std::string out(reinterpret_cast<const char*>(m_data + m_pos), count);
        m_pos += count;
        return out;
    }
    std::string Rest() { return Bytes(Remaining()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
