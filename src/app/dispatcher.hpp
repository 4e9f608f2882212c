// The command table: finds a page call's command by exact name, takes its arguments by key and
// runs it at once (write_log, get_log_path) or as a task of its own (the others).
// Threading: dispatch() is called on the main thread; responders may be called on any thread.
#pragma once

#include "common/app_context.hpp"
#include "engine/compress_process.hpp"
#include "engine/written_outputs.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace clipsqueeze::app {

using Reply = std::expected<nlohmann::ordered_json, std::string>;
// Sends the one reply of a call back to the page. Called exactly once, from any thread.
using Responder = std::function<void(Reply)>;
// Turns the page's {"channel": N} argument into a sink for that channel.
using ChannelFactory = std::function<MessageSink(std::uint64_t channel_id)>;
// Runs work as its own task; nothing waits for it.
using TaskSpawner = std::function<void(std::function<void()>)>;

struct CommandCall {
    std::string name;
    nlohmann::json args; // the page's object of named arguments
    Responder respond;
};

// "Command " + name + " not found": the shell's refusal of a name the table does not hold.
std::string command_not_found(std::string_view name);

// show_in_folder's refusal of a path that no job of this run has finished.
std::string not_written_here(std::string_view path);

// A detached thread per task: the production spawner.
TaskSpawner thread_per_task();

class Dispatcher {
public:
    Dispatcher(AppContext app, engine::CompressProcess state, ChannelFactory channels,
               TaskSpawner spawn, engine::WrittenOutputs outputs = {});

    // False when no command has this exact name; the call's responder is then not used.
    bool dispatch(CommandCall call);

private:
    void start_task(const Responder& respond, std::function<void()> task);

    AppContext m_app;
    engine::CompressProcess m_state; // shares its slot with every copy
    ChannelFactory m_channels;
    TaskSpawner m_spawn;
    engine::WrittenOutputs m_outputs; // what show_in_folder may open
};

} // namespace clipsqueeze::app
