// The engine's records as the page reads them: the one place they become JSON. Key order is
// observable; every key is always present (but "pass", only when set), and absent optionals and
// non-finite numbers become null.
#pragma once

#include "engine/queue/queue_records.hpp"
#include "engine/records.hpp"

#include <nlohmann/json.hpp>

namespace clipsqueeze::app {

nlohmann::ordered_json to_json(const engine::VideoInfo& info);
nlohmann::ordered_json to_json(const engine::CompressProgress& progress);
// The queue's records, every key always written.
nlohmann::ordered_json to_json(const engine::QueueRow& row);
nlohmann::ordered_json to_json(const engine::QueueSummary& summary);
nlohmann::ordered_json to_json(const engine::QueueStatus& status);
// A message of the queue's channel, with its "kind".
nlohmann::ordered_json to_json(const engine::QueueMessage& message);

} // namespace clipsqueeze::app
