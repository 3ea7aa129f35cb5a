/*
 * Runs tasks on a pool of worker threads that can grow, plus one timer thread that moves delayed
 * tasks into the shared queue once they are due. One mutex guards the queue, the delayed heap, the
 * worker counters and `stopping_`. Three condition variables wake workers (`work_ready_`), the
 * timer (`timer_changed_`) and a waiting shutdown (`worker_exited_`). `shutdown_until` stops new
 * tasks and drops the delayed ones, then waits for workers to drain the queue before joining them.
 */
#include "lsp/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace vesk::lsp {

namespace {

// Linux caps a thread name at 16 bytes including the terminating null, and `pthread_setname_np`
// fails on a longer name.
constexpr std::size_t kMaxThreadNameBytes = 15;

// Heap order for std::push_heap / pop_heap: the earliest deadline on top.
bool later(const auto& a, const auto& b) {
    // The standard heap keeps the "largest" element on top, so calling the later deadline larger
    // puts the earliest on top. `seq` breaks ties: of two tasks due at once, seq 3 is popped
    // before seq 4.
    if (a.due != b.due) return a.due > b.due;
    return a.seq > b.seq;
}

[[noreturn]] void fail_runtime() {
    std::fputs("Failed building the Runtime\n", stderr);
    std::abort();
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    std::string cut(name.substr(0, std::min(name.size(), kMaxThreadNameBytes)));
#if defined(__linux__)
    pthread_setname_np(pthread_self(), cut.c_str());
#else
    (void)cut;
#endif
}

Runtime::Runtime(std::size_t workers, std::size_t max_workers) {
    // Both counts are raised as needed. `Runtime(0, 0)` gets one worker and a maximum of one.
    workers = std::max<std::size_t>(workers, 1);
    max_workers_ = std::max(workers, max_workers);
    {
        // The lock is held because `start_worker` changes `workers_` and `live_workers_`. New
        // workers block on the mutex until the lock is released.
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < workers; ++i) {
            if (!start_worker()) fail_runtime();
        }
    }
    try {
        timer_ = std::thread([this] { run_timer(); });
    } catch (const std::system_error&) {
        fail_runtime();
    }
}

// Callers hold `mutex_`, so a new worker cannot exit and decrement `live_workers_` before it has
// been counted.
bool Runtime::start_worker() {
    try {
        workers_.emplace_back([this] { run_worker(); });
    } catch (const std::system_error&) {
        return false;
    }
    ++live_workers_;
    return true;
}

// Callers hold `mutex_` and wake a worker themselves after unlocking.
void Runtime::enqueue(Task task) {
    queue_.push_back(std::move(task));
    // Workers woken but not yet running still count as idle, so this starts
    // a thread only when the queued tasks outnumber the workers free for them.
    if (queue_.size() > idle_workers_ && workers_.size() < max_workers_) start_worker();
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(Task task) {
    {
        std::lock_guard lock(mutex_);
        // A task spawned after shutdown has begun is dropped silently.
        if (stopping_) return;
        enqueue(std::move(task));
    }
    work_ready_.notify_one();
}

void Runtime::spawn_after(std::chrono::milliseconds delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        delayed_.push_back({std::chrono::steady_clock::now() + delay, next_seq_++, std::move(task)});
        std::push_heap(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) { return later(a, b); });
    }
    // The timer may be sleeping until a later deadline; waking it lets it see the new top of the
    // heap.
    timer_changed_.notify_one();
}

void Runtime::shutdown() { shutdown_until(std::chrono::steady_clock::time_point::max()); }

// Returns false when the deadline passes while workers are still running. They are then left
// unjoined, and a later call can finish the job.
bool Runtime::shutdown_until(std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock lock(mutex_);
        // Once a shutdown has completed, repeated calls return true at once.
        if (stopping_ && workers_.empty() && !timer_.joinable()) return true;
        stopping_ = true;
        // Delayed tasks that are not yet due are discarded and never run.
        delayed_.clear();
    }
    work_ready_.notify_all();
    timer_changed_.notify_all();
    if (timer_.joinable()) timer_.join();  // it never runs a task, so it ends at once
    {
        std::unique_lock lock(mutex_);
        const auto done = [&] { return live_workers_ == 0; };
        // `time_point::max()` is the unbounded case used by `shutdown`.
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            worker_exited_.wait(lock, done);
        } else if (!worker_exited_.wait_until(lock, deadline, done)) {
            return false;
        }
    }
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
    return true;
}

void Runtime::run_worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A worker counts as idle for the whole wait, which is what `enqueue` relies on when
        // deciding to grow the pool.
        ++idle_workers_;
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_workers_;
        // Queued work still runs after a stop: a request already accepted
        // gets its answer.
        if (queue_.empty()) {
            // An empty queue here means `stopping_` is set, because the wait only ends on a stop
            // or on queued work.
            --live_workers_;
            worker_exited_.notify_all();
            return;
        }
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        // Destroying the task before relocking keeps its captures from being released while the
        // mutex is held.
        task = nullptr;  // whatever it holds goes before the next wait
        lock.lock();
    }
}

void Runtime::run_timer() {
    const auto order = [](const Delayed& a, const Delayed& b) { return later(a, b); };
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (delayed_.empty()) {
            timer_changed_.wait(lock);
            continue;
        }
        const auto due = delayed_.front().due;
        if (std::chrono::steady_clock::now() < due) {
            // This wakes either when the deadline passes or when `spawn_after` or shutdown
            // notifies. The loop then re-checks the stop flag and the heap top.
            timer_changed_.wait_until(lock, due);
            continue;
        }
        std::pop_heap(delayed_.begin(), delayed_.end(), order);
        // This may start an extra worker, just as `spawn` can.
        enqueue(std::move(delayed_.back().task));
        delayed_.pop_back();
        // The notification is sent under the lock; the woken worker runs the task once the timer
        // waits again.
        work_ready_.notify_one();
    }
}

}  // namespace vesk::lsp
