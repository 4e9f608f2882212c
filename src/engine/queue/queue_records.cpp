/*
 * Maps the queue's enums to the fixed words used outside the engine. The returned views point at
 * string literals, so they stay valid for the whole run.
 */
#include "engine/queue/queue_records.hpp"

namespace clipsqueeze::engine {

std::string_view row_state_name(RowState state) {
    switch (state) {
    case RowState::probing:
        return "probing";
    case RowState::waiting:
        return "waiting";
    case RowState::compressing:
        return "compressing";
    case RowState::done:
        return "done";
    case RowState::failed:
        return "failed";
    case RowState::skipped:
        return "skipped";
    case RowState::cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new state lacks its name.
    return "failed";
}

std::string_view run_state_name(RunState state) {
    switch (state) {
    case RunState::idle:
        return "idle";
    case RunState::running:
        return "running";
    case RunState::finished:
        return "finished";
    }
    return "idle";
}

std::string_view queue_mode_name(QueueMode mode) {
    return mode == QueueMode::size ? "size" : "quality";
}

} // namespace clipsqueeze::engine
