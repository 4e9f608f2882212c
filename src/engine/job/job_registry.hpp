// The running compressions, so that a cancel can reach them. Each job holds its own entry, and
// its own stop (ChildStop), from the arrival of its call to its end, so one job's end or start
// never costs another its cancel, and a cancel that comes before ffmpeg has started still stops
// that job.
// Threading: every operation takes the registry's lock, then the job's stop's; a kill happens
// under both.
#pragma once

#include "engine/process/child_stop.hpp"
#include "engine/process/tool_runner.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace clipsqueeze::engine {

class JobTicket;
class JobCanceller;

class CompressProcess {
public:
    CompressProcess();
    // Copies share the one registry. So does a registry that was moved from: it never dangles.
    CompressProcess(const CompressProcess&) = default;
    CompressProcess& operator=(const CompressProcess&) = default;
    CompressProcess(CompressProcess&& other) noexcept : m_slot(other.m_slot) {}
    CompressProcess& operator=(CompressProcess&& other) noexcept {
        m_slot = other.m_slot;
        return *this;
    }
    ~CompressProcess() = default;

    // A compress_video call has arrived: from now on a cancel reaches it. The ticket's end
    // removes the entry, and only that one.
    JobTicket open_job();
    // Cancels the newest job not cancelled yet: kills its ffmpeg under the lock, or marks a job
    // whose ffmpeg has not started so that it never runs. Nothing when no job is open.
    std::optional<std::expected<void, std::string>> take_and_kill();
    // Whether some job's call has arrived and not ended.
    bool any_open() const;
    // The program is quitting: every open job is cancelled, its ffmpeg killed, and the job told
    // to leave nothing unfinished behind (see JobTicket::abandoned).
    void stop_all();

private:
    friend class JobTicket;
    friend class JobCanceller;
    // The tests' window on the entries: tests/engine/job_registry_test_helper.hpp.
    friend struct CompressProcessTestAccess;
    struct Entry {
        std::uint64_t id = 0;
        ChildStop stop; // stopped once the job is cancelled
        bool abandoned = false;
    };
    struct Slot {
        mutable std::mutex mutex;
        std::uint64_t next_id = 1;
        std::vector<Entry> jobs; // oldest first
    };
    std::shared_ptr<Slot> m_slot;
};

// One job's entry in the registry, for as long as the ticket lives. Movable, not copyable.
class JobTicket {
public:
    JobTicket(JobTicket&& other) noexcept;
    JobTicket& operator=(JobTicket&& other) noexcept;
    JobTicket(const JobTicket&) = delete;
    JobTicket& operator=(const JobTicket&) = delete;
    ~JobTicket();

    // The job's ffmpeg has started. False when a cancel came first: the child is killed here.
    bool register_child(ChildHandle handle);
    bool cancelled() const;
    // Ends the job's ffmpeg without cancelling the job: for an ffmpeg that has stopped working.
    void kill_child();
    // Stopped because the program quits: the job removes its unfinished file instead of keeping
    // it, and any file it was to replace stays as it was.
    bool abandoned() const;
    // What reaches this job, and only it, once the ticket has gone into the job.
    JobCanceller canceller() const;
    // The job's stop, for a child the job starts through something else (run_sampling).
    const ChildStop& child_stop() const { return m_stop; }

private:
    friend class CompressProcess;
    JobTicket(std::shared_ptr<CompressProcess::Slot> slot, std::uint64_t id, ChildStop stop);
    void close();
    // This job's entry, or none once it has left; call with the slot's lock held.
    CompressProcess::Entry* mine() const;

    std::shared_ptr<CompressProcess::Slot> m_slot;
    std::uint64_t m_id = 0;
    ChildStop m_stop; // shared with the job's entry
};

// Cancels one job from outside it, after its ticket has gone into the job: a queue's skip and
// cancel reach exactly the file they mean, never a job that started beside it. Copyable.
class JobCanceller {
public:
    JobCanceller() = default;
    // Marks the job cancelled and kills its ffmpeg, as cancel_compress does; `abandon` also has it
    // leave nothing unfinished behind, as at quitting. Nothing once the job has ended.
    void cancel(bool abandon = false) const;

private:
    friend class JobTicket;
    JobCanceller(std::weak_ptr<CompressProcess::Slot> slot, std::uint64_t id);

    std::weak_ptr<CompressProcess::Slot> m_slot;
    std::uint64_t m_id = 0;
};

// null on success; "No compression process running" or "Failed to kill process: " + cause.
std::expected<void, std::string> cancel_compress(CompressProcess& state);

} // namespace clipsqueeze::engine
