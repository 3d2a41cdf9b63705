// The disassembly run: decodes the ROM image from a start offset into
// listing lines on a worker thread, through the bindings of RunView.h.
#pragma once

#include "Range.h"
#include "RunView.h"

#include <atomic>
#include <cstdint>

extern RunBindings g_runBindings;           // filled by whoever shows the run
extern std::atomic<uint8_t> g_isRunning;    // set and cleared by the run
extern std::atomic<int> g_stopRequested;    // a stop request, or the end of the range
extern std::atomic<uint32_t> g_startOffset; // the parsed start offset of the current run

// The run itself; the argument (the address of the bindings) is not used:
// the run works on g_runBindings. It reads the settings, resolves the range
// (a refused range changes nothing but the message line, which says why)
// and walks it into the listing. Gives 0.
unsigned DisassemblyThread(void* bindings);

// Starts DisassemblyThread on a new thread unless a run exists already
// (starting, going, or ending). Gives true when it started one. This is the
// only way runs are started, so there is never more than one, including in
// the moments before a new run sets g_isRunning. `ended` (when given) is
// called on the run's thread once the run no longer exists.
bool LaunchRun(void (*ended)() = nullptr);

// What the message line says of a refused range; null for an accepted one.
const char* RefusalMessage(RangeVerdict verdict);
// True from a successful LaunchRun until that run's thread has finished.
bool RunExists();
// Blocks until no run exists (for front ends without a window, and for the
// end of the program, so that no run outlives the images it reads).
void WaitForRunToEnd();
