// The program's commands, one row each: the exact name the page calls, where it runs, how its
// arguments are read and what serves it. Adding a command is adding a row (and its two functions).
// Threading: the table is constant; a row's prepare runs on the calling thread, the call it
// returns wherever the row says.
#pragma once

#include "app/command_args.hpp"
#include "app/page_channel.hpp"
#include "app/running_jobs.hpp"
#include "app/settings_keeper.hpp"
#include "common/app_context.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/job/written_outputs.hpp"
#include "engine/queue/job_queue.hpp"
#include "engine/sample/compare_room.hpp"
#include "engine/sample/estimate_slot.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace clipsqueeze::app {

using Reply = std::expected<nlohmann::ordered_json, std::string>;
// Wraps a job's sink before the job starts, given the job's input path (the shell watches what
// jobs finish this way); none leaves the sink as it is.
using JobObserver =
    std::function<engine::ProgressSink(std::string input_path, engine::ProgressSink sink)>;

// What the shell hands every command besides the page's arguments; the page never passes these.
// The shared slots have no default: whoever builds the services (app::Backend, or a test) names
// each one, so that two parts meant to share a slot cannot end up with one each.
struct CommandServices {
    AppContext app;
    engine::CompressProcess state;  // the job registry; copies share its slot
    engine::WrittenOutputs outputs; // what show_in_folder may open; copies share it
    RunningJobs running;            // what a reloaded page may follow; copies share it
    JobObserver observe_job = {};
    // The one queue of many files; it outlives page reloads. None where no command needs it.
    std::shared_ptr<engine::JobQueue> queue = {};
    engine::EstimateSlot estimates; // the size estimates running; copies share it
    // The pictures of a comparison, which the page server reads too. None where no command
    // needs it (compare_frames then refuses).
    std::shared_ptr<engine::CompareRoom> compare = {};
    // The settings that stay between runs. None where no command needs it (the settings
    // commands then refuse).
    std::shared_ptr<SettingsKeeper> settings = {};
};

enum class RunsOn {
    CallingThread, // answers before dispatch returns
    OwnTask,       // a task of its own; nothing waits for it
};

// A call whose arguments have been read: running it gives the call's one reply. It owns copies of
// what it touches, so it may outlive the dispatcher.
using PreparedCall = std::function<Reply()>;

struct CommandRow {
    std::string_view name;
    RunsOn runs_on;
    // Reads the page's arguments in the command's declared order (the refusal names the first
    // bad key), binds a channel argument to the calling page, registers a job, and binds the rest
    // to the handler.
    std::function<std::expected<PreparedCall, std::string>(
        const nlohmann::json& args, CommandServices& services, const ChannelFactory& channels)>
        prepare;
};

// The row of a command: `decode` reads its arguments, `handle` serves them.
template <typename Args>
CommandRow command_row(std::string_view name, RunsOn runs_on,
                       std::expected<Args, std::string> (*decode)(const CommandArgs& args,
                                                                  CommandServices& services,
                                                                  const ChannelFactory& channels),
                       Reply (*handle)(CommandServices& services, Args& args)) {
    return CommandRow{
        name, runs_on,
        [name, decode,
         handle](const nlohmann::json& json, CommandServices& services,
                 const ChannelFactory& channels) -> std::expected<PreparedCall, std::string> {
            auto args = decode(CommandArgs(name, json), services, channels);
            if (!args)
                return std::unexpected(args.error());
            return PreparedCall(
                [services = CommandServices(services), handle, args = std::move(*args)]() mutable {
                    return handle(services, args);
                });
        }};
}

// What the rows of commands share: a command that takes no arguments, and the reply of one that
// answers null unless it failed.
struct NoArgs {};
std::expected<NoArgs, std::string> no_args(const CommandArgs& args, CommandServices& services,
                                           const ChannelFactory& channels);
Reply null_or_error(const std::expected<void, std::string>& result);

// The keys every compression and the estimate end with, in this order: resolution, preset,
// durationSecs.
struct JobSettings {
    std::string resolution;
    std::string preset;
    double duration_secs = 0.0;
};
std::expected<JobSettings, std::string> read_job_settings(const CommandArgs& args);

// The refusal of a path that no job of this run has finished, where only such a file may be
// opened or read as an output (show_in_folder, check_look, compare_frames).
std::string not_written_here(std::string_view path);

// The row with exactly this name (case and spaces count); none when there is no such command.
const CommandRow* find_command(std::string_view name);

} // namespace clipsqueeze::app
