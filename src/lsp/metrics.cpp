/*
 * Reads the shared atomic counters, subtracts two readings, and turns durations into whole
 * milliseconds and decimal text.
 */
#include "lsp/metrics.h"

namespace vesk::lsp {

MetricsSnapshot Metrics::snapshot() const {
    MetricsSnapshot out{};
    // Relaxed loads read each counter on its own, so a snapshot is not one consistent instant
    // across all counters.
    for (std::size_t i = 0; i < kCounterCount; ++i) out[i] = counters_[i].load(std::memory_order_relaxed);
    return out;
}

MetricsSnapshot metrics_delta(const MetricsSnapshot& before, const MetricsSnapshot& after) {
    MetricsSnapshot out{};
    // A counter that is lower after than before gives 0 instead of wrapping around.
    for (std::size_t i = 0; i < kCounterCount; ++i) out[i] = after[i] > before[i] ? after[i] - before[i] : 0;
    return out;
}

std::string millis_to_string(Millis value) {
    if (value == 0) return "0";
    // Digits come out least significant first and are then reversed: 305 is built as "503" and
    // returned as "305".
    std::string digits;
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return {digits.rbegin(), digits.rend()};
}

Millis whole_millis(std::chrono::steady_clock::duration duration) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    if (nanos <= 0) return 0;
    const Millis total = static_cast<Millis>(nanos);
    // Truncates to whole milliseconds: 1'234'567'890 ns gives 1 * 1000 + 234 = 1234.
    return (total / 1'000'000'000) * 1000 + (total % 1'000'000'000) / 1'000'000;
}

}  // namespace vesk::lsp
