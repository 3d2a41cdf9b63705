// Text for a Ca65Sink gathered in one large block and handed over whole, so
// that writers of long outputs make no call per line.
#pragma once

#include "Ca65Writer.h"
#include "Notation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class SinkBuffer {
public:
    static constexpr size_t SIZE = size_t(1) << 18;
    // The most one Room may ask for.
    static constexpr size_t MAX_ROOM = 1024;

    explicit SinkBuffer(Ca65Sink& sink) : m_sink(sink), m_buffer(new char[SIZE]) {}
    // Room for `need` characters (at most MAX_ROOM) behind what is held.
    char* Room(size_t need = 256) {
        if (SIZE - m_used < need)
            Flush();
        return m_buffer.get() + m_used;
    }
    // Keeps what was written into the room up to `end`.
    void Commit(const char* end) { m_used = size_t(end - m_buffer.get()); }
    // Hands what is held to the sink; false once the sink has refused text.
    bool Flush() {
        if (m_ok && m_used > 0)
            m_ok = m_sink.Write(m_buffer.get(), m_used);
        m_used = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    Ca65Sink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    bool m_ok = true;
};

// A sink that keeps only the count of what it is given: for measuring
// writers without the cost of keeping their text.
class CountingSink : public Ca65Sink {
public:
    bool Write(const char*, size_t length) override {
        bytes += length;
        return true;
    }
    uint64_t bytes = 0;
};

inline char* PutText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// `value` in decimal, without leading zeros.
inline char* PutDecimal(char* p, uint32_t value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        *p++ = digits[--n];
    return p;
}

// `digits` upper-case hexadecimal digits of `value`, two at a time from the last.
inline char* PutHex(char* p, uint64_t value, int digits) {
    int i = digits;
    for (; i >= 2; i -= 2, value >>= 8)
        WriteHex2(p + i - 2, uint8_t(value));
    if (i == 1)
        p[0] = HEX_PAIRS.text[2 * (value & 15) + 1];
    return p + digits;
}
