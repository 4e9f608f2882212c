/*
 * Turns the engine's records into the JSON objects the page reads. Larger records are built from
 * smaller ones: a queue message holds rows and a status, a row holds a video's facts, and a status
 * holds a summary and settings. Objects are ordered, so keys keep the order in which they are
 * assigned. An absent value usually becomes an explicit null, while a few keys are left out
 * altogether. Key names are a contract with the page and do not follow a single spelling style.
 */
#include "app/record_json.hpp"

#include "app/app_config.hpp"
#include "engine/sample/compare_room.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace clipsqueeze::app {

namespace {

// JSON has no way to write NaN or infinity, so both become null. Zero and negative numbers pass
// through unchanged.
nlohmann::ordered_json finite_or_null(double value) {
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

// Only an absent text becomes null; a present but empty one stays an empty string.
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

// The keys up to error_detail are present in every message, null where there is nothing to say.
// Those after it appear only when the job has set them, so a reader must test for the key itself.
nlohmann::ordered_json to_json(const engine::CompressProgress& progress) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = engine::status_name(progress.status);
    json["progress"] = finite_or_null(progress.progress);
    json["speed"] = progress.speed;
    json["out_time_secs"] = finite_or_null(progress.out_time_secs);
    json["error"] = text_or_null(progress.error);
    json["output_path"] = text_or_null(progress.output_path);
    json["error_detail"] = text_or_null(progress.error_detail);
    if (progress.pass)
        json["pass"] = *progress.pass;
    if (progress.stage)
        json["stage"] = engine::stage_name(*progress.stage);
    if (progress.crf)
        json["crf"] = *progress.crf;
    // Two cases stay distinct here: no measurement leaves the key out, while a measurement that is
    // not finite gives the key with null.
    if (progress.sample_ssim)
        json["sample_ssim"] = finite_or_null(*progress.sample_ssim);
    return json;
}

nlohmann::ordered_json to_json(const engine::SizeEstimate& estimate) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["bytes"] = estimate.bytes;
    json["video_bytes"] = estimate.video_bytes;
    json["audio_bytes"] = estimate.audio_bytes;
    json["container_bytes"] = estimate.container_bytes;
    json["crf"] = estimate.crf;
    json["samples"] = estimate.samples;
    json["sampled_secs"] = finite_or_null(estimate.sampled_secs);
    // An absent time and one that is not finite both end as null. The explicit JSON null gives the
    // two branches of the conditional the same type.
    json["measured_secs"] = estimate.measured_secs ? finite_or_null(*estimate.measured_secs)
                                                   : nlohmann::ordered_json(nullptr);
    return json;
}

nlohmann::ordered_json to_json(const engine::LookCheck& check) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["ssim"] = finite_or_null(check.ssim);
    // An empty level name means there is no level to report, and the page gets null rather than an
    // empty string.
    json["level"] =
        check.level.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(check.level);
    json["samples"] = check.samples;
    json["sampled_secs"] = finite_or_null(check.sampled_secs);
    return json;
}

nlohmann::ordered_json to_json(const engine::CompareFrames& frames) {
    // Only the slash between token and name is added here, so compare_path must bring its own
    // separators. Both addresses share the token and differ in the last part alone.
    const auto url = [&](std::string_view name) {
        return std::string(app_scheme_origin) + std::string(compare_path) + frames.token + "/" +
               std::string(name);
    };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["original"] = url(engine::compare_original_name);
    json["result"] = url(engine::compare_result_name);
    json["width"] = frames.width;
    json["height"] = frames.height;
    json["at_secs"] = finite_or_null(frames.at_secs);
    return json;
}

nlohmann::ordered_json to_json(const engine::QueueRow& row) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = row.id;
    json["path"] = row.path;
    json["file_name"] = row.file_name;
    json["state"] = engine::row_state_name(row.state);
    // The facts are optional, so a row without them still has the key, with null instead of a
    // nested object.
    json["facts"] = row.facts ? to_json(*row.facts) : nlohmann::ordered_json(nullptr);
    json["progress"] = finite_or_null(row.progress);
    json["speed"] = row.speed;
    json["output_path"] = text_or_null(row.output_path);
    json["output_size_bytes"] = row.output_size_bytes
                                    ? nlohmann::ordered_json(*row.output_size_bytes)
                                    : nlohmann::ordered_json(nullptr);
    json["error"] = text_or_null(row.error);
    json["name_taken"] = row.name_taken;
    return json;
}

nlohmann::ordered_json to_json(const engine::QueueSummary& summary) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["done"] = summary.done;
    json["failed"] = summary.failed;
    json["skipped"] = summary.skipped;
    json["cancelled"] = summary.cancelled;
    json["input_bytes"] = summary.input_bytes;
    json["output_bytes"] = summary.output_bytes;
    return json;
}

// These keys have the same spelling as the arguments queue_start reads, unlike the underscored
// keys of the other records. Change the two together.
nlohmann::ordered_json to_json(const engine::QueueSettings& settings) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["outputFolder"] = settings.output_folder;
    json["mode"] = engine::queue_mode_name(settings.mode);
    json["quality"] = settings.quality;
    json["targetBytes"] = settings.target_bytes;
    json["resolution"] = settings.resolution;
    json["preset"] = settings.preset;
    return json;
}

nlohmann::ordered_json to_json(const engine::QueueStatus& status) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["state"] = engine::run_state_name(status.state);
    json["file_index"] = status.file_index;
    json["file_count"] = status.file_count;
    json["done_secs"] = finite_or_null(status.done_secs);
    json["total_secs"] = finite_or_null(status.total_secs);
    json["speed"] = status.speed;
    // The folder is given here and again inside settings below. Both come from the same optional,
    // so they are null together.
    json["output_folder"] = status.settings ? nlohmann::ordered_json(status.settings->output_folder)
                                            : nlohmann::ordered_json(nullptr);
    json["summary"] = status.summary ? to_json(*status.summary) : nlohmann::ordered_json(nullptr);
    json["settings"] =
        status.settings ? to_json(*status.settings) : nlohmann::ordered_json(nullptr);
    return json;
}

nlohmann::ordered_json to_json(const engine::QueueMessage& message) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Exactly one branch is compiled for each kind of message, which is why each can use members
    // the other kinds lack. The page tells them apart by "kind".
    std::visit(
        [&json](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, engine::QueueSnapshot>) {
                json["kind"] = "snapshot";
                // Starting from an explicit array makes an empty queue arrive as [] instead of a
                // missing key.
                json["rows"] = nlohmann::ordered_json::array();
                for (const engine::QueueRow& row : body.rows)
                    json["rows"].push_back(to_json(row));
                json["status"] = to_json(body.status);
            } else if constexpr (std::is_same_v<Body, engine::RowChanged>) {
                json["kind"] = "row";
                json["row"] = to_json(body.row);
            } else if constexpr (std::is_same_v<Body, engine::RowRemoved>) {
                json["kind"] = "removed";
                json["id"] = body.id;
            } else {
                // This branch takes every remaining alternative. A new message type would land
                // here too, and compile only if it has a status that to_json accepts.
                json["kind"] = "status";
                json["status"] = to_json(body.status);
            }
        },
        message);
    return json;
}

// At most one of quality and target_bytes is set, as the goal holds one alternative at a time. A
// quality goal of 28 gives quality 28 and target_bytes null; a look goal leaves both null and adds
// "look".
nlohmann::ordered_json to_json(const engine::JobRequest& request, const engine::VideoInfo& info) {
    const auto* quality = std::get_if<engine::QualityGoal>(&request.goal);
    const auto* size = std::get_if<engine::TargetSizeGoal>(&request.goal);
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["input_path"] = request.input_path;
    json["output_path"] = request.output_path;
    json["quality"] = quality ? nlohmann::ordered_json(quality->quality) : nullptr;
    json["target_bytes"] = size ? nlohmann::ordered_json(size->target_bytes) : nullptr;
    // Only a job aimed at a look says which, so that the page can show it again.
    if (const auto* look = std::get_if<engine::SameLookGoal>(&request.goal))
        json["look"] = look->look;
    json["resolution"] = request.resolution;
    json["preset"] = request.preset;
    // This is the duration the call itself gave; the one inside info comes from the record passed
    // beside the request, and the two may differ.
    json["duration_secs"] = finite_or_null(request.duration_secs);
    json["info"] = to_json(info);
    return json;
}

} // namespace clipsqueeze::app
