// The queue's runner: looks at the files the page names, probes them (at most two at a time,
// each time-limited like the page's probe), and compresses a run's files one at a time (two
// small pictures at once) through its work (production's: the single job, compress_video or
// compress_to_size) under a ticket of the job registry, so that cancelling, the quit question
// and Stop and quit reach the running file as they reach a single job. Every change goes to the
// one watching sink as the book writes it.
// Threading: every public function may be called from any thread and takes the queue's lock;
// the queue's own threads (two probes, one run, one per file in flight) end in shut_down(), at
// the latest in the destructor. The sink and the hooks are called after the lock is released,
// one at a time and in the order of the changes (see DeliveryQueue); a public function returns
// once what it changed has been told. They may call back in.
#pragma once

#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/output_format.hpp"
#include "engine/job/written_outputs.hpp"
#include "engine/queue/delivery_queue.hpp"
#include "engine/queue/queue_book.hpp"
#include "engine/queue/queue_records.hpp"
#include "engine/queue/queue_work.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace clipsqueeze::engine {

inline constexpr std::string_view folder_refused_prefix = "Cannot use the output folder: ";
inline constexpr std::string_view no_video_stream_text = "No video stream in this file";
inline constexpr std::string_view no_free_name_text = "Every output name for this file is taken";

using QueueSink = std::function<void(const QueueMessage& message)>;

// Up to this many rows added at once are told one message each; more come as one snapshot.
inline constexpr std::ptrdiff_t rows_told_one_by_one = 16;

// What the queue tells besides its messages: a run's start, each file's result, its end.
struct QueueHooks {
    std::function<void(const QueueSettings& settings, std::uint32_t files)> started = {};
    std::function<void(const QueueRow& row)> file_ended = {};
    std::function<void(const QueueSummary& summary)> ended = {};
};

struct QueueParts {
    AppContext app;
    CompressProcess jobs; // the registry the single jobs use too
    WrittenOutputs outputs;
    QueueHooks hooks;
    std::size_t probes_at_once = 2;
    // Files compressed at once, when both are small pictures (see small_picture_side); one at a
    // time otherwise.
    std::size_t files_at_once = 2;
    // What is done to each file: production's is real_queue_work; required, with no default.
    QueueWork work;
};

// A picture whose short side is at most this many pixels is small: x264 cannot keep two cores
// busy with it, and two such files at once finish sooner (queue_two_at_once_gain in the
// benchmarks); larger pictures go one at a time.
inline constexpr std::uint32_t small_picture_side = 360;

class JobQueue {
public:
    explicit JobQueue(QueueParts parts);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // From now on only `sink` hears the queue; it is sent the whole state at once.
    void watch(QueueSink sink);
    // Files and folders (a folder's video files, not its sub-folders, by name); gives how many
    // rows were added.
    std::expected<std::uint32_t, std::string> add(const std::vector<std::string>& paths);
    std::expected<void, std::string> remove(std::uint64_t id);
    // `scratch` is where a size goal's passes keep their logs.
    std::expected<void, std::string> start(QueueSettings settings, std::filesystem::path scratch);
    std::expected<void, std::string> cancel();
    std::expected<void, std::string> skip();
    std::expected<void, std::string> clear();
    // The outputs of the rows that are done, in order.
    std::vector<std::string> done_outputs() const;

    // Whether a run is going (a file compressing or still to come).
    bool running() const;
    // The program quits: no further file starts and the rest of the run is cancelled; the
    // running file's job is stopped through the registry (CompressProcess::stop_all).
    void stop_starting();
    // Stops the running file as at quitting, and ends the queue's threads; afterwards the queue
    // refuses everything. Waits for a probe under way, which its time limit bounds.
    void shut_down();

private:
    struct Probe {
        std::uint64_t id;
        std::string path;
    };
    // A file being compressed, on a thread of its own: the one list of the files in flight (the
    // book reads them off its rows).
    struct Flight {
        std::uint64_t id = 0;
        JobCanceller canceller;
        bool skip = false;  // its end is "skipped"
        bool ended = false; // its end is in the book
        bool gone = false;  // its thread has told its end and returns; it is to be joined
        std::thread thread;
    };

    // Every change under the lock goes through here: the run looks again at each one.
    void wake();
    // Queues the messages for the sink that watches now, and wakes the run. Under the lock; they
    // are sent by the next deliver().
    void tell(QueueMessages& messages);
    // Sends what was told, with the lock released.
    void deliver(std::unique_lock<std::mutex>& lock);
    void tell_file_ended(const QueueRow& row);
    // Stops the job of a file in flight: the one seam through which the queue stops a job.
    static void stop_flight(const Flight& flight, bool abandon);
    std::size_t flights_running() const;
    void ensure_probes();
    void probe_loop();
    void run_loop();
    void wait_for_change(std::unique_lock<std::mutex>& lock);
    // Joins the threads of the files that have ended.
    void reap();
    // Whether the run's next file may start beside the files in flight.
    bool may_start(std::uint64_t id) const;
    // Starts the row's file on its own thread, or ends it at once (smaller than the target, no
    // free name).
    void start_file(std::uint64_t id);
    void fly(Flight& flight, JobTicket ticket, JobRequest request, std::filesystem::path scratch);
    void end_file(std::uint64_t id, RowState state, std::optional<std::string> error,
                  std::optional<std::uint64_t> output_size, QueueMessages& out);
    void finish_run(QueueMessages& out);
    JobRequest request_for(const QueueRow& row, const std::string& output_path) const;

    QueueParts m_parts;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_wakes = 0;
    QueueBook m_book;
    std::shared_ptr<const QueueSink> m_sink;
    DeliveryQueue m_delivery;
    std::deque<Probe> m_probes;
    std::filesystem::path m_scratch;
    bool m_cancel = false;   // the run's rest is cancelled
    bool m_skip = false;     // the probe the run waits for is skipped
    bool m_stopping = false; // shut_down has begun
    std::list<Flight> m_flights;
    std::vector<std::thread> m_probe_threads;
    std::thread m_run_thread;
};

} // namespace clipsqueeze::engine
