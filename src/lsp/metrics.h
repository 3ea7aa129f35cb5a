#pragma once
// Counters shared between the request handlers and the analysis thread. Each
// only ever grows (atomic increment or add), so a snapshot taken before some
// work and one taken after give that work's cost.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk::lsp {

enum class Counter : std::size_t {
    dirs_read,
    entries_seen,
    symlinks_seen,
    ignored_entries,
    files_read,
    bytes_read,
    files_parsed,
    project_resolves,
    ident_tokens,
    inferred_tokens,
    publishes,
    published_diagnostics,
};

inline constexpr std::size_t kCounterCount = 12;

using MetricsSnapshot = std::array<std::uint64_t, kCounterCount>;

class Metrics {
public:
    void add(Counter counter, std::uint64_t amount = 1) {
        counters_[static_cast<std::size_t>(counter)].fetch_add(amount, std::memory_order_relaxed);
    }
    std::uint64_t get(Counter counter) const {
        return counters_[static_cast<std::size_t>(counter)].load(std::memory_order_relaxed);
    }
    MetricsSnapshot snapshot() const;

private:
    std::array<std::atomic<std::uint64_t>, kCounterCount> counters_{};
};

// `after - before` per counter, floored at 0 (snapshots are not atomic as a
// whole, so a counter may be read in a different order than it was bumped).
MetricsSnapshot metrics_delta(const MetricsSnapshot& before, const MetricsSnapshot& after);

inline std::uint64_t counter_value(const MetricsSnapshot& snapshot, Counter counter) {
    return snapshot[static_cast<std::size_t>(counter)];
}

// Whole milliseconds, wide enough that no duration can overflow.
__extension__ using Millis = unsigned __int128;

std::string millis_to_string(Millis value);
Millis whole_millis(std::chrono::steady_clock::duration duration);

}  // namespace vesk::lsp
