// The page's ordered channels as the backend holds them, and a job's typed messages put on one
// as JSON: the one road from the engine's records to the page.
// Threading: a sink may be called from any thread.
#pragma once

#include "engine/records.hpp"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

namespace clipsqueeze::app {

// Hands one message to a page-held channel (the bridge writes it out); false when it could not
// be delivered (callers ignore that).
using MessageSink = std::function<bool(nlohmann::ordered_json message)>;
// Turns the page's {"channel": N} argument into a sink for that channel.
using ChannelFactory = std::function<MessageSink(std::uint64_t channel_id)>;

// A job's sink whose messages go to `channel` in their JSON form.
engine::ProgressSink progress_to_page(MessageSink channel);

} // namespace clipsqueeze::app
