// The run's view of the window from another thread: the line store under
// concurrent appends and reads, requests carried out on the window's thread,
// and every operation returning at once once the window is gone.
#include "GuiTestSupport.h"

#include "ListBoxWidget.h"

#include "LineStore.h"
#include "Run.h"
#include "WindowRunView.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace {

// Writes a coded row as "code KEY WORD DATA".
struct TestRenderer : LineRenderer {
    int Render(const LineCode& code, char* out) const override {
        return std::snprintf(out, TEXT_ROOM, "code %u %u %u", code.key, code.word, code.data);
    }
};

// Row i: a text row for even i, a coded one for odd i.
std::string ExpectedRow(int i) {
    if (i % 2 == 0)
        return "line " + std::to_string(i) + "\xA0\t";
    return "code " + std::to_string(i * 3) + " " + std::to_string(i) + " " +
           std::to_string(uint32_t(i) * 7u);
}

} // namespace

TEST(LineStore, KeepsEveryRowWhileAnotherThreadAppends) {
    LineStore store;
    store.SetRenderer(std::make_shared<TestRenderer>());
    constexpr int N = 400000; // several text blocks and row blocks
    std::thread writer([&] {
        for (int i = 0; i < N; ++i) {
            if (i % 2 == 0) {
                std::string text = ExpectedRow(i);
                store.Append(text.data(), int(text.size()), uint32_t(i) * 3);
            } else {
                // The top bit of the word is not kept.
                store.AppendCode(
                    LineCode{uint32_t(i) * 3, uint32_t(i) | 1u << 31, uint32_t(i) * 7u});
            }
        }
    });
    CString text;
    int checked = 0;
    while (checked < N) {
        int count = store.Count();
        if (count == 0)
            continue;
        int i = count - 1; // the newest row is complete as soon as it is counted
        ASSERT_TRUE(store.GetText(i, text));
        ASSERT_EQ(text, CString(ExpectedRow(i)));
        uint32_t key = 0;
        ASSERT_TRUE(store.GetKey(i, &key));
        ASSERT_EQ(key, uint32_t(i) * 3);
        checked = count;
    }
    writer.join();
    int taken = 0;
    EXPECT_EQ(store.ForEachText(-5, N + 5,
                                [&](const char* t, int length) {
                                    ASSERT_EQ(std::string(t, size_t(length)), ExpectedRow(taken));
                                    ++taken;
                                }),
              N);
    EXPECT_EQ(taken, N);
    LineCode code;
    EXPECT_TRUE(store.GetCode(1, &code));
    EXPECT_EQ(code.word, 1u);
    EXPECT_FALSE(store.GetCode(0, &code)); // a text row
    EXPECT_FALSE(store.GetText(N, text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(store.GetTextLength(N), -1);

    // A line longer than a block is kept whole; a closed store refuses rows.
    std::string big(3u << 20, 'x');
    EXPECT_EQ(store.Append(big.data(), int(big.size()), 0), N);
    EXPECT_EQ(store.GetTextLength(N), int(big.size()));
    store.Close();
    EXPECT_EQ(store.Append("y", 1, 0), -1);
    EXPECT_EQ(store.AppendCode(LineCode{}), -1);
    EXPECT_EQ(store.Count(), N + 1);
    // Clear also lets the renderer go: a coded row without one has no text.
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    store.Reopen();
    EXPECT_EQ(store.Append("", 0, 7), 0);
    EXPECT_EQ(store.AppendCode(LineCode{1, 2, 3}), 1);
    EXPECT_TRUE(store.GetText(1, text));
    EXPECT_TRUE(text.IsEmpty());
    uint32_t key = 0;
    EXPECT_TRUE(store.GetKey(0, &key));
    EXPECT_EQ(key, 7u);
}

TEST(LineStore, ClearKeepsTheMemoryOfTheListingForTheNextOne) {
    LineStore store;
    auto fillInto = [](LineStore& into, int rows, const std::string& tag) {
        for (int i = 0; i < rows; ++i) {
            std::string text = tag + std::to_string(i);
            if (i == rows / 2)
                text.append(2u << 20, 'z'); // longer than a block, in the middle
            into.Append(text.data(), int(text.size()), uint32_t(i));
        }
    };
    auto fill = [&](int rows, const std::string& tag) { fillInto(store, rows, tag); };
    auto check = [&](int rows, const std::string& tag) {
        CString text;
        for (int i = 0; i < rows; i += 331) {
            std::string expected = tag + std::to_string(i);
            if (i == rows / 2)
                expected.append(2u << 20, 'z');
            ASSERT_TRUE(store.GetText(i, text)) << i;
            ASSERT_EQ(text, CString(expected)) << i;
        }
        ASSERT_TRUE(store.GetText(rows - 1, text));
        EXPECT_EQ(text, CString(tag + std::to_string(rows - 1)));
    };
    constexpr int N = 200000; // several text blocks and row blocks
    fill(N, "listing 0, line ");
    check(N, "listing 0, line ");
    const size_t held = store.MemoryUse();
    // A listing of the same size again: the same memory, new texts in it.
    for (int round = 1; round <= 3; ++round) {
        store.Clear();
        EXPECT_EQ(store.Count(), 0);
        const std::string tag = "listing " + std::to_string(round) + ", line ";
        fill(N, tag);
        check(N, tag);
        EXPECT_EQ(store.MemoryUse(), held) << round;
    }
    // After a small listing, what it did not use is given back: the store
    // holds what a new one holds after the same listing.
    store.Clear();
    fill(10, "small ");
    check(10, "small ");
    store.Clear();
    LineStore fresh;
    fillInto(fresh, 10, "small ");
    fresh.Clear();
    EXPECT_EQ(store.MemoryUse(), fresh.MemoryUse());
    EXPECT_LT(store.MemoryUse(), held / 2);
}

class RunViewTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunGlobals(); }
    void TearDown() override { ResetRunGlobals(); }
};

TEST_F(RunViewTest, RequestsAreCarriedOutOnTheWindowsThread) {
    CMainDialog dlg;
    RunInDialog(dlg, [&] {
        for (int i = 0; i < 10; ++i)
            dlg.m_listing.AddString("row");
        dlg.m_listing.SetCurSel(4);
        const RunBindings b = g_runBindings;
        const std::shared_ptr<LineStore> store = dlg.m_listing.GetLineStore();
        std::atomic<bool> finished{false};
        int selection = -2;
        int countAfterAdd = -1;
        std::thread run([&] {
            selection = b.listingState->GetCurSel();
            b.listing->AddString("added\tline", 10, 0x1234);
            // The line is in the list when AddString has returned.
            countAfterAdd = store->Count();
            b.progress->SetPos(100);
            b.startButton->SetWindowText("Stop");
            finished = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
        run.join();
        EXPECT_EQ(selection, 4);
        EXPECT_EQ(countAfterAdd, 11);
        EXPECT_EQ(ControlAs<QPushButton>(dlg, IDC_START)->text(), "Stop");
        // What the run did before a request shows before it is carried out.
        EXPECT_EQ(dlg.m_progress.GetPos(), 100);
        EXPECT_EQ(static_cast<ListBoxWidget*>(Control(dlg, IDC_LISTING))->ShownRows(), 11);
        uint32_t offset = 0;
        EXPECT_TRUE(dlg.m_listing.GetLineOffset(10, &offset));
        EXPECT_EQ(offset, 0x1234u);
    });
}

TEST_F(RunViewTest, EveryOperationReturnsAtOnceWhenTheWindowIsGone) {
    RunBindings b;
    {
        CMainDialog dlg;
        RunInDialog(dlg, [&] {
            b = g_runBindings;
            ControlAs<QLineEdit>(dlg, IDC_START_OFFSET)->setText("12");
            dlg.UpdateData(TRUE);
        });
    }
    ASSERT_FALSE(g_windowRunView.IsAttached());
    // No events are handled on this thread meanwhile: an operation that
    // waited for the window would never return.
    auto calls = std::async(std::launch::async, [&] {
        int results[4] = {
            b.listingState->GetCurSel(),
            b.listingState->GetTopIndex(),
            b.offsetModeCombo->GetCurSel(),
            b.rangeModeCombo->GetCurSel(),
        };
        b.listingState->ResetContent();
        b.listing->AddString("gone", 4, 0);
        b.listingState->SetTopIndex(3);
        b.listingState->SetCurSel(3);
        b.progress->SetPos(50);
        b.timeEdit->SetWindowText("000001");
        b.startButton->SetWindowText("Start");
        EXPECT_EQ(results[0], -1);
        EXPECT_EQ(results[1], 0);
        EXPECT_EQ(results[2], -1); // no notation: a run is refused
        EXPECT_EQ(results[3], -1);
        // The settings of the last exchange stay readable.
        EXPECT_EQ(b.startText->Get(), "12");
        EXPECT_EQ(b.accIs8Bit->Get(), 0);
    });
    EXPECT_EQ(calls.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}
