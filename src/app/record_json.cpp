/*
 * Builds ordered JSON objects field by field, so the order of the assignments is the key order the
 * page sees. Two small helpers turn absent values, and numbers JSON cannot hold, into null; both
 * to_json overloads pass their floating-point fields through finite_or_null.
 */
#include "app/record_json.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace clipsqueeze::app {

namespace {

// JSON has no NaN or infinity: 0.5 passes through, while NaN becomes null.
nlohmann::ordered_json finite_or_null(double value) {
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

nlohmann::ordered_json text_or_null(const std::optional<std::string>& value) {
    if (!value)
        return nullptr;
    return *value;
}

} // namespace

nlohmann::ordered_json to_json(const engine::VideoInfo& info) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["duration_secs"] = finite_or_null(info.duration_secs);
    json["codec"] = info.codec;
    json["width"] = info.width;
    json["height"] = info.height;
    json["file_size_bytes"] = info.file_size_bytes;
    json["file_name"] = info.file_name;
    return json;
}

nlohmann::ordered_json to_json(const engine::CompressProgress& progress) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = engine::status_name(progress.status);
    json["progress"] = finite_or_null(progress.progress);
    json["speed"] = progress.speed;
    json["out_time_secs"] = finite_or_null(progress.out_time_secs);
    json["error"] = text_or_null(progress.error);
    json["output_path"] = text_or_null(progress.output_path);
    json["error_detail"] = text_or_null(progress.error_detail);
    // Left out entirely when unset, unlike the optionals above, which stay present as null.
    if (progress.pass)
        json["pass"] = *progress.pass;
    return json;
}

} // namespace clipsqueeze::app
