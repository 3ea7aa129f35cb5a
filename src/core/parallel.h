#pragma once
// Per-item work split between this thread and one helper thread.
#include <atomic>
#include <cstddef>
#include <optional>
#include <system_error>
#include <thread>

namespace vesk::core {

// Runs `work(i)` for every i < count: on this thread alone, or with one
// helper thread when `threads` is 2 or more and there are enough items to pay
// for it. The two take indices in turn from a shared counter. Callers make
// each call write only the slots of its own item and read what earlier steps
// finished, so the outcome does not depend on which thread ran which item.
template <typename Work>
void for_each_index(std::size_t count, unsigned threads, Work&& work) {
    constexpr std::size_t kMinItemsForHelper = 8;
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
    };
    std::optional<std::thread> helper;
    if (threads >= 2 && count >= kMinItemsForHelper) {
        try {
            helper.emplace(run);
        } catch (const std::system_error&) {
            // No thread to be had: this one does all the work.
        }
    }
    run();
    if (helper) helper->join();
}

}  // namespace vesk::core
