#include "Run.h"

#include "Clock.h"
#include "Decoder.h"
#include "FormatTables.h"
#include "LinePlan.h"
#include "ListingRows.h"
#include "Notation.h"
#include "Thread.h"

#include <memory>

RunBindings g_runBindings;
std::atomic<uint8_t> g_isRunning{0};
std::atomic<int> g_stopRequested{0};
std::atomic<uint32_t> g_startOffset{0};

namespace {

// 1 from a successful LaunchRun until its thread has finished the run.
std::atomic<int> g_runSlot{0};

bool BindingsComplete(const RunBindings& b) {
    return b.listing && b.progress && b.offsetModeCombo && b.rangeModeCombo && b.listingState &&
           b.accIs8Bit && b.indexIs8Bit && b.endText && b.startText && b.timeEdit && b.startButton;
}

int ReadFlag(RunIntSetting* setting) {
    return setting->Get() != 0 ? 1 : 0;
}

// Percent per unit of the range; 0 for an empty range, whose first
// instruction already ends the run before any position is sent.
double ProgressScale(uint32_t units) {
    return units ? 100.0 / double(units) : 0.0;
}

unsigned RunThreadMain(void* bindings) {
    DisassemblyThread(bindings);
    g_runSlot.store(0, std::memory_order_release);
    g_runSlot.notify_all();
    return 0;
}

} // namespace

unsigned DisassemblyThread(void*) {
    // The bindings are taken once: a run talks to the views it started with.
    const RunBindings b = g_runBindings;
    const uint32_t startTime = timeGetTime();
    if (!BindingsComplete(b))
        return 0;

    int defaultM = ReadFlag(b.accIs8Bit);
    int defaultX = ReadFlag(b.indexIs8Bit);
    const int rangeMode = b.rangeModeCombo->GetCurSel();
    const int savedSelection = b.listingState->GetCurSel();
    const int savedTop = b.listingState->GetTopIndex();
    const uint8_t offsetMode = uint8_t(b.offsetModeCombo->GetCurSel());
    g_offsetMode.store(offsetMode);
    const uint32_t start = ParseOffset(b.startText->Get(), offsetMode);
    g_startOffset.store(start);
    uint32_t byteCount = 0;
    uint32_t opcodeCount = 0;

    const CString endText = b.endText->Get();
    uint32_t endValue;
    double scale;
    switch (rangeMode) {
    case RANGE_END_OFFSET:
        endValue = ParseOffset(endText, offsetMode);
        if (endValue < start || endValue > 0x7FFFFFFFu)
            return 0;
        scale = ProgressScale(endValue - start);
        break;
    case RANGE_BYTE_COUNT:
    case RANGE_OPCODE_COUNT:
        // Counts are decimal whatever the notation.
        endValue = ParseOffset(endText, OFFSET_DECIMAL);
        scale = ProgressScale(endValue);
        break;
    default:
        return 0; // no range mode chosen: refused like a bad range
    }

    // The tables in plain arrays and a plan for every line, made once; a
    // listing that keeps codes writes its lines with them later.
    const auto renderer = std::make_shared<const ListingRenderer>();
    const DecoderTables& tables = renderer->Tables();
    const LinePlans& plans = renderer->Plans();

    b.listingState->ResetContent();
    const bool keepsCodes = b.listing->KeepsCodes();
    if (keepsCodes)
        b.listing->SetRenderer(renderer);
    b.progress->SetPos(0);
    b.startButton->SetWindowText("Stop");

    FlagTracker flags;
    flags.Reset(defaultM, defaultX);
    g_isRunning.store(1);
    g_romImage.Seek(start);

    // The image's end is the end of every range: an instruction cut by it is
    // listed with the bytes that are there, and the run then ends as if its
    // range were used up.
    const uint64_t imageEnd = RomEndOffset();
    const uint8_t* const data = g_romImage.Data();
    const uint64_t size = g_romImage.GetSize();
    const uint64_t base = uint64_t(int64_t(g_romImage.GetBase()));
    uint64_t position = start;
    char line[LineRenderer::TEXT_ROOM];
    DecodedInstruction insn;
    bool more = DecodeAt(tables, position, flags.M(), flags.X(), &insn);
    while (more) {
        const unsigned notation = g_offsetMode.load(std::memory_order_relaxed);
        const uint32_t lineOffset = uint32_t(position);
        const uint64_t at = position + base;
        const int planIndex = LinePlans::Index(data[at], flags.M(), flags.X());
        const LinePlan& plan = plans.PlanAt(planIndex);
        uint8_t opcode, operand;
        uint32_t instructionLength;
        bool cut = false;
        if (size - at >= 4 && notation <= OFFSET_LOROM && plan.kind != LinePlan::UNPLANNED) {
            // The common case: the line from its plan and the image's bytes.
            const uint8_t* bytes = data + at;
            if (keepsCodes)
                b.listing->AddCode(
                    ListingRenderer::Planned(lineOffset, bytes, planIndex, notation));
            else
                b.listing->AddString(line,
                                     plans.WriteBytes(bytes, planIndex, lineOffset, notation, line),
                                     lineOffset);
            opcode = bytes[0];
            operand = plan.instructionLength > 1 ? bytes[1] : 0;
            instructionLength = plan.instructionLength;
            position += plan.instructionLength;
        } else {
            if (!DecodeAt(tables, position, flags.M(), flags.X(), &insn))
                break;
            const LineCode code = ListingRenderer::Decoded(insn, notation);
            if (keepsCodes)
                b.listing->AddCode(code);
            else
                b.listing->AddString(line, renderer->Render(code, line), lineOffset);
            opcode = insn.bytes[0];
            operand = insn.bytes[1];
            instructionLength = uint32_t(insn.length);
            cut = insn.IsCut();
            position = insn.offset + uint64_t(insn.available);
        }
        if (flags.Apply(opcode, operand)) {
            b.listing->AddString("", 0, lineOffset);
            defaultM = ReadFlag(b.accIs8Bit);
            defaultX = ReadFlag(b.indexIs8Bit);
            flags.SetFlags(defaultM, defaultX);
        }
        byteCount += instructionLength;
        opcodeCount += 1;

        const uint32_t lastRead = uint32_t(position) - 1;
        bool goOn;
        double progress;
        switch (rangeMode) {
        case RANGE_END_OFFSET:
            goOn = lastRead < endValue;
            progress = double(lastRead - start) * scale;
            break;
        case RANGE_BYTE_COUNT:
            goOn = byteCount < endValue;
            progress = double(byteCount) * scale;
            break;
        default:
            goOn = opcodeCount < endValue;
            progress = double(opcodeCount) * scale;
            break;
        }
        if (goOn && (cut || position >= imageEnd))
            goOn = false;
        if (goOn)
            b.progress->SetPos(int(progress));
        else
            g_stopRequested.store(1);
        if (g_stopRequested.load(std::memory_order_relaxed))
            break;
    }
    // The range used up, the image's end reached or a stop requested.
    g_stopRequested.store(1);
    b.progress->SetPos(100);
    g_romImage.Seek(position);

    const uint32_t elapsed = timeGetTime() - startTime;
    b.timeEdit->SetWindowText(FormatNumber(elapsed, 10, 6));
    if (savedSelection >= 0) {
        b.listingState->SetTopIndex(savedTop);
        b.listingState->SetCurSel(savedSelection);
    }
    g_stopRequested.store(0);
    g_isRunning.store(0);
    b.startButton->SetWindowText("Start");
    return 0;
}

bool LaunchRun() {
    int idle = 0;
    if (!g_runSlot.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return false;
    if (!AfxBeginThread(RunThreadMain, &g_runBindings)) {
        g_runSlot.store(0, std::memory_order_release);
        g_runSlot.notify_all();
        return false;
    }
    return true;
}

bool RunExists() {
    return g_runSlot.load(std::memory_order_acquire) != 0;
}

void WaitForRunToEnd() {
    for (int state = g_runSlot.load(std::memory_order_acquire); state != 0;
         state = g_runSlot.load(std::memory_order_acquire))
        g_runSlot.wait(state, std::memory_order_acquire);
}
