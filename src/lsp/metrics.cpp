#include "lsp/metrics.h"

namespace vesk::lsp {

MetricsSnapshot Metrics::snapshot() const {
    MetricsSnapshot out{};
    for (std::size_t i = 0; i < kCounterCount; ++i) out[i] = counters_[i].load(std::memory_order_relaxed);
    return out;
}

MetricsSnapshot metrics_delta(const MetricsSnapshot& before, const MetricsSnapshot& after) {
    MetricsSnapshot out{};
    for (std::size_t i = 0; i < kCounterCount; ++i) out[i] = after[i] > before[i] ? after[i] - before[i] : 0;
    return out;
}

}  // namespace vesk::lsp
