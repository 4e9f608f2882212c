#include "engine/job/job_registry.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::engine {

CompressProcess::CompressProcess() : m_slot(std::make_shared<Slot>()) {}

JobTicket CompressProcess::open_job() {
    std::lock_guard lock(m_slot->mutex);
    const std::uint64_t id = m_slot->next_id++;
    ChildStop stop;
    m_slot->jobs.push_back(Entry{id, stop, false});
    return JobTicket(m_slot, id, std::move(stop));
}

std::optional<std::expected<void, std::string>> CompressProcess::take_and_kill() {
    std::lock_guard lock(m_slot->mutex);
    const auto newest = std::find_if(m_slot->jobs.rbegin(), m_slot->jobs.rend(),
                                     [](const Entry& entry) { return !entry.stop.stopped(); });
    if (newest == m_slot->jobs.rend())
        return std::nullopt;
    // Under the registry's lock, so that no other cancel takes the same job meanwhile. A job
    // whose ffmpeg has not started yet is killed as it registers.
    return newest->stop.stop();
}

bool CompressProcess::any_open() const {
    std::lock_guard lock(m_slot->mutex);
    return !m_slot->jobs.empty();
}

void CompressProcess::stop_all() {
    std::lock_guard lock(m_slot->mutex);
    for (Entry& entry : m_slot->jobs) {
        entry.abandoned = true;
        (void)entry.stop.stop(); // one that already ended counts as killed
    }
}

JobTicket::JobTicket(std::shared_ptr<CompressProcess::Slot> slot, std::uint64_t id, ChildStop stop)
    : m_slot(std::move(slot)), m_id(id), m_stop(std::move(stop)) {}

JobTicket::JobTicket(JobTicket&& other) noexcept
    : m_slot(std::move(other.m_slot)), m_id(std::exchange(other.m_id, 0)), m_stop(other.m_stop) {}

JobTicket& JobTicket::operator=(JobTicket&& other) noexcept {
    if (this != &other) {
        close();
        m_slot = std::move(other.m_slot);
        m_id = std::exchange(other.m_id, 0);
        m_stop = other.m_stop;
    }
    return *this;
}

JobTicket::~JobTicket() {
    close();
}

void JobTicket::close() {
    if (!m_slot)
        return;
    {
        std::lock_guard lock(m_slot->mutex);
        std::erase_if(m_slot->jobs, [this](const auto& job) { return job.id == m_id; });
    }
    m_slot.reset();
    // Out of the registry, no cancel reaches the job any more. Its child is let go, without
    // stopping it; only then is the stop stopped, so that nothing handed to it later outlives it.
    m_stop.release();
    (void)m_stop.stop();
}

// The caller must hold the slot's mutex and drop the pointer before releasing it, as opening or
// closing a job can move the entries.
CompressProcess::Entry* JobTicket::mine() const {
    auto& jobs = m_slot->jobs;
    const auto found = std::find_if(jobs.begin(), jobs.end(),
                                    [this](const auto& entry) { return entry.id == m_id; });
    return found == jobs.end() ? nullptr : &*found;
}

bool JobTicket::register_child(ChildHandle handle) {
    if (!m_slot) {
        (void)handle.kill(); // a process that has already ended counts as killed
        return false;
    }
    return m_stop.hold(std::move(handle));
}

void JobTicket::kill_child() {
    if (m_slot)
        m_stop.kill_child();
}

bool JobTicket::abandoned() const {
    if (!m_slot)
        return false;
    std::lock_guard lock(m_slot->mutex);
    const CompressProcess::Entry* entry = mine();
    return entry != nullptr && entry->abandoned;
}

bool JobTicket::cancelled() const {
    return !m_slot || m_stop.stopped();
}

JobCanceller JobTicket::canceller() const {
    return JobCanceller(m_slot, m_id);
}

JobCanceller::JobCanceller(std::weak_ptr<CompressProcess::Slot> slot, std::uint64_t id)
    : m_slot(std::move(slot)), m_id(id) {}

void JobCanceller::cancel(bool abandon) const {
    const auto slot = m_slot.lock();
    if (!slot)
        return;
    std::lock_guard lock(slot->mutex);
    for (CompressProcess::Entry& entry : slot->jobs) {
        if (entry.id != m_id)
            continue;
        entry.abandoned = entry.abandoned || abandon;
        // Under the registry's lock, as take_and_kill does.
        (void)entry.stop.stop();
    }
}

std::expected<void, std::string> cancel_compress(CompressProcess& state) {
    auto killed = state.take_and_kill();
    if (!killed)
        return std::unexpected(std::string("No compression process running"));
    if (!*killed)
        return std::unexpected("Failed to kill process: " + killed->error());
    return {};
}

} // namespace clipsqueeze::engine
