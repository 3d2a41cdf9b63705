// The disassembly run: decodes the ROM image from a start offset into
// listing lines on a worker thread, through the bindings of RunView.h.
#pragma once

#include "RunView.h"

#include <atomic>
#include <cstdint>

enum RangeMode { RANGE_END_OFFSET = 0, RANGE_BYTE_COUNT = 1, RANGE_OPCODE_COUNT = 2 };

extern RunBindings g_runBindings;           // filled by whoever shows the run
extern std::atomic<uint8_t> g_isRunning;    // set and cleared by the run
extern std::atomic<int> g_stopRequested;    // a stop request, or the end of the range
extern std::atomic<uint32_t> g_startOffset; // the parsed start offset of the current run

// The run itself; the argument (the address of the bindings) is not used:
// the run works on g_runBindings. Gives 0.
unsigned DisassemblyThread(void* bindings);

// Starts DisassemblyThread on a new thread unless a run exists already
// (starting, going, or ending). Gives true when it started one. This is the
// only way runs are started, so there is never more than one, including in
// the moments before a new run sets g_isRunning.
bool LaunchRun();
// True from a successful LaunchRun until that run's thread has finished.
bool RunExists();
// Blocks until no run exists (for front ends without a window, and for the
// end of the program, so that no run outlives the images it reads).
void WaitForRunToEnd();
