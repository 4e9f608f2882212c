#include "app/dispatcher.hpp"

#include <exception>
#include <thread>
#include <utility>

namespace clipsqueeze::app {

namespace {

// Nothing thrown while reading the arguments or serving the call may leave it unanswered.
template <typename Body> auto guarded(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("unexpected failure"));
    }
}

} // namespace

std::string command_not_found(std::string_view name) {
    std::string text = "Command ";
    text += name;
    text += " not found";
    return text;
}

TaskSpawner thread_per_task() {
    return [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

Dispatcher::Dispatcher(CommandServices services, ChannelFactory channels, TaskSpawner spawn)
    : m_services(std::move(services)), m_channels(std::move(channels)), m_spawn(std::move(spawn)) {}

bool Dispatcher::dispatch(CommandCall call) {
    const CommandRow* row = find_command(call.name);
    if (row == nullptr)
        return false;
    // Read here, on the calling thread: a channel is bound to the page that made the call, not
    // to one loaded while a task starts. A refusal is still answered where the command runs.
    auto prepared = guarded([&] { return row->prepare(call.args, m_services, m_channels); });
    auto answer = [prepared = std::move(prepared), respond = call.respond] {
        respond(guarded([&]() -> Reply {
            if (!prepared)
                return std::unexpected(prepared.error());
            return (*prepared)();
        }));
    };
    if (row->runs_on == RunsOn::CallingThread)
        answer();
    else
        start_task(call.respond, std::move(answer));
    return true;
}

void Dispatcher::start_task(const Responder& respond, std::function<void()> task) {
    try {
        m_spawn(std::move(task));
    } catch (const std::exception& error) {
        // No thread to run it (resources exhausted): the call still gets its one answer.
        respond(std::unexpected(std::string(error.what())));
    }
}

} // namespace clipsqueeze::app
