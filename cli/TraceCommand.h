// zova-dis --trace.
#pragma once

#include "Options.h"

// Gives the exit status: 0 done; 1 the ROM, the format files, a log or a
// labels file cannot be read or is refused, an entry is no ROM, the range
// is refused, there is nothing to trace, or an output cannot be written.
int RunTrace(const DisOptions& options);
