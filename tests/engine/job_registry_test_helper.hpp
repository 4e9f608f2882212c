// What the tests may read of the job registry beyond what the program uses.
// Threading: takes the registry's lock, like every operation of the registry.
#pragma once

#include "engine/job/job_registry.hpp"

#include <algorithm>
#include <mutex>

namespace clipsqueeze::engine {

struct CompressProcessTestAccess {
    // Whether some open job's ffmpeg is registered and not cancelled.
    static bool holds_child(const CompressProcess& registry) {
        const std::lock_guard lock(registry.m_slot->mutex);
        return std::any_of(registry.m_slot->jobs.begin(), registry.m_slot->jobs.end(),
                           [](const auto& entry) { return entry.child.has_value(); });
    }
};

inline bool holds_child(const CompressProcess& registry) {
    return CompressProcessTestAccess::holds_child(registry);
}

} // namespace clipsqueeze::engine
