// The jobs now running, as a page loaded after they started finds them again: when the page's
// content process ends mid-job the window loads a new page, which takes the job's messages over
// (follow_job) instead of leaving the job unseen and beyond its Cancel.
// Threading: every member may be called from any thread. A job's messages pass its entry under
// the entry's lock, so a take-over lands between two messages, never inside one.
#pragma once

#include "engine/job/job_request.hpp"
#include "engine/records.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace clipsqueeze::app {

class RunningJob;

// A job as a page that follows it needs it back.
struct FollowedJob {
    engine::JobRequest request;
};

class RunningJobs {
public:
    RunningJobs();

    // A job whose call has arrived: its messages go to `page` until a newer page follows it.
    RunningJob add(engine::JobRequest request, engine::ProgressSink page);
    // The newest running job's messages go to `page` from now on, starting with the last one it
    // sent (so the new page shows where the job is without waiting for its next report); none
    // when no job runs.
    std::optional<FollowedJob> follow(engine::ProgressSink page);

private:
    friend class RunningJob;
    struct Entry {
        std::uint64_t id = 0;
        engine::JobRequest request;
        std::mutex mutex; // guards page and last
        engine::ProgressSink page;
        std::optional<engine::CompressProgress> last;
    };
    struct Slot {
        std::mutex mutex;
        std::uint64_t next_id = 1;
        std::vector<std::shared_ptr<Entry>> jobs; // oldest first
    };
    std::shared_ptr<Slot> m_slot;
};

// One job's entry, for as long as it lives or until end(). Movable, not copyable.
class RunningJob {
public:
    RunningJob(RunningJob&& other) noexcept = default;
    RunningJob& operator=(RunningJob&& other) noexcept;
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
    ~RunningJob();

    // What the job sends to: its page of the moment.
    engine::ProgressSink sink() const;
    // The job's call has ended: no page can follow it any more.
    void end();

private:
    friend class RunningJobs;
    RunningJob(std::shared_ptr<RunningJobs::Slot> slot, std::shared_ptr<RunningJobs::Entry> entry);

    std::shared_ptr<RunningJobs::Slot> m_slot;
    std::shared_ptr<RunningJobs::Entry> m_entry;
};

} // namespace clipsqueeze::app
