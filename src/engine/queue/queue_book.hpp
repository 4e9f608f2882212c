// The queue's state: its rows, its run and what each change tells the page. Pure: the runner
// looks at files, probes and compresses, and tells the book what happened; the book decides what
// every row and the status become, and writes each change as a message.
// Threading: none of its own; the runner holds it under its lock.
#pragma once

#include "engine/queue/queue_records.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::engine {

inline constexpr std::string_view queue_running_text = "The queue is running";
inline constexpr std::string_view queue_not_running_text = "The queue is not running";
inline constexpr std::string_view no_such_row_text = "No such file in the queue";
inline constexpr std::string_view not_removable_text = "Only a waiting file can be removed";
inline constexpr std::string_view nothing_ready_text = "No file in the queue is ready";
inline constexpr std::string_view smaller_than_target_text = "Already smaller than the target size";

// A file the page named, as the runner found it.
struct Candidate {
    std::string path;      // as named (a folder's files: the folder's path and the name)
    std::string identity;  // the same for every spelling of one file
    std::string file_name; // the last part of the path
    // Why it cannot be compressed at all (not an absolute local path): the row fails at once.
    std::optional<std::string> refusal;
};

// What comes next in a run.
struct Turn {
    enum class Kind { file, probing, none } kind = Kind::none;
    std::uint64_t id = 0; // the file whose turn it is, or whose probe the run waits for
};

using QueueMessages = std::vector<QueueMessage>;

class QueueBook {
public:
    QueueSnapshot snapshot() const;
    const QueueStatus& status() const { return m_status; }
    // The run's settings, kept on its status (empty ones before the first run).
    const QueueSettings& settings() const;
    const QueueRow* row(std::uint64_t id) const;
    bool running() const { return m_status.state == RunState::running; }

    // Lists the candidates not listed yet (by identity or by the path's text), in order; a
    // finished queue is emptied first. Gives the ids of the new rows that wait for a probe.
    std::expected<std::vector<std::uint64_t>, std::string> add(const std::vector<Candidate>& files,
                                                               QueueMessages& out);
    // A waiting row (or, while no run is going, a probing or failed one) leaves the queue.
    std::expected<void, std::string> remove(std::uint64_t id, QueueMessages& out);
    // A probe's answer: the row waits with its facts, or fails with the probe's error. An answer
    // for a row that has left or is no longer probing changes nothing.
    void probed(std::uint64_t id, const std::expected<VideoInfo, std::string>& facts,
                QueueMessages& out);

    // The run takes every row that is waiting or still probing, in order.
    std::expected<void, std::string> start(QueueSettings settings, QueueMessages& out);
    // The run's next file to start (or the probe it waits for).
    Turn next_turn() const;
    // The files of the run that are compressing, the first started first: the run's rows before
    // the next one to start that are compressing, since files start in the run's order.
    std::vector<std::uint64_t> in_flight() const;
    // The name for the row's output in the run's folder: its default name, numbered past every
    // name that another row of this queue took or that is one of its inputs, and every path
    // `exists` finds on disk. None when every number up to the limit is taken.
    std::optional<std::string>
    choose_output(std::uint64_t id, const std::function<bool(const std::string&)>& exists) const;
    // The next file of the run starts, writing to `output_path`. "file_index" is the first
    // started of the files in flight.
    void begin(std::uint64_t id, std::string output_path, QueueMessages& out);
    // The running file's output is saved under another name than the one begin gave (see
    // QueueRow::name_taken); told with the row's end.
    void saved_as(std::uint64_t id, std::string output_path);
    // How far the running file is (0..1 of its job) and ffmpeg's speed.
    void progress(std::uint64_t id, double fraction, std::string speed, QueueMessages& out);
    // The row's turn is over: done (with its output's size), failed, skipped or cancelled; a
    // file in flight, or the next one ended before it started.
    void end(std::uint64_t id, RowState state, std::optional<std::string> error,
             std::optional<std::uint64_t> output_size, QueueMessages& out);
    // Every row of the run still to come becomes cancelled.
    void cancel_rest(QueueMessages& out);
    // The run is over; the summary's sizes are the ones read from the disk.
    void finish(std::uint64_t input_bytes, std::uint64_t output_bytes, QueueMessages& out);
    // The counts of every row's state (the sizes left 0).
    QueueSummary counts() const;
    // The rows that are done, in order.
    std::vector<QueueRow> done_rows() const;

    std::expected<void, std::string> clear(QueueMessages& out);

private:
    QueueRow* find(std::uint64_t id);
    void changed(const QueueRow& row, QueueMessages& out) const;
    void status_changed(QueueMessages& out) const;
    // "file_index", "done_secs" and "speed" from the files in flight.
    void follow_in_flight();
    void forget(const QueueRow& row);
    // Takes a row out of the run's files still to come (it failed its probe or left).
    void leave_run(std::uint64_t id);
    void empty(QueueMessages& out);

    std::vector<QueueRow> m_rows;
    std::uint64_t m_next_id = 1;
    std::set<std::string> m_identities;
    std::set<std::string> m_paths;
    std::map<std::uint64_t, std::string> m_identity_of;

    QueueStatus m_status;
    std::vector<std::uint64_t> m_run; // this run's files, in order
    std::size_t m_next = 0;           // the position in m_run of the next file to start
    double m_finished_secs = 0.0;
};

} // namespace clipsqueeze::engine
