#pragma once
// A stall guard for tests over inputs far larger than real code: it ends the
// process (SIGALRM's default action) if the test never finishes, so a lost
// loop bound or a superlinear walk fails instead of holding the suite.
#include <unistd.h>

namespace vesk::testing {

class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

}  // namespace vesk::testing
