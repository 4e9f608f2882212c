/*
 * Turns what jobs and the queue report into log lines, each a bracketed tag followed by a plain
 * note or one JSON object. The line builders only compose text, while the returned callbacks build
 * a line and write it. Each callback captures its own copy of the context, so it does not depend
 * on the reference it was made from.
 */
#include "app/backend_log.hpp"

#include "app/record_json.hpp"
#include "diagnostics/debug_log.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace clipsqueeze::app {

namespace {

// The result is dropped on purpose: a log that cannot be written must not disturb the job or queue
// reporting to it.
void log_line(const AppContext& app, const std::string& line) {
    (void)diagnostics::write_log(app, line);
}

// Indent -1 keeps the object on one line, and non-ASCII characters stay as they are. Bytes that
// are not valid UTF-8, possible in a path, become the replacement character; the default handler
// would throw here.
std::string dumped(const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

engine::FormatNote format_note_to_log(const AppContext& app) {
    return [app](const std::string& note) { log_line(app, "[output-format] " + note); };
}

std::string queue_start_line(const engine::QueueSettings& settings, std::uint32_t files) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["files"] = files;
    // Merged after the count, so files is printed first; a key of the same name in the settings
    // would overwrite it.
    json.update(to_json(settings));
    return "[queue-start] " + dumped(json);
}

std::string queue_file_line(const engine::QueueRow& row) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["path"] = row.path;
    json["state"] = engine::row_state_name(row.state);
    // An absent value is written as null, so every line of this tag has the same five keys.
    json["output"] = row.output_path ? nlohmann::ordered_json(*row.output_path)
                                     : nlohmann::ordered_json(nullptr);
    json["bytes"] = row.output_size_bytes ? nlohmann::ordered_json(*row.output_size_bytes)
                                          : nlohmann::ordered_json(nullptr);
    json["error"] =
        row.error ? nlohmann::ordered_json(*row.error) : nlohmann::ordered_json(nullptr);
    return "[queue-file] " + dumped(json);
}

std::string queue_end_line(const engine::QueueSummary& summary) {
    return "[queue-end] " + dumped(to_json(summary));
}

engine::QueueHooks queue_log_hooks(const AppContext& app,
                                   std::function<void(const engine::QueueSummary&)> ended) {
    return engine::QueueHooks{
        .started = [app](const engine::QueueSettings& settings,
                         std::uint32_t files) { log_line(app, queue_start_line(settings, files)); },
        .file_ended = [app](const engine::QueueRow& row) { log_line(app, queue_file_line(row)); },
        .ended =
            [app, ended = std::move(ended)](const engine::QueueSummary& summary) {
                log_line(app, queue_end_line(summary));
                // The callback is empty by default, and calling an empty std::function throws.
                if (ended)
                    ended(summary);
            },
    };
}

} // namespace clipsqueeze::app
