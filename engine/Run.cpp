#include "Run.h"

#include "Clock.h"
#include "Decoder.h"
#include "FormatTables.h"
#include "LinePlan.h"
#include "ListingRows.h"
#include "Notation.h"
#include "Thread.h"
#include "Walk.h"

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

// What a run's thread is started with.
struct RunStart {
    void (*ended)();
};

unsigned RunThreadMain(void* argument) {
    const RunStart start = *static_cast<RunStart*>(argument);
    delete static_cast<RunStart*>(argument);
    DisassemblyThread(&g_runBindings);
    g_runSlot.store(0, std::memory_order_release);
    g_runSlot.notify_all();
    if (start.ended)
        start.ended();
    return 0;
}

// The walk's sink of a run: each line into the listing (as its text, or as
// its code for a listing that keeps codes), in the notation that stands
// when it is written; the default flags read anew at every separator; the
// user's Stop through g_stopRequested.
class ListingSink {
public:
    ListingSink(const RunBindings& b, const ListingRenderer& renderer, bool keepsCodes)
        : m_b(b), m_renderer(renderer), m_keepsCodes(keepsCodes) {}

    bool Instruction(const DecodedInstruction& insn) {
        const unsigned notation = g_offsetMode.load(std::memory_order_relaxed);
        if (!m_keepsCodes) {
            m_b.listing->AddString(m_line, m_renderer.WriteLine(insn, notation, m_line),
                                   uint32_t(insn.offset));
            return true;
        }
        const int planIndex = m_renderer.Tables().IndexOf(insn.info);
        if (notation <= OFFSET_LOROM && insn.image &&
            m_renderer.Plans().PlanAt(planIndex).kind != LinePlan::UNPLANNED)
            m_b.listing->AddCode(
                ListingRenderer::Planned(uint32_t(insn.offset), insn.image, planIndex, notation));
        else
            m_b.listing->AddCode(ListingRenderer::Decoded(insn, notation));
        return true;
    }
    void Separator(const DecodedInstruction& insn, int* m, int* x) {
        m_b.listing->AddString("", 0, uint32_t(insn.offset));
        *m = ReadFlag(m_b.accIs8Bit);
        *x = ReadFlag(m_b.indexIs8Bit);
    }
    void Progress(int position) { m_b.progress->SetPos(position); }
    bool Stopped() { return g_stopRequested.load(std::memory_order_relaxed) != 0; }

private:
    const RunBindings& m_b;
    const ListingRenderer& m_renderer;
    const bool m_keepsCodes;
    char m_line[LineRenderer::TEXT_ROOM];
};

} // namespace

const char* RefusalMessage(RangeVerdict verdict) {
    switch (verdict) {
    case RANGE_END_BEFORE_START:
        return "End offset below start";
    case RANGE_END_ABOVE_LIMIT:
        return "End offset above 7FFFFFFF";
    case RANGE_START_BEYOND_IMAGE:
        return "Start at or beyond ROM end";
    case RANGE_NO_MODE:
        return "No range mode chosen";
    case RANGE_ACCEPTED:
        break;
    }
    return nullptr;
}

unsigned DisassemblyThread(void*) {
    // The bindings are taken once: a run talks to the views it started with.
    const RunBindings b = g_runBindings;
    const uint32_t startTime = timeGetTime();
    if (!BindingsComplete(b))
        return 0;

    const int defaultM = ReadFlag(b.accIs8Bit);
    const int defaultX = ReadFlag(b.indexIs8Bit);
    RangeRequest request;
    request.rangeMode = b.rangeModeCombo->GetCurSel();
    const int savedSelection = b.listingState->GetCurSel();
    const int savedTop = b.listingState->GetTopIndex();
    const uint8_t offsetMode = uint8_t(b.offsetModeCombo->GetCurSel());
    g_offsetMode.store(offsetMode);
    const CString startText = b.startText->Get();
    const CString endText = b.endText->Get();
    request.startText = startText;
    request.endText = endText;
    request.notation = offsetMode;
    const RomBytes rom = RomBytes::Of(g_romImage);
    ResolvedRange range;
    const RangeVerdict verdict = ResolveRange(request, rom, &range);
    g_startOffset.store(uint32_t(range.start));
    if (verdict != RANGE_ACCEPTED) {
        // Refused: nothing is cleared or shown but the reason.
        if (b.messageLine)
            b.messageLine->SetWindowText(RefusalMessage(verdict));
        return 0;
    }

    // The tables in plain arrays and a plan for every line, made once; a
    // listing that keeps codes writes its lines with them later.
    const auto renderer = std::make_shared<const ListingRenderer>();

    b.listingState->ResetContent();
    const bool keepsCodes = b.listing->KeepsCodes();
    if (keepsCodes)
        b.listing->SetRenderer(renderer);
    b.progress->SetPos(0);
    // Going before "Stop" shows: a click on "Stop" always finds the run
    // going, never one that has yet to mark itself.
    g_isRunning.store(1);
    b.startButton->SetWindowText("Stop");

    ListingSink sink(b, *renderer, keepsCodes);
    const uint64_t position = WalkLinear(renderer->Tables(), rom, range, defaultM, defaultX, sink);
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

bool LaunchRun(void (*ended)()) {
    int idle = 0;
    if (!g_runSlot.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return false;
    auto* start = new RunStart{ended};
    if (!AfxBeginThread(RunThreadMain, start)) {
        delete start;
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
