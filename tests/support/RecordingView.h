// A run view for tests: it answers the run's reads from plain members and
// records every call the run makes, in order, and keeps the listing as a
// list box would. Install() makes it the view of the next run.
//
// A run and a test never touch it at the same time: the test sets it up
// before it starts the run and reads it after the run has ended (for a run
// on its own thread, after WaitForRunToEnd). Hooks run on the run's thread.
#pragma once

#include "Run.h"
#include "RunView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordingView {
public:
    enum Kind {
        GET_M,          // accIs8Bit
        GET_X,          // indexIs8Bit
        GET_RANGE_MODE, // rangeModeCombo
        GET_OFFSET_MODE,
        GET_SELECTION, // listingState GetCurSel
        GET_TOP_INDEX,
        GET_START_TEXT,
        GET_END_TEXT,
        RESET_CONTENT,
        ADD_STRING,
        SET_POS,
        SET_CAPTION, // startButton
        SET_TIME,    // timeEdit
        SET_TOP_INDEX,
        SET_SELECTION,
        SET_MESSAGE, // messageLine
    };
    struct Call {
        Kind kind;
        std::string text;     // ADD_STRING, SET_CAPTION, SET_TIME, SET_MESSAGE
        int value = 0;        // SET_POS, SET_TOP_INDEX, SET_SELECTION
        uint32_t offset = 0;  // ADD_STRING
        bool viaListingState; // list calls: through listingState (not listing)
    };

    // What the run reads.
    int accIs8Bit = 0;
    int indexIs8Bit = 0;
    int rangeMode = RANGE_END_OFFSET;
    int offsetMode = 0;
    std::string startText = "0";
    std::string endText = "0";
    int selection = -1;
    int topIndex = 0;

    // What the run did.
    std::vector<Call> calls;
    std::vector<std::string> lines; // the listing as it stands
    std::vector<uint32_t> lineOffsets;
    std::string caption = "Start";
    std::string timeText;
    std::string message; // what the message line shows

    // With keepCodes set, the listing asks the run for codes instead of
    // text (RunListBox::KeepsCodes); each code is written into `lines` at
    // once with the run's renderer and kept in `codes`, separators as
    // nullopt, so that a test can write them again later.
    bool keepCodes = false;
    std::shared_ptr<const LineRenderer> renderer;
    std::vector<std::optional<LineCode>> codes;

    // Called after each added line with its index, on the run's thread.
    std::function<void(size_t)> onAddString;
    // Called at each read of the default flags, before the value is given.
    std::function<void(Kind)> onReadFlag;

    RecordingView() {
        m_list.owner = this;
        m_state.owner = this;
        m_state.viaState = true;
        m_progress.owner = this;
        m_offsetCombo.owner = this;
        m_offsetCombo.kind = GET_OFFSET_MODE;
        m_rangeCombo.owner = this;
        m_rangeCombo.kind = GET_RANGE_MODE;
        m_acc.owner = this;
        m_acc.kind = GET_M;
        m_index.owner = this;
        m_index.kind = GET_X;
        m_end.owner = this;
        m_end.kind = GET_END_TEXT;
        m_start.owner = this;
        m_start.kind = GET_START_TEXT;
        m_time.owner = this;
        m_time.kind = SET_TIME;
        m_button.owner = this;
        m_button.kind = SET_CAPTION;
        m_message.owner = this;
        m_message.kind = SET_MESSAGE;
    }
    RecordingView(const RecordingView&) = delete;
    RecordingView& operator=(const RecordingView&) = delete;

    RunBindings Bindings() {
        return RunBindings::Of(m_list, m_progress, m_offsetCombo, m_rangeCombo, m_acc, m_index,
                               m_end, m_start, m_time, m_button, &m_message, &m_state);
    }
    void Install() { g_runBindings = Bindings(); }

    // Every SET_POS value, in order.
    std::vector<int> Positions() const {
        std::vector<int> out;
        for (const Call& c : calls)
            if (c.kind == SET_POS)
                out.push_back(c.value);
        return out;
    }
    // The kinds of all calls, in order.
    std::vector<Kind> Kinds() const {
        std::vector<Kind> out;
        for (const Call& c : calls)
            out.push_back(c.kind);
        return out;
    }
    // Lines that are not separators.
    size_t InstructionLines() const {
        size_t n = 0;
        for (const std::string& line : lines)
            n += !line.empty();
        return n;
    }
    // The listing line cut before its first 0xA0, as the export writes it.
    static std::string ExportText(const std::string& line) {
        size_t at = line.find('\xA0');
        return at == std::string::npos ? std::string() : line.substr(0, at);
    }

private:
    void Record(Kind kind, std::string text = {}, int value = 0, uint32_t offset = 0,
                bool viaState = false) {
        calls.push_back(Call{kind, std::move(text), value, offset, viaState});
    }

    struct List : RunListBox {
        RecordingView* owner = nullptr;
        bool viaState = false;
        int GetCurSel() override {
            owner->Record(GET_SELECTION, {}, 0, 0, viaState);
            return owner->selection;
        }
        int GetTopIndex() override {
            owner->Record(GET_TOP_INDEX, {}, 0, 0, viaState);
            return owner->topIndex;
        }
        void ResetContent() override {
            owner->Record(RESET_CONTENT, {}, 0, 0, viaState);
            owner->lines.clear();
            owner->lineOffsets.clear();
            owner->codes.clear();
            owner->selection = -1;
            owner->topIndex = 0;
        }
        void AddString(const char* text, int length, uint32_t offset) override {
            Add(std::string(text, size_t(length)), offset, std::nullopt);
        }
        bool KeepsCodes() override { return owner->keepCodes; }
        void SetRenderer(std::shared_ptr<const LineRenderer> given) override {
            owner->renderer = std::move(given);
        }
        void AddCode(const LineCode& code) override {
            char text[LineRenderer::TEXT_ROOM];
            const int length = owner->renderer ? owner->renderer->Render(code, text) : 0;
            Add(std::string(text, size_t(length)), code.key, code);
        }
        void Add(std::string line, uint32_t offset, std::optional<LineCode> code) {
            owner->Record(ADD_STRING, line, 0, offset, viaState);
            owner->lines.push_back(std::move(line));
            owner->lineOffsets.push_back(offset);
            owner->codes.push_back(code);
            if (owner->onAddString)
                owner->onAddString(owner->lines.size() - 1);
        }
        void SetTopIndex(int index) override {
            owner->Record(SET_TOP_INDEX, {}, index, 0, viaState);
            owner->topIndex = index;
        }
        void SetCurSel(int index) override {
            owner->Record(SET_SELECTION, {}, index, 0, viaState);
            // A list box selects nothing for an index beyond its last line.
            owner->selection = index >= 0 && size_t(index) < owner->lines.size() ? index : -1;
        }
    };
    struct Progress : RunProgressBar {
        RecordingView* owner = nullptr;
        void SetPos(int position) override { owner->Record(SET_POS, {}, position); }
    };
    struct Combo : RunComboBox {
        RecordingView* owner = nullptr;
        Kind kind = GET_RANGE_MODE;
        int GetCurSel() override {
            owner->Record(kind);
            return kind == GET_RANGE_MODE ? owner->rangeMode : owner->offsetMode;
        }
    };
    struct Flag : RunIntSetting {
        RecordingView* owner = nullptr;
        Kind kind = GET_M;
        int Get() override {
            owner->Record(kind);
            if (owner->onReadFlag)
                owner->onReadFlag(kind);
            return kind == GET_M ? owner->accIs8Bit : owner->indexIs8Bit;
        }
    };
    struct Text : RunTextSetting {
        RecordingView* owner = nullptr;
        Kind kind = GET_START_TEXT;
        CString Get() override {
            owner->Record(kind);
            return CString(kind == GET_START_TEXT ? owner->startText : owner->endText);
        }
    };
    struct Control : RunTextControl {
        RecordingView* owner = nullptr;
        Kind kind = SET_CAPTION;
        void SetWindowText(const char* text) override {
            owner->Record(kind, text);
            (kind == SET_CAPTION ? owner->caption
             : kind == SET_TIME  ? owner->timeText
                                 : owner->message) = text;
        }
    };

    List m_list;
    List m_state;
    Progress m_progress;
    Combo m_offsetCombo;
    Combo m_rangeCombo;
    Flag m_acc;
    Flag m_index;
    Text m_end;
    Text m_start;
    Control m_time;
    Control m_button;
    Control m_message;
};
