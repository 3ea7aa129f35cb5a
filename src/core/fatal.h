#pragma once
// Stops the process on a broken internal invariant (never on bad source text).
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vesk::core {

[[noreturn]] inline void stop_process(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}

}  // namespace vesk::core
