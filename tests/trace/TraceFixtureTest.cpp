// The tracer on the ca65-built fixtures, scored against their debug
// information: from the vectors alone, and with the entries a user would
// add for the code that only a pointer in RAM or a string behind a call
// hides from it.
#include "TableSet.h"
#include "Trace.h"
#include "TraceInvariants.h"
#include "TraceScore.h"
#include "trace/Report.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Case {
    const char* fixture;
    const char* entry; // a label to add as an entry, or nullptr
    TraceWidths widths;
    double coverage; // at least
};

// From the vectors, LoROM finds what follows the call that prints the string
// behind it (the main loop and everything only it reaches), and FastROM the
// routine reached through a pointer in RAM that its code stored there. The
// state machine finds its states through a table read into RAM, the code
// behind texts printed by a routine that moves its return address on the
// stack, and the routines its NMI handler runs through RAM. The stress fixture's data,
// behind a call that never returns, branches that are always taken and tables, stays data.
// The objects fixture's states are found through what its code stores to RAM, its
// trampoline, copied routine and long pointer too; the homebrew fixture, its header
// zeroed, through the emulation bit across a call, the handler two vectors share and
// a routine found behind another that calls it. The game of 256 KiB finds its
// objects' many states, the steps picked from the words behind a call of
// its execute-pointer routine and what those reach (its scene loaders,
// called through long pointers copied from a table, stay data); the test
// program, the first tests its table names (the table ends at the first
// that runs REP of no bits, a sign of data in a table's entry), the pieces
// of the others the gap scan finds, not the tests of its next bank, called
// through long pointers.
const Case CASES[] = {
    {"lorom", nullptr, {}, 1.0},         {"hirom", nullptr, {}, 1.0},
    {"fastrom", nullptr, {}, 1.0},       {"stress", nullptr, {}, 1.0},
    {"lorom", "MainLoop", {1, 0}, 0.98}, {"fastrom", "IndirectTarget", {1, 0}, 1.0},
    {"machine", nullptr, {}, 1.0},       {"objects", nullptr, {}, 1.0},
    {"homebrew", nullptr, {}, 1.0},      {"game", nullptr, {}, 0.985},
    {"cputest", nullptr, {}, 1.0},
};

TEST(TraceFixtures, ScoredAgainstTheDebugInformation) {
    ASSERT_TRUE(LoadShippedTables());
    DecoderTables tables;
    tables.Load();
    for (const Case& c : CASES) {
        const TraceFixture* fixture = nullptr;
        for (const TraceFixture& f : TRACE_FIXTURES)
            if (!std::strcmp(f.name, c.fixture))
                fixture = &f;
        ASSERT_NE(fixture, nullptr);
        SCOPED_TRACE(testing::Message() << c.fixture << " " << (c.entry ? c.entry : ""));
        LoadedFixture f;
        ASSERT_TRUE(LoadTraceFixture(ZOVA_TRACE_FIXTURE_DIR, *fixture, &f)) << f.error;
        TraceOptions options;
        options.map = fixture->map;
        if (c.entry) {
            bool found = false;
            for (const ca65dbg::Symbol& s : f.info.Symbols())
                if (s.name == c.entry) {
                    options.entries.push_back({s.value, c.widths, VECTOR_NONE, s.name});
                    found = true;
                }
            ASSERT_TRUE(found);
        }
        const TraceResult trace = Trace(tables, f.Rom(), options);
        EXPECT_EQ(TraceInvariantFault(tables, f.Rom(), trace), "");
        const TraceScore score = ScoreTrace(f.info, trace, f.image);
        std::printf("%s%s%s: %s\n", c.fixture, c.entry ? " + " : "", c.entry ? c.entry : "",
                    score.Text().c_str());
        EXPECT_GE(score.Coverage(), c.coverage);
        EXPECT_GE(score.Precision(), 0.995);
        EXPECT_GE(score.BytePrecision(), 0.995);
        EXPECT_GE(score.WidthAccuracy(), 0.999);
        EXPECT_GT(score.immediates, 5u);
    }
}

// A header left zeroed but for its vectors: the map whose RESET vector names
// the start of a program is the fixture's.
TEST(TraceFixtures, TheVectorsOfAZeroedHeaderNameTheirMap) {
    for (const TraceFixture& fixture : TRACE_FIXTURES) {
        SCOPED_TRACE(fixture.name);
        LoadedFixture f;
        ASSERT_TRUE(LoadTraceFixture(ZOVA_TRACE_FIXTURE_DIR, fixture, &f)) << f.error;
        RomMap map = ROM_MAP_LOROM;
        EXPECT_TRUE(LikelierVectorMap(f.Rom(), &map));
        EXPECT_EQ(map, fixture.map);
    }
}

} // namespace
