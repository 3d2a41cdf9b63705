// zova-dis as the trace tests run it: the built program with arguments,
// and the path of a tracer fixture the build assembled.
#pragma once

#include "ProgramRun.h"

#include <string>
#include <vector>

inline test_programs::Result Dis(const std::vector<std::string>& args) {
    return test_programs::RunProgram(ZOVA_DIS, args);
}

inline std::string Fixture(const char* name) {
    return std::string(ZOVA_TRACE_FIXTURE_DIR) + "/" + name;
}
