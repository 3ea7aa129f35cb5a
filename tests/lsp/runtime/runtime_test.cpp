// Worker pool and delayed tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "lsp/runtime.h"

namespace vesk::lsp {
namespace {

using namespace std::chrono_literals;

TEST(RuntimeTest, RunsSpawnedAndDelayedTasks) {
    Runtime runtime(2);
    std::promise<void> spawned;
    std::promise<void> delayed;
    runtime.spawn([&] { spawned.set_value(); });
    runtime.spawn_after(5ms, [&] { delayed.set_value(); });
    spawned.get_future().wait();
    delayed.get_future().wait();
}

TEST(RuntimeTest, DelayedTasksWithEqualDelayRunInSubmissionOrder) {
    Runtime runtime(1);  // one worker, so the run order is the hand-over order
    std::vector<int> order;
    std::promise<void> done;
    for (int i = 0; i < 5; ++i) {
        runtime.spawn_after(1ms, [&, i] {
            order.push_back(i);
            if (i == 4) done.set_value();
        });
    }
    done.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RuntimeTest, ShutdownDropsTasksNotYetDueAndRejectsNewOnes) {
    std::atomic<int> ran{0};
    Runtime runtime(2);
    runtime.spawn_after(1h, [&] { ++ran; });
    runtime.shutdown();  // returns without waiting for the hour
    runtime.spawn([&] { ++ran; });
    EXPECT_EQ(ran.load(), 0);
}

TEST(RuntimeTest, ShutdownFinishesQueuedTasks) {
    std::atomic<int> ran{0};
    {
        Runtime runtime(1);
        for (int i = 0; i < 50; ++i) runtime.spawn([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace vesk::lsp
