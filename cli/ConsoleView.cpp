#include "ConsoleView.h"

#include "RangeText.h"

#include "CFile.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

size_t FindFillerSlowly(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(text[i]) == 0xA0)
            return i;
    return length;
}

// Gives the position of the first 0xA0 among the `length` bytes at `text`,
// or `length` when there is none; with COPY, copies them to `out` as well.
// Lines of 16 to 64 bytes are read in four blocks of 16 that may overlap,
// all inside the line, and searched (and copied) in the same registers.
template <bool COPY> size_t ScanForFiller(char* out, const char* text, size_t length) {
#if defined(__SSE2__)
    if (length >= 16 && length <= 64) {
        const size_t last = length - 16;
        const size_t at1 = last < 16 ? last : 16;
        const size_t at2 = last < 32 ? last : 32;
        const __m128i filler = _mm_set1_epi8(char(0xA0));
        auto block = [&](size_t at) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            if constexpr (COPY)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, filler)))) << at;
        };
        uint64_t found = block(0) | block(at1) | block(at2) | block(last);
        return found ? size_t(std::countr_zero(found)) : length;
    }
#endif
    if constexpr (COPY) {
        std::memcpy(out, text, length);
        return FindFillerSlowly(out, length);
    }
    return FindFillerSlowly(text, length);
}

} // namespace

void Complain(const std::string& message) {
    // Control characters (from a file name, say) never reach the terminal raw.
    std::string shown;
    for (unsigned char c : message) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += char(c);
        }
    }
    std::fprintf(stderr, "zova-dis: %s\n", shown.c_str());
}

int WriteAllTo(int fd, const char* data, size_t length) {
    return WriteAll(fd, data, length) ? 0 : errno;
}

ConsoleView::ConsoleView(const DisOptions& options, int outputFd, int progressFd, size_t bufferSize,
                         const ListingRenderer* tables)
    : m_exportText(options.format == OutputFormat::Text), m_outputFd(outputFd),
      m_progressFd(progressFd), m_notation(EngineNotation(options.notation)),
      m_busMap(BusOffsetMap(options.notation)), m_defaultM(options.m8 ? 1 : 0),
      m_defaultX(options.x8 ? 1 : 0), m_tables(tables),
      m_buffer((bufferSize < 4096 ? 4096 : bufferSize) + SLACK) {}

ConsoleView::~ConsoleView() {
    Flush();
}

bool ConsoleView::WriteOut(const char* data, size_t length) {
    if (m_writeError == 0) {
        m_writeError = WriteAllTo(m_outputFd, data, length);
    }
    return m_writeError == 0;
}

bool ConsoleView::Flush() {
    if (m_fill > 0) {
        WriteOut(m_buffer.data(), m_fill);
        m_fill = 0;
    }
    return m_writeError == 0;
}

void ConsoleView::AddLine(const char* text, int length) {
    size_t n = length > 0 ? size_t(length) : 0;
    if (m_fill + n + 1 + SLACK > m_buffer.size()) {
        Flush();
        if (n + 1 + SLACK > m_buffer.size()) { // longer than the whole buffer
            if (m_exportText) {
                size_t cut = FindFillerSlowly(text, n);
                n = cut < n ? cut : 0;
            }
            WriteOut(text, n);
            WriteOut("\n", 1);
            ++m_lines;
            return;
        }
    }
    char* out = m_buffer.data() + m_fill;
    if (m_exportText) {
        // The export text: what stands before the first 0xA0, or nothing.
        size_t filler = ScanForFiller<true>(out, text, n);
        n = filler < n ? filler : 0;
    } else {
        std::memcpy(out, text, n);
    }
    out[n] = '\n';
    m_fill += n + 1;
    ++m_lines;
}

size_t ConsoleView::WriteCutText(const DecodedInstruction& insn, char* out) const {
    // The bytes that exist, as data, behind the line's offset and byte columns.
    size_t n = size_t(m_tables->WriteLine(insn, m_notation, out, LinePlans::Part::Export));
    const char* tab = static_cast<const char*>(std::memchr(out, '\t', n));
    n = tab ? size_t(tab - out) + 1 : n;
    std::memcpy(out + n, ".byte ", 6);
    n += 6;
    for (int i = 0; i < insn.available; ++i) {
        if (i)
            out[n++] = ',';
        out[n++] = '$';
        WriteHex2(out + n, insn.bytes[i]);
        n += 2;
    }
    return size_t(LinePlans::TrimmedLength(out, int(n)));
}

void ConsoleView::ShowProgress(int position) {
    m_lastPosition = position;
    char text[32];
    int n = std::snprintf(text, sizeof text, "\rzova-dis: %3d%%", position);
    if (n > 0 && ::write(m_progressFd, text, size_t(n)) < 0) {
        // A progress display that cannot be written is left out.
    }
}

void ConsoleView::Elapsed(const char* text) {
    if (m_progressFd < 0)
        return;
    char line[64];
    int n = std::snprintf(line, sizeof line, "\rzova-dis: %3d%%, %s ms\n",
                          m_lastPosition < 0 ? 100 : m_lastPosition, text);
    if (n > 0 && ::write(m_progressFd, line, size_t(n)) < 0) {
        // As above.
    }
}
