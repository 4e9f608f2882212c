/*
 * Remembers the paths of finished outputs by watching the messages a job sends, in one locked set
 * that each copy of the recorder shares.
 */
#include "engine/job/written_outputs.hpp"

#include <utility>

namespace clipsqueeze::engine {

WrittenOutputs::WrittenOutputs() : m_record(std::make_shared<Record>()) {}

void WrittenOutputs::record(std::string path) {
    const std::lock_guard lock(m_record->mutex);
    m_record->paths.insert(std::move(path));
}

bool WrittenOutputs::contains(const std::string& path) const {
    const std::lock_guard lock(m_record->mutex);
    return m_record->paths.contains(path);
}

ProgressSink recording_outputs(ProgressSink sink, WrittenOutputs outputs) {
    return [sink = std::move(sink),
            outputs = std::move(outputs)](const CompressProgress& message) mutable {
        if (message.status == JobStatus::done && message.output_path &&
            !message.output_path->empty())
            outputs.record(*message.output_path);
        // An empty sink gets no message and the answer is false, but the path above has been
        // recorded all the same.
        return sink ? sink(message) : false;
    };
}

} // namespace clipsqueeze::engine
