/*
 * Wraps a job's progress sink so that messages still reach the page while the job's end is
 * reported once to a callback. watch() layers output recording over the given sink, then adds a
 * step that turns a final message into a JobEnd.
 */
#include "app/job_watch.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace clipsqueeze::app {

namespace {

std::optional<JobEnd> job_end(const engine::CompressProgress& message) {
    // Any status other than compressing counts as an end.
    if (message.status == engine::JobStatus::compressing)
        return std::nullopt;
    JobEnd end;
    end.done = message.status == engine::JobStatus::done;
    end.error = message.error.value_or("");
    end.output_path = message.output_path.value_or("");
    return end;
}

} // namespace

JobWatch::JobWatch(engine::WrittenOutputs outputs, std::function<void(JobEnd)> on_end)
    : m_outputs(std::move(outputs)), m_on_end(std::move(on_end)) {}

engine::ProgressSink JobWatch::watch(std::string input_path, engine::ProgressSink sink) const {
    // Shared, so that copies of the returned sink use one flag and cannot each report an end.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    engine::ProgressSink page = engine::recording_outputs(std::move(sink), m_outputs);
    return [page = std::move(page), on_end = m_on_end, input = std::move(input_path),
            ended](const engine::CompressProgress& message) {
        auto end = job_end(message);
        // The page's sink runs before on_end, and its result is what the caller gets back.
        const bool delivered = page(message);
        // A failed job may still send "error" after its "done"; one end is told.
        if (end && on_end && !ended->exchange(true)) {
            end->input_path = input;
            on_end(std::move(*end));
        }
        return delivered;
    };
}

} // namespace clipsqueeze::app
