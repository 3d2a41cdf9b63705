// The run view of zova-dis: settings from the options, listing lines
// streamed through a large buffer to a file descriptor (never kept), and
// progress and elapsed time on another descriptor when asked for.
#pragma once

#include "Options.h"
#include "RunView.h"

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

class ConsoleView {
public:
    // `outputFd` takes the lines; `progressFd` the progress, or -1 for none.
    ConsoleView(const DisOptions& options, int outputFd, int progressFd,
                size_t bufferSize = size_t(1) << 18);
    ConsoleView(const ConsoleView&) = delete;
    ConsoleView& operator=(const ConsoleView&) = delete;
    ~ConsoleView();

    RunBindings Bindings();
    // Writes what the buffer still holds; false when a write failed.
    bool Flush();

    // The run accepted its range (it cleared the listing).
    bool Started() const { return m_started; }
    uint64_t LinesWritten() const { return m_lines; }
    // errno of the first failed write, 0 when none failed.
    int WriteError() const { return m_writeError; }
    // The end text the run reads; set before the run.
    void SetEnd(int rangeMode, const std::string& endText) {
        m_rangeMode = rangeMode;
        m_endText = endText;
    }

private:
    bool WriteOut(const char* data, size_t length);
    void AddLine(const char* text, int length);
    void Progress(int position);
    void Elapsed(const char* text);

    struct Listing : RunListBox {
        ConsoleView* view = nullptr;
        int GetCurSel() override { return -1; }
        int GetTopIndex() override { return 0; }
        void ResetContent() override { view->m_started = true; }
        void AddString(const char* text, int length, uint32_t) override {
            view->AddLine(text, length);
        }
        void SetTopIndex(int) override {}
        void SetCurSel(int) override {}
    };
    struct ProgressBar : RunProgressBar {
        ConsoleView* view = nullptr;
        void SetPos(int position) override { view->Progress(position); }
    };
    struct Combo : RunComboBox {
        const int* value = nullptr;
        int GetCurSel() override { return *value; }
    };
    struct Flag : RunIntSetting {
        int value = 0;
        int Get() override { return value; }
    };
    struct Text : RunTextSetting {
        const std::string* value = nullptr;
        CString Get() override { return CString(*value); }
    };
    struct TimeField : RunTextControl {
        ConsoleView* view = nullptr;
        void SetWindowText(const char* text) override { view->Elapsed(text); }
    };
    struct Caption : RunTextControl {
        void SetWindowText(const char*) override {}
    };

    const bool m_exportText; // cut each line before its first 0xA0
    const int m_outputFd;
    const int m_progressFd;
    int m_notation;
    int m_rangeMode;
    std::string m_startText;
    std::string m_endText;
    std::vector<char> m_buffer;
    size_t m_fill = 0;
    int m_lastPosition = -1;
    bool m_started = false;
    uint64_t m_lines = 0;
    int m_writeError = 0;

    Listing m_listing;
    ProgressBar m_progress;
    Combo m_offsetCombo;
    Combo m_rangeCombo;
    Flag m_acc;
    Flag m_index;
    Text m_end;
    Text m_start;
    TimeField m_time;
    Caption m_caption;
};
