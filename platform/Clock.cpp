#include "Clock.h"

#include <chrono>

uint32_t timeGetTime() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
