// The entry point of the trace; the tracer itself is engine/trace/Tracer.h.
#include "Trace.h"

#include "trace/Tracer.h"

TraceResult Trace(const DecoderTables& tables, const RomBytes& rom, const TraceOptions& options) {
    return trace::Tracer(tables, rom, options).Run();
}
