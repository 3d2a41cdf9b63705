// A trace of a ROM image with its labels, and the input the trace writers
// take from them: what the trace output and rows tests set up.
#pragma once

#include "Decoder.h"
#include "Trace.h"
#include "TraceOutput.h"

struct TracedRom {
    TraceResult trace;
    TraceLabels labels;
    DecoderTables tables;
    RomBytes rom;

    TraceWriteInput Input(TraceSpan span, unsigned notation = OFFSET_HEX) const {
        TraceWriteInput in;
        in.tables = &tables;
        in.rom = rom;
        in.trace = &trace;
        in.labels = &labels;
        in.span = span;
        in.notation = notation;
        return in;
    }
    // The whole file, copier header included.
    TraceSpan Whole() const { return {-rom.base, int64_t(rom.End())}; }
};
