#include "ConsoleView.h"

#include "Run.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Room behind the buffer's fill for whole-block copies.
constexpr size_t SLACK = 64;

size_t FindFillerSlowly(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(text[i]) == 0xA0)
            return i;
    return length;
}

// Copies the `length` bytes at `text` to `out` and gives the position of
// the first 0xA0 among them, or `length` when there is none. Lines of 16 to
// 64 bytes are copied in four blocks of 16 that may overlap, all inside the
// line, and searched in the same registers.
size_t CopyAndFindFiller(char* out, const char* text, size_t length) {
#if defined(__SSE2__)
    if (length >= 16 && length <= 64) {
        const size_t last = length - 16;
        const size_t at1 = last < 16 ? last : 16;
        const size_t at2 = last < 32 ? last : 32;
        const __m128i filler = _mm_set1_epi8(char(0xA0));
        auto block = [&](size_t at) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, filler)))) << at;
        };
        uint64_t found = block(0) | block(at1) | block(at2) | block(last);
        return found ? size_t(std::countr_zero(found)) : length;
    }
#endif
    std::memcpy(out, text, length);
    return FindFillerSlowly(out, length);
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
    while (length > 0) {
        ssize_t done = ::write(fd, data, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        data += done;
        length -= size_t(done);
    }
    return 0;
}

ConsoleView::ConsoleView(const DisOptions& options, int outputFd, int progressFd, size_t bufferSize)
    : m_exportText(options.format == OutputFormat::Text), m_outputFd(outputFd),
      m_progressFd(progressFd), m_notation(options.notation), m_rangeMode(options.rangeMode),
      m_startText(options.startText), m_endText(options.endText),
      m_buffer((bufferSize < 4096 ? 4096 : bufferSize) + SLACK) {
    m_listing.view = this;
    m_progress.view = this;
    m_offsetCombo.value = &m_notation;
    m_rangeCombo.value = &m_rangeMode;
    m_acc.value = options.m8 ? 1 : 0;
    m_index.value = options.x8 ? 1 : 0;
    m_end.value = &m_endText;
    m_start.value = &m_startText;
    m_time.view = this;
}

ConsoleView::~ConsoleView() {
    Flush();
}

RunBindings ConsoleView::Bindings() {
    RunBindings b;
    b.listing = &m_listing;
    b.progress = &m_progress;
    b.offsetModeCombo = &m_offsetCombo;
    b.rangeModeCombo = &m_rangeCombo;
    b.listingState = &m_listing;
    b.accIs8Bit = &m_acc;
    b.indexIs8Bit = &m_index;
    b.endText = &m_end;
    b.startText = &m_start;
    b.timeEdit = &m_time;
    b.startButton = &m_caption;
    return b;
}

bool ConsoleView::WriteOut(const char* data, size_t length) {
    if (m_writeError == 0) {
        m_writeError = WriteAllTo(m_outputFd, data, length);
        if (m_writeError != 0)
            g_stopRequested.store(1); // nothing more can be written: end the run early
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
        size_t filler = CopyAndFindFiller(out, text, n);
        n = filler < n ? filler : 0;
    } else {
        std::memcpy(out, text, n);
    }
    out[n] = '\n';
    m_fill += n + 1;
    ++m_lines;
}

void ConsoleView::Progress(int position) {
    if (m_progressFd < 0 || position == m_lastPosition)
        return;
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
