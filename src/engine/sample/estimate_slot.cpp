#include "engine/sample/estimate_slot.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::engine {

EstimateSlot::EstimateSlot() : m_state(std::make_shared<State>()) {}

void EstimateSlot::stop(Run& run, std::string_view why) {
    if (run.stopped)
        return;
    run.stopped = why;
    if (run.child) {
        (void)run.child->kill(); // one that already ended counts as killed
        run.child.reset();
    }
}

EstimateTicket EstimateSlot::begin() {
    std::lock_guard lock(m_state->mutex);
    for (Run& run : m_state->runs)
        stop(run, estimate_replaced_text);
    const std::uint64_t id = m_state->next_id++;
    m_state->runs.push_back(Run{id, std::nullopt, std::nullopt});
    return EstimateTicket(m_state, id);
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

EstimateTicket::EstimateTicket(std::shared_ptr<EstimateSlot::State> state, std::uint64_t id)
    : m_state(std::move(state)), m_id(id) {}

EstimateTicket::EstimateTicket(EstimateTicket&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0)) {}

EstimateTicket::~EstimateTicket() {
    if (!m_state)
        return;
    std::optional<ChildHandle> dropped; // released after the lock, without stopping anything
    std::lock_guard lock(m_state->mutex);
    if (EstimateSlot::Run* run = mine())
        dropped = std::move(run->child);
    std::erase_if(m_state->runs, [this](const auto& run) { return run.id == m_id; });
}

EstimateSlot::Run* EstimateTicket::mine() const {
    auto& runs = m_state->runs;
    const auto found =
        std::find_if(runs.begin(), runs.end(), [this](const auto& run) { return run.id == m_id; });
    return found == runs.end() ? nullptr : &*found;
}

bool EstimateTicket::hold(ChildHandle handle) {
    if (!m_state) {
        (void)handle.kill();
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    EstimateSlot::Run* run = mine();
    if (run == nullptr || run->stopped) {
        (void)handle.kill();
        return false;
    }
    run->child = std::move(handle);
    return true;
}

void EstimateTicket::kill_child() {
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    EstimateSlot::Run* run = mine();
    if (run != nullptr && run->child)
        (void)run->child->kill();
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
