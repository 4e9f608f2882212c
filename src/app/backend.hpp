// The program's engine behind the page, in one object: the job registry, the jobs a reloaded
// page may follow, the size estimates, the files the jobs wrote, the comparison's pictures, the
// queue, the settings that stay, the watch on the jobs and the dispatcher that serves the page's
// commands over them.
// Needs no window and no wx: the shell builds one behind its page, and anything else that
// serves commands (a test, a command line) builds one the same way.
// Threading: built, dispatched to and destroyed on one thread (the shell's main thread); the
// hooks are called on job and queue threads.
#pragma once

#include "app/dispatcher.hpp"
#include "app/job_watch.hpp"
#include "app/page_channel.hpp"
#include "app/running_jobs.hpp"
#include "app/settings_keeper.hpp"
#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/written_outputs.hpp"
#include "engine/queue/job_queue.hpp"
#include "engine/queue/queue_records.hpp"
#include "engine/sample/compare_room.hpp"
#include "engine/sample/estimate_slot.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace clipsqueeze::app {

// What the backend needs of whoever shows it; each is required.
struct BackendHooks {
    // Binds a command's channel argument to the page that made the call.
    ChannelFactory channels;
    // Runs a command that runs as a task of its own (thread_per_task in the program).
    TaskSpawner spawn;
    // A page's job has ended (called on the job's thread): for the finish notification.
    std::function<void(JobEnd)> job_ended;
    // A queue's run has ended, its last line logged (called on the queue's thread).
    std::function<void(const engine::QueueSummary&)> queue_ended;
};

// A comparison's picture by its pair's token and its name; none unless that is the current
// pair and one of its two names, or once the backend is gone.
using ComparePictures =
    std::function<std::optional<std::string>(std::string_view token, std::string_view name)>;

class Backend {
public:
    Backend(AppContext app, BackendHooks hooks);
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    // The queue's threads end and the comparison's folder goes before any part does.
    ~Backend();

    // Serves a page's call; false when no command has this exact name (see Dispatcher).
    bool dispatch(CommandCall call);
    // What the app's scheme serves of a comparison. Holds the room weakly: safe to call after
    // the backend has gone.
    ComparePictures compare_pictures() const;

    // Whether a compression is under way, a single job's or a queue's (also between two files).
    bool jobs_running() const;
    // The program quits: the queue starts no further file, every job is stopped and leaves
    // nothing unfinished behind. Waits, at most `limit`, for them to have done so; false when
    // one had not.
    bool stop_jobs(std::chrono::milliseconds limit);

private:
    // Built from the first down, gone from the last up. The dispatcher goes first, so that no
    // call is read once the rest is on its way out; then the queue (its threads have ended in
    // ~Backend already), the watch and the room, which report into the slots below them; the
    // context last, as everything reads it. A command's task still running holds its own copies
    // of the slots, the queue and the room, so none of them dangles for it.
    AppContext m_app;
    engine::CompressProcess m_jobs;   // the registry: single jobs and the queue's files
    engine::WrittenOutputs m_outputs; // what the jobs finished: what show_in_folder may open
    RunningJobs m_running;            // what a reloaded page may follow
    engine::EstimateSlot m_estimates; // the size estimates running
    // The comparison's pictures: made by the commands, served by the app's scheme.
    std::shared_ptr<engine::CompareRoom> m_compare;
    // Every page job's sink passes it: it records the outputs and tells each job's end.
    JobWatch m_watch;
    // The one queue of many files; it lives as long as the backend, across page reloads.
    std::shared_ptr<engine::JobQueue> m_queue;
    // The settings that stay; what the page changed last is written when it goes.
    std::shared_ptr<SettingsKeeper> m_settings;
    Dispatcher m_dispatcher;
};

} // namespace clipsqueeze::app
