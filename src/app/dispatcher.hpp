// Runs the page's calls through the command table: finds the row by exact name, reads the
// arguments on the calling thread, and answers at once or from a task of the call's own, as the
// row says. Threading: dispatch() is called on the main thread; responders may be called on any
// thread.
#pragma once

#include "app/command_table.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace clipsqueeze::app {

// Sends the one reply of a call back to the page. Called exactly once, from any thread.
using Responder = std::function<void(Reply)>;
// Runs work as its own task; nothing waits for it.
using TaskSpawner = std::function<void(std::function<void()>)>;

struct CommandCall {
    std::string name;
    nlohmann::json args; // the page's object of named arguments
    Responder respond;
};

// "Command " + name + " not found": the shell's refusal of a name the table does not hold.
std::string command_not_found(std::string_view name);

// A detached thread per task: the production spawner.
TaskSpawner thread_per_task();

class Dispatcher {
public:
    Dispatcher(CommandServices services, ChannelFactory channels, TaskSpawner spawn);

    // False when no command has this exact name; the call's responder is then not used.
    bool dispatch(CommandCall call);

private:
    void start_task(const Responder& respond, std::function<void()> task);

    CommandServices m_services; // the registry in it shares its slot with every copy
    ChannelFactory m_channels;
    TaskSpawner m_spawn;
};

} // namespace clipsqueeze::app
