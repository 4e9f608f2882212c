/*
 * Keeps the running jobs in one shared list and lets a newer page take over the newest job's
 * messages. A job's sink stores each message in the job's entry and passes it to the entry's page
 * of the moment; following a job swaps that page. The list and each entry have a lock of their
 * own, and no code here holds both at once.
 */
#include "app/running_jobs.hpp"

#include <algorithm>
#include <utility>

namespace clipsqueeze::app {

RunningJobs::RunningJobs() : m_slot(std::make_shared<Slot>()) {}

RunningJob RunningJobs::add(engine::JobRequest request, engine::ProgressSink page) {
    auto entry = std::make_shared<Entry>();
    entry->request = std::move(request);
    entry->page = std::move(page);
    std::lock_guard lock(m_slot->mutex);
    entry->id = m_slot->next_id++;
    m_slot->jobs.push_back(entry);
    return RunningJob(m_slot, std::move(entry));
}

std::optional<FollowedJob> RunningJobs::follow(engine::ProgressSink page) {
    std::shared_ptr<Entry> newest;
    {
        std::lock_guard lock(m_slot->mutex);
        if (m_slot->jobs.empty())
            return std::nullopt;
        newest = m_slot->jobs.back();
    }
    std::lock_guard lock(newest->mutex);
    newest->page = std::move(page);
    // Sent under the lock the sink also takes, so no newer message can reach the page before this
    // one.
    if (newest->last && newest->page)
        (void)newest->page(*newest->last);
    return FollowedJob{newest->request};
}

RunningJob::RunningJob(std::shared_ptr<RunningJobs::Slot> slot,
                       std::shared_ptr<RunningJobs::Entry> entry)
    : m_slot(std::move(slot)), m_entry(std::move(entry)) {}

RunningJob& RunningJob::operator=(RunningJob&& other) noexcept {
    if (this != &other) {
        // The job held so far leaves the list first; otherwise its entry would stay there with no
        // handle to remove it.
        end();
        m_slot = std::move(other.m_slot);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

RunningJob::~RunningJob() {
    end();
}

engine::ProgressSink RunningJob::sink() const {
    // The entry, not this handle: the job's sink may outlive the handle by a message or two.
    return [entry = m_entry](const engine::CompressProgress& message) {
        if (!entry)
            return false;
        std::lock_guard lock(entry->mutex);
        entry->last = message;
        return entry->page ? entry->page(message) : false;
    };
}

void RunningJob::end() {
    // A second call, or one on a moved-from handle, finds a null pointer and does nothing.
    if (!m_slot || !m_entry)
        return;
    {
        std::lock_guard lock(m_slot->mutex);
        std::erase(m_slot->jobs, m_entry);
    }
    m_slot.reset();
}

} // namespace clipsqueeze::app
