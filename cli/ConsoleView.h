// The listing output of zova-dis: lines streamed through a large buffer to
// a file descriptor (never kept), and progress and elapsed time on another
// descriptor when asked for.
#pragma once

#include "ListingRows.h"
#include "MemoryMap.h"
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

    // The walk's sink: the line straight into the buffer. Inline, so that
    // the walk and the line writer make one loop.
    [[gnu::always_inline]] bool Instruction(const DecodedInstruction& insn) {
        // The line writers need LISTING_LINE_ROOM.
        if (m_fill + LISTING_LINE_ROOM + 1 + SLACK > m_buffer.size()) [[unlikely]]
            Flush();
        char* out = m_buffer.data() + m_fill;
        size_t n;
        if (m_exportText && insn.IsCut()) [[unlikely]] {
            n = WriteCutText(insn, out);
        } else {
            // The text ends where the line's plan says, without the blank
            // of an implied instruction.
            n = size_t(m_tables->WriteLine(insn, m_notation, out,
                                           m_exportText ? LinePlans::Part::ExportTrimmed
                                                        : LinePlans::Part::Whole));
        }
        PutBusOffset(out, insn);
        out[n] = '\n';
        m_fill += n + 1;
        ++m_lines;
        return true;
    }
    // The same for an instruction not cut by the image's end, with four
    // bytes from its opcode on in the image.
    [[gnu::always_inline]] bool CommonInstruction(const DecodedInstruction& insn) {
        const LinePlans& plans = m_tables->Plans();
        const int index = m_tables->Tables().IndexOf(insn.info);
        const LinePlan& plan = plans.PlanAt(index);
        if (m_notation > OFFSET_LOROM || plan.kind == LinePlan::UNPLANNED) [[unlikely]]
            return Instruction(insn);
        if (m_fill + LISTING_LINE_ROOM + 1 + SLACK > m_buffer.size()) [[unlikely]]
            Flush();
        char* out = m_buffer.data() + m_fill;
        const size_t whole =
            size_t(plans.WriteBytes(insn.image, index, uint32_t(insn.offset), m_notation, out));
        const size_t n = m_exportText ? plan.trimmedLength : whole;
        PutBusOffset(out, insn);
        out[n] = '\n';
        m_fill += n + 1;
        ++m_lines;
        return true;
    }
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

    // Room behind the buffer's fill for whole-block copies.
    static constexpr size_t SLACK = 64;

private:
    // Under a further map's notation, the line's offset becomes the map's
    // bus address.
    [[gnu::always_inline]] void PutBusOffset(char* line, const DecodedInstruction& insn) const {
        if (m_busMap) [[unlikely]]
            WriteLineBusAddress(line, *m_busMap, insn.offset);
    }
    // The export text of an instruction cut by the image's end at `out`;
    // gives its length.
    size_t WriteCutText(const DecodedInstruction& insn, char* out) const;
    void ShowProgress(int position);
    bool WriteOut(const char* data, size_t length);

    const bool m_exportText; // cut each line before its first 0xA0
    const int m_outputFd;
    const int m_progressFd;
    const unsigned m_notation;       // the engine's notation (EngineNotation)
    const MemoryMap* const m_busMap; // BusOffsetMap of the options' notation
    const int m_defaultM;
    const int m_defaultX;
    const ListingRenderer* m_tables;
    std::vector<char> m_buffer;
    size_t m_fill = 0;
    int m_lastPosition = -1;
    uint64_t m_lines = 0;
    int m_writeError = 0;
};
