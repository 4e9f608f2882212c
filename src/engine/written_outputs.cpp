/*
 * Watches the messages on their way to a sink and remembers the output path of each "done"
 * message. The set of paths sits with its mutex behind a shared pointer, and both record and
 * contains take that lock.
 */
#include "engine/written_outputs.hpp"

#include <nlohmann/json.hpp>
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

MessageSink recording_outputs(MessageSink sink, WrittenOutputs outputs) {
    return [sink = std::move(sink),
            outputs = std::move(outputs)](nlohmann::ordered_json message) mutable {
        // The path is recorded before the message goes on, so a receiver of "done" already finds
        // it with contains.
        if (message.is_object() && message.contains("status") && message["status"] == "done") {
            const auto path = message.find("output_path");
            if (path != message.end() && path->is_string() &&
                !path->get_ref<const std::string&>().empty())
                outputs.record(path->get<std::string>());
        }
        return sink ? sink(std::move(message)) : false;
    };
}

} // namespace clipsqueeze::engine
