#include "app/job_watch.hpp"

#include "app/command_args.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace clipsqueeze::app {

namespace {

std::optional<JobEnd> job_end(const nlohmann::ordered_json& message) {
    if (!message.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) {
        const auto found = message.find(key);
        return found != message.end() && found->is_string() ? found->get<std::string>()
                                                            : std::string();
    };
    const std::string status = text("status");
    if (status != "done" && status != "error")
        return std::nullopt;
    JobEnd end;
    end.done = status == "done";
    end.error = text("error");
    end.output_path = text("output_path");
    return end;
}

} // namespace

JobWatch::JobWatch(engine::WrittenOutputs outputs, std::function<void(JobEnd)> on_end)
    : m_outputs(std::move(outputs)), m_on_end(std::move(on_end)) {}

void JobWatch::note_call(const CommandCall& call) {
    const CommandArgs args(call.name, call.args);
    const auto channel = args.channel("channel");
    const auto input = args.text("inputPath");
    if (channel && input)
        m_inputs[*channel] = *input;
}

ChannelFactory JobWatch::watch(ChannelFactory channels) {
    return [this, channels = std::move(channels)](std::uint64_t id) -> MessageSink {
        std::string input;
        if (const auto found = m_inputs.find(id); found != m_inputs.end()) {
            input = std::move(found->second);
            m_inputs.erase(found);
        }
        auto ended = std::make_shared<std::atomic<bool>>(false);
        MessageSink page = engine::recording_outputs(channels(id), m_outputs);
        return [page = std::move(page), on_end = m_on_end, input = std::move(input),
                ended](nlohmann::ordered_json message) {
            auto end = job_end(message);
            const bool delivered = page(std::move(message));
            // A failed job may still send "error" after its "done"; one end is told.
            if (end && on_end && !ended->exchange(true)) {
                end->input_path = input;
                on_end(std::move(*end));
            }
            return delivered;
        };
    };
}

} // namespace clipsqueeze::app
