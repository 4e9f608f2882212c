// The engine's records as the page reads them: the one place they become JSON. Key order is
// observable; every key is always present (but "pass", "stage", "crf" and "sample_ssim", only
// when set), and absent optionals and non-finite numbers become null.
#pragma once

#include "engine/job/job_request.hpp"
#include "engine/queue/queue_records.hpp"
#include "engine/records.hpp"

#include <nlohmann/json.hpp>

namespace clipsqueeze::app {

nlohmann::ordered_json to_json(const engine::VideoInfo& info);
nlohmann::ordered_json to_json(const engine::CompressProgress& progress);
// The queue's records, every key always written.
nlohmann::ordered_json to_json(const engine::QueueRow& row);
nlohmann::ordered_json to_json(const engine::QueueSummary& summary);
// As queue_start takes them.
nlohmann::ordered_json to_json(const engine::QueueSettings& settings);
nlohmann::ordered_json to_json(const engine::QueueStatus& status);
// A message of the queue's channel, with its "kind".
nlohmann::ordered_json to_json(const engine::QueueMessage& message);
// A running job as follow_job gives it to a page: its request (the goal as "quality" or
// "target_bytes", the other null; a job aimed at a look has both null and adds "look") and the
// input's facts.
nlohmann::ordered_json to_json(const engine::JobRequest& request, const engine::VideoInfo& info);
nlohmann::ordered_json to_json(const engine::SizeEstimate& estimate);
// "level" is null below all three looks.
nlohmann::ordered_json to_json(const engine::LookCheck& check);
// The two pictures as URLs on the shipped page's origin (the page loads them as images).
nlohmann::ordered_json to_json(const engine::CompareFrames& frames);

} // namespace clipsqueeze::app
