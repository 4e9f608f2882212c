// The queue's records as the page hears of them: one row per file and the run's status, and the
// messages that carry their changes. Plain values; their JSON form is written in app/record_json.
#pragma once

#include "engine/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace clipsqueeze::engine {

enum class RowState { probing, waiting, compressing, done, failed, skipped, cancelled };

// "probing", "waiting", ...: the state as the page and the log name it.
std::string_view row_state_name(RowState state);

struct QueueRow {
    std::uint64_t id = 0;
    std::string path = {};
    std::string file_name = {};
    RowState state = RowState::probing;
    std::optional<VideoInfo> facts = {};
    double progress = 0.0;
    std::string speed = {};
    std::optional<std::string> output_path = {};
    std::optional<std::uint64_t> output_size_bytes = {};
    std::optional<std::string> error = {};
    // The name chosen for the output was taken meanwhile (another program wrote it): the file is
    // done under the numbered name `output_path` says.
    bool name_taken = false;
};

enum class RunState { idle, running, finished };

std::string_view run_state_name(RunState state);

struct QueueSummary {
    std::uint32_t done = 0;
    std::uint32_t failed = 0;
    std::uint32_t skipped = 0;
    std::uint32_t cancelled = 0;
    std::uint64_t input_bytes = 0;  // the inputs that are done
    std::uint64_t output_bytes = 0; // their outputs
};

enum class QueueMode { quality, size };

std::string_view queue_mode_name(QueueMode mode);

// One set of settings for every file of a run.
struct QueueSettings {
    std::string output_folder;
    QueueMode mode = QueueMode::quality;
    std::uint32_t quality = 0;
    std::uint64_t target_bytes = 0;
    std::string resolution; // "original" or a height
    std::string preset;
};

struct QueueStatus {
    RunState state = RunState::idle;
    std::uint32_t file_index = 0; // 1-based among this run's files; 0 when none runs
    std::uint32_t file_count = 0;
    double done_secs = 0.0;
    double total_secs = 0.0;
    std::string speed;
    std::optional<QueueSummary> summary;
    // The run's, as it was started, so that a page loaded meanwhile shows what it runs with; the
    // one place the queue keeps them (the page's "output_folder" is read from here too).
    std::optional<QueueSettings> settings;
};

struct QueueSnapshot {
    std::vector<QueueRow> rows;
    QueueStatus status;
};
struct RowChanged {
    QueueRow row;
};
struct RowRemoved {
    std::uint64_t id = 0;
};
struct StatusChanged {
    QueueStatus status;
};

// What the page's queue channel carries, in order.
using QueueMessage = std::variant<QueueSnapshot, RowChanged, RowRemoved, StatusChanged>;

} // namespace clipsqueeze::engine
