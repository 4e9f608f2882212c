// Many short jobs against the fake ffmpeg with cancels fired at them from another thread.
#pragma once

#include <cstddef>

namespace clipsqueeze::testing {

struct StressOutcome {
    std::size_t jobs = 0;
    std::size_t cancelled = 0;   // cancels that found a child and killed it
    std::size_t bad_endings = 0; // jobs that failed, or sent an error other than code 1
};

// Returns only when every job has ended; a hang shows as the test's timeout.
StressOutcome run_stress_loop(std::size_t rounds);

} // namespace clipsqueeze::testing
