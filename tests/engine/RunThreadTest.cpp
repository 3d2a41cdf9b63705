// Runs on their own thread: one run at a time from the moment LaunchRun
// claims it, a stop from another thread, and the end of every run.
#include "RunFixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using RunThreadTest = RunFixture;

void WaitFor(const std::atomic<bool>& flag) {
    while (!flag.load())
        std::this_thread::yield();
}

TEST_F(RunThreadTest, LaunchedRunEndsAndFreesItsSlot) {
    Load(ByteVector(100, 0xEA));
    view.Install();
    ASSERT_TRUE(LaunchRun());
    WaitForRunToEnd();
    EXPECT_FALSE(RunExists());
    EXPECT_EQ(view.lines.size(), 100u);
    EXPECT_EQ(view.caption, "Start");
    EXPECT_EQ(g_isRunning.load(), 0);
}

// A run blocked in its very first read, before it has set g_isRunning,
// already keeps every other start away.
TEST_F(RunThreadTest, NoSecondRunBeforeTheFirstSetsRunning) {
    Load(ByteVector(10, 0xEA));
    std::atomic<bool> entered{false}, release{false};
    view.onReadFlag = [&](RecordingView::Kind) {
        if (!entered.exchange(true))
            WaitFor(release);
    };
    view.Install();
    ASSERT_TRUE(LaunchRun());
    WaitFor(entered);
    EXPECT_EQ(g_isRunning.load(), 0);
    EXPECT_TRUE(RunExists());

    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < 8; ++i)
        starters.emplace_back([&] { started += LaunchRun() ? 1 : 0; });
    for (std::thread& t : starters)
        t.join();
    EXPECT_EQ(started.load(), 0);

    release = true;
    WaitForRunToEnd();
    EXPECT_FALSE(RunExists());
    EXPECT_EQ(view.lines.size(), 10u);

    // Once the run is over the next one starts.
    RecordingView next;
    next.endText = "1000";
    next.Install();
    ASSERT_TRUE(LaunchRun());
    WaitForRunToEnd();
    EXPECT_EQ(next.lines.size(), 10u);
}

// Starts from many threads at once while a run goes on (it waits in its
// first line until every start has been tried): exactly one run.
TEST_F(RunThreadTest, OfManyStartsExactlyOneRuns) {
    Load(ByteVector(1000, 0xEA));
    std::atomic<bool> go{false}, tried{false};
    view.onAddString = [&](size_t index) {
        if (index == 0)
            WaitFor(tried);
    };
    view.Install();
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < 8; ++i)
        starters.emplace_back([&] {
            WaitFor(go);
            started += LaunchRun() ? 1 : 0;
        });
    go = true;
    for (std::thread& t : starters)
        t.join();
    tried = true;
    WaitForRunToEnd();
    EXPECT_EQ(started.load(), 1);
    int resets = 0;
    for (const auto& call : view.calls)
        resets += call.kind == RecordingView::RESET_CONTENT;
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(view.lines.size(), 1000u);
}

TEST_F(RunThreadTest, StopRequestedFromAnotherThread) {
    Load(ByteVector(1000, 0xEA));
    std::atomic<bool> listed{false};
    view.onAddString = [&](size_t) {
        listed = true;
        while (!g_stopRequested.load())
            std::this_thread::yield();
    };
    view.Install();
    ASSERT_TRUE(LaunchRun());
    WaitFor(listed);
    EXPECT_EQ(g_isRunning.load(), 1);
    g_stopRequested = 1;
    WaitForRunToEnd();
    EXPECT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.Positions(), (std::vector<int>{0, 0, 100}));
    EXPECT_EQ(view.caption, "Start");
    EXPECT_EQ(g_stopRequested.load(), 0);
    EXPECT_EQ(g_isRunning.load(), 0);
}

TEST_F(RunThreadTest, RefusedRangeFreesTheSlot) {
    Load(ByteVector(10, 0xEA));
    view.startText = "5";
    view.endText = "4";
    view.Install();
    ASSERT_TRUE(LaunchRun());
    WaitForRunToEnd();
    EXPECT_FALSE(RunExists());
    EXPECT_TRUE(view.lines.empty());
    view.endText = "9";
    ASSERT_TRUE(LaunchRun());
    WaitForRunToEnd();
    EXPECT_EQ(view.lines.size(), 5u);
}

} // namespace
