#pragma once
// The server's task runtime: a small pool of worker threads, delayed tasks
// (debouncing), an unbounded ordered multi-producer channel that a plain
// thread can block on, and one-shot reply slots.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::lsp {

// Names the calling thread for debuggers and `top -H`. The OS keeps at most
// 15 bytes, so longer names are cut to their longest prefix that fits.
void set_current_thread_name(std::string_view name);

// Worker threads plus a timer thread. Tasks run in submission order on any
// free worker; delayed tasks are handed to the workers when they are due.
class Runtime {
public:
    using Task = std::function<void()>;

    // Starts `workers` threads. With `max_workers` above that, a task that
    // finds every worker busy starts one more (up to `max_workers`; kept
    // until shutdown): tasks that block for long, such as handlers waiting
    // on the analysis thread, then do not hold back the tasks behind them.
    // Stops the process with "Failed building the Runtime" when one of the
    // first `workers` threads cannot be started (a later one is not needed).
    explicit Runtime(std::size_t workers, std::size_t max_workers = 0);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Detached task; ignored once `shutdown` has begun.
    void spawn(Task task);
    // Detached task that starts no earlier than `delay` from now.
    void spawn_after(std::chrono::milliseconds delay, Task task);

    // Drops delayed tasks that are not yet due, lets the queued tasks finish
    // and joins every thread. Idempotent.
    void shutdown();
    // `shutdown`, waiting at most until `deadline` for the workers to finish
    // their tasks. True when every thread was joined. False when a task is
    // still running: its worker cannot be stopped from outside, so the
    // threads are left as they are and the caller must end the process
    // without destroying the runtime (its destructor would wait for them).
    bool shutdown_until(std::chrono::steady_clock::time_point deadline);

private:
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        std::uint64_t seq;  // keeps equal deadlines in submission order
        Task task;
    };

    void run_worker();
    void run_timer();
    // With `mutex_` held: queues `task`, starting a worker when none is free.
    void enqueue(Task task);
    // With `mutex_` held: false when the thread could not be started.
    bool start_worker();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable timer_changed_;
    std::condition_variable worker_exited_;
    std::size_t live_workers_ = 0;  // started and not yet returned
    std::size_t idle_workers_ = 0;  // waiting for a task
    std::size_t max_workers_ = 0;
    std::deque<Task> queue_;
    std::vector<Delayed> delayed_;  // a min-heap on (due, seq)
    std::uint64_t next_seq_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::thread timer_;
};

// ---------------------------------------------------------------------------
// Unbounded multi-producer channel. Senders are cheap copies of one handle;
// when the last sender is gone the receiver drains what is queued and then
// sees the end. When the receiver is gone every send fails and the value is
// dropped (which closes any reply slot travelling inside it).

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    ChannelSender(const ChannelSender& other) : state_(other.state_) { attach(); }
    ChannelSender(ChannelSender&& other) noexcept : state_(std::move(other.state_)) {}
    ChannelSender& operator=(ChannelSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~ChannelSender() { detach(); }

    // False when the receiver is gone; the value is then dropped.
    bool send(T value) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->items.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

private:
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
        attach();
    }
    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void detach() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    ChannelReceiver() = default;
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ~ChannelReceiver() { close(); }

    // Blocks for the next value; none once every sender is gone and the
    // queue is empty.
    std::optional<T> recv() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
        if (state_->items.empty()) return std::nullopt;
        T value = std::move(state_->items.front());
        state_->items.pop_front();
        return value;
    }

private:
    template <class U>
    friend std::pair<ChannelSender<U>, ChannelReceiver<U>> make_channel();

    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->items);
        }
        state_.reset();
        // `dropped` dies here, outside the lock: values may own reply slots
        // whose closing wakes other threads.
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

// ---------------------------------------------------------------------------
// One-shot reply slot. The sender is move-only; if it is destroyed without
// sending, the receiver sees "closed without value".

template <class T>
class ReplySender;
template <class T>
class ReplyReceiver;

namespace detail {
template <class T>
struct ReplyState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool closed = false;
};
}  // namespace detail

template <class T>
class ReplySender {
public:
    ReplySender() = default;
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { close(); }

    void send(T value) {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
            state_->closed = true;
        }
        state_->ready.notify_all();
        state_.reset();
    }

private:
    template <class U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply();

    explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->closed = true;
        }
        state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
public:
    ReplyReceiver() = default;

    // Blocks until the sender replied (the value) or was dropped (none).
    std::optional<T> wait() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->closed; });
        std::optional<T> value = std::move(state_->value);
        state_->value.reset();
        return value;
    }

private:
    template <class U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply();

    explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply() {
    auto state = std::make_shared<detail::ReplyState<T>>();
    return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

}  // namespace vesk::lsp
