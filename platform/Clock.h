#pragma once

#include <cstdint>

// Milliseconds on a steady clock with 1 ms resolution, wrapping at 2^32,
// for measuring elapsed times by unsigned subtraction.
uint32_t timeGetTime();
