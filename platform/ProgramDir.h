#pragma once

#include "CString.h"

// Directory of the running program file, without a trailing separator,
// taken from the kernel's link to the executable (no length limit).
// Empty when it cannot be found.
CString GetProgramDirectory();
