#include "engine/job/job_registry.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::engine {

CompressProcess::CompressProcess() : m_slot(std::make_shared<Slot>()) {}

JobTicket CompressProcess::open_job() {
    std::lock_guard lock(m_slot->mutex);
    const std::uint64_t id = m_slot->next_id++;
    m_slot->jobs.push_back(Entry{id, std::nullopt, false, false});
    return JobTicket(m_slot, id);
}

std::optional<std::expected<void, std::string>> CompressProcess::take_and_kill() {
    std::lock_guard lock(m_slot->mutex);
    const auto newest = std::find_if(m_slot->jobs.rbegin(), m_slot->jobs.rend(),
                                     [](const Entry& entry) { return !entry.cancelled; });
    if (newest == m_slot->jobs.rend())
        return std::nullopt;
    newest->cancelled = true;
    if (!newest->child)
        return std::expected<void, std::string>(); // its ffmpeg will not start
    ChildHandle handle = std::move(*newest->child);
    newest->child.reset();
    // Killed before the lock is released: a job about to register or end waits for it.
    return handle.kill();
}

bool CompressProcess::any_open() const {
    std::lock_guard lock(m_slot->mutex);
    return !m_slot->jobs.empty();
}

void CompressProcess::stop_all() {
    std::lock_guard lock(m_slot->mutex);
    for (Entry& entry : m_slot->jobs) {
        entry.cancelled = true;
        entry.abandoned = true;
        if (entry.child)
            (void)entry.child->kill(); // one that already ended counts as killed
    }
}

JobTicket::JobTicket(std::shared_ptr<CompressProcess::Slot> slot, std::uint64_t id)
    : m_slot(std::move(slot)), m_id(id) {}

JobTicket::JobTicket(JobTicket&& other) noexcept
    : m_slot(std::move(other.m_slot)), m_id(std::exchange(other.m_id, 0)) {}

JobTicket& JobTicket::operator=(JobTicket&& other) noexcept {
    if (this != &other) {
        close();
        m_slot = std::move(other.m_slot);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

JobTicket::~JobTicket() {
    close();
}

void JobTicket::close() {
    if (!m_slot)
        return;
    std::optional<ChildHandle> dropped; // released after the lock, without stopping anything
    {
        std::lock_guard lock(m_slot->mutex);
        if (CompressProcess::Entry* entry = mine()) {
            dropped = std::move(entry->child);
            std::erase_if(m_slot->jobs, [this](const auto& job) { return job.id == m_id; });
        }
    }
    m_slot.reset();
}

CompressProcess::Entry* JobTicket::mine() const {
    auto& jobs = m_slot->jobs;
    const auto found = std::find_if(jobs.begin(), jobs.end(),
                                    [this](const auto& entry) { return entry.id == m_id; });
    return found == jobs.end() ? nullptr : &*found;
}

bool JobTicket::register_child(ChildHandle handle) {
    if (!m_slot) {
        (void)handle.kill();
        return false;
    }
    std::lock_guard lock(m_slot->mutex);
    CompressProcess::Entry* entry = mine();
    if (entry == nullptr || entry->cancelled) {
        (void)handle.kill(); // a process that has already ended counts as killed
        return false;
    }
    entry->child = std::move(handle);
    return true;
}

void JobTicket::kill_child() {
    if (!m_slot)
        return;
    std::lock_guard lock(m_slot->mutex);
    CompressProcess::Entry* entry = mine();
    if (entry != nullptr && entry->child)
        (void)entry->child->kill(); // a process that has already ended counts as killed
}

bool JobTicket::abandoned() const {
    if (!m_slot)
        return false;
    std::lock_guard lock(m_slot->mutex);
    const CompressProcess::Entry* entry = mine();
    return entry != nullptr && entry->abandoned;
}

bool JobTicket::cancelled() const {
    if (!m_slot)
        return true;
    std::lock_guard lock(m_slot->mutex);
    const CompressProcess::Entry* entry = mine();
    return entry == nullptr || entry->cancelled;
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
        entry.cancelled = true;
        entry.abandoned = entry.abandoned || abandon;
        if (entry.child) {
            // Killed under the lock, as take_and_kill does: the job's end waits for it.
            (void)entry.child->kill();
        }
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
