// The listing output of zova-dis: lines streamed through a large buffer to
// a file descriptor (never kept), and progress and elapsed time on another
// descriptor when asked for.
#pragma once

#include "ListingRows.h"
#include "Options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What every zova-dis command says on standard error: "zova-dis: message".
void Complain(const std::string& message);

// Writes all `length` bytes to `fd`, retrying short writes and
// interruptions; gives 0, or the errno of the failure (EIO for a write that
// made no progress).
int WriteAllTo(int fd, const char* data, size_t length);

// zova-dis's sink of the linear walk (Walk.h): each line written into a
// large buffer in the options' notation, the buffer written out when full.
class ConsoleView {
public:
    // `outputFd` takes the lines; `progressFd` the progress, or -1 for none.
    // `tables` write the instructions' lines (Instruction); without them
    // only whole lines can be added (AddLine).
    ConsoleView(const DisOptions& options, int outputFd, int progressFd,
                size_t bufferSize = size_t(1) << 18, const ListingRenderer* tables = nullptr);
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;
    ~ConsoleView();

    // The walk's sink.
    bool Instruction(const DecodedInstruction& insn);
    // The separator line; the walk goes on with the options' flags.
    void Separator(const DecodedInstruction&, int* m, int* x) {
        AddLine("", 0);
        *m = m_defaultM;
        *x = m_defaultX;
    }
    // Shown only when it changes (the walk gives it after every instruction).
    void Progress(int position) {
        if (m_progressFd >= 0 && position != m_lastPosition)
            ShowProgress(position);
    }
    // A write failed: nothing more can be written, so the walk ends early.
    bool Stopped() const { return m_writeError != 0; }

    // One line as it stands (an export text is cut before its first 0xA0).
    void AddLine(const char* text, int length);
    // The elapsed time "hhhhhh" behind the progress, at the end.
    void Elapsed(const char* text);
    // Writes what the buffer still holds; false when a write failed.
    bool Flush();

    uint64_t LinesWritten() const { return m_lines; }
    // errno of the first failed write, 0 when none failed.
    int WriteError() const { return m_writeError; }

private:
    void ShowProgress(int position);
    bool WriteOut(const char* data, size_t length);

    const bool m_exportText; // cut each line before its first 0xA0
    const int m_outputFd;
    const int m_progressFd;
    const unsigned m_notation;
    const int m_defaultM;
    const int m_defaultX;
    const ListingRenderer* m_tables;
    std::vector<char> m_buffer;
    size_t m_fill = 0;
    int m_lastPosition = -1;
    uint64_t m_lines = 0;
    int m_writeError = 0;
};
