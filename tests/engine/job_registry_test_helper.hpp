// What the tests may read of the job registry and of a stop beyond what the program uses.
// Threading: takes the registry's lock, then the stop's, like every operation of the registry.
#pragma once

#include "engine/job/job_registry.hpp"
#include "engine/process/child_stop.hpp"

#include <algorithm>
#include <mutex>

namespace clipsqueeze::engine {

struct ChildStopTestAccess {
    // Whether a child is held, killed or not.
    static bool holds(const ChildStop& stop) {
        const std::lock_guard lock(stop.m_state->mutex);
        return static_cast<bool>(stop.m_state->child);
    }
};

struct CompressProcessTestAccess {
    // Whether some open job's ffmpeg is registered and not cancelled.
    static bool holds_child(const CompressProcess& registry) {
        const std::lock_guard lock(registry.m_slot->mutex);
        return std::any_of(
            registry.m_slot->jobs.begin(), registry.m_slot->jobs.end(), [](const auto& entry) {
                return ChildStopTestAccess::holds(entry.stop) && !entry.stop.stopped();
            });
    }
};

inline bool holds_child(const CompressProcess& registry) {
    return CompressProcessTestAccess::holds_child(registry);
}

} // namespace clipsqueeze::engine
