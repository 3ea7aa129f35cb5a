// Worker pool and delayed tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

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

// Tasks that block until others have started would wait forever on a fixed
// pool; a growing one starts a worker for each, up to its cap, and a task
// past the cap waits for a free worker.
TEST(RuntimeTest, BusyWorkersMakeRoomForMoreUpToTheCap) {
    Runtime runtime(1, 3);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    std::atomic<int> finished{0};
    const auto blocking = [&] {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        ++finished;
    };
    for (int i = 0; i < 4; ++i) runtime.spawn(blocking);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return running == 3; })) << "hang guard: " << running;
        changed.wait_for(lock, 50ms, [&] { return running > 3; });
        EXPECT_EQ(running, 3) << "the fourth waits for a free worker";
        release = true;
    }
    changed.notify_all();
    runtime.shutdown();
    EXPECT_EQ(finished.load(), 4);
}

// A bounded shutdown gives up on a task that outlives its deadline (the
// process then ends without the runtime's destructor) and joins everything
// when the workers are idle or finish in time.
TEST(RuntimeTest, BoundedShutdownGivesUpOnlyOnATaskStillRunning) {
    const auto soon = [] { return std::chrono::steady_clock::now() + 100ms; };
    {
        // Idle workers end at once; the deadline is only a hang guard.
        Runtime idle(2);
        EXPECT_TRUE(idle.shutdown_until(std::chrono::steady_clock::now() + 10s));
    }
    {
        Runtime quick(2);
        std::atomic<int> ran{0};
        for (int i = 0; i < 10; ++i) quick.spawn([&] { ++ran; });
        EXPECT_TRUE(quick.shutdown_until(std::chrono::steady_clock::now() + 10s));
        EXPECT_EQ(ran.load(), 10);
    }
    Runtime stuck(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    stuck.spawn([&] {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(stuck.shutdown_until(soon()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "hang guard";
    release.set_value();  // here the task can end, so the runtime can be destroyed
    EXPECT_TRUE(stuck.shutdown_until(std::chrono::steady_clock::now() + 10s));
}

}  // namespace
}  // namespace vesk::lsp
