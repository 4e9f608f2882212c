/*
 * Keeps the running estimates in one locked list, shared by the slot's copies and their tickets.
 * begin stops the runs already listed and adds its own under a fresh id; the ticket finds its run
 * again by that id. Stopping marks a run and ends its child, but the entry stays until its ticket
 * is destroyed, so running still counts it.
 */
#include "engine/sample/estimate_slot.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::engine {

EstimateSlot::EstimateSlot() : m_state(std::make_shared<State>()) {}

// Call with the slot's lock held. The first reason stands: a run already replaced keeps that text
// when stop_all comes later.
void EstimateSlot::stop(Run& run, std::string_view why) {
    if (run.stopped)
        return;
    run.stopped = why;     // before the kill: the estimate reads why once its ffmpeg has ended
    (void)run.stop.stop(); // one that already ended counts as killed
}

EstimateTicket EstimateSlot::begin() {
    std::lock_guard lock(m_state->mutex);
    for (Run& run : m_state->runs)
        stop(run, estimate_replaced_text);
    const std::uint64_t id = m_state->next_id++;
    ChildStop stop;
    m_state->runs.push_back(Run{id, stop, std::nullopt});
    return EstimateTicket(m_state, id, std::move(stop));
}

void EstimateSlot::stop_all() {
    std::lock_guard lock(m_state->mutex);
    for (Run& run : m_state->runs)
        stop(run, estimate_stopped_text);
}

std::size_t EstimateSlot::running() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->runs.size();
}

EstimateTicket::EstimateTicket(std::shared_ptr<EstimateSlot::State> state, std::uint64_t id,
                               ChildStop stop)
    : m_state(std::move(state)), m_id(id), m_stop(std::move(stop)) {}

// The moved-from ticket is left with a null state, which its destructor and stopped both test, so
// the run is erased once, by the ticket that took it over.
EstimateTicket::EstimateTicket(EstimateTicket&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0)), m_stop(other.m_stop) {}

EstimateTicket::~EstimateTicket() {
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        std::erase_if(m_state->runs, [this](const auto& run) { return run.id == m_id; });
    }
    // As a job's end: its child is let go without stopping it, then nothing handed over later
    // outlives the estimate.
    m_stop.release();
    (void)m_stop.stop();
}

// The pointer leads into the vector, so it is good only under the lock: a begin or another
// ticket's end can move the runs.
EstimateSlot::Run* EstimateTicket::mine() const {
    auto& runs = m_state->runs;
    const auto found =
        std::find_if(runs.begin(), runs.end(), [this](const auto& run) { return run.id == m_id; });
    return found == runs.end() ? nullptr : &*found;
}

std::optional<std::string> EstimateTicket::stopped() const {
    if (!m_state)
        return std::string(estimate_stopped_text);
    std::lock_guard lock(m_state->mutex);
    const EstimateSlot::Run* run = mine();
    if (run == nullptr || !run->stopped)
        return std::nullopt;
    return std::string(*run->stopped);
}

} // namespace clipsqueeze::engine
