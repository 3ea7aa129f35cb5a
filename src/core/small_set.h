#pragma once
// A set for the short lists a walk or a duplicate check keeps: the first `N`
// values inline, compared one by one without allocating; past that a hash
// set, so a long list (a looping chain, ten thousand names) stays linear.
#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>

namespace vesk::core {

template <class T, std::size_t N>
class SmallSet {
public:
    // Whether `value` is new (and records it).
    bool insert(const T& value) {
        if (!spilled_.empty()) return spilled_.insert(value).second;
        if (inline_contains(value)) return false;
        if (count_ < N) {
            inline_[count_++] = value;
            return true;
        }
        spilled_.insert(inline_.begin(), inline_.end());
        return spilled_.insert(value).second;
    }
    bool contains(const T& value) const {
        return spilled_.empty() ? inline_contains(value) : spilled_.contains(value);
    }

private:
    bool inline_contains(const T& value) const {
        return std::find(inline_.begin(), inline_.begin() + count_, value) != inline_.begin() + count_;
    }

    std::array<T, N> inline_{};
    std::size_t count_ = 0;
    std::unordered_set<T> spilled_;
};

}  // namespace vesk::core
