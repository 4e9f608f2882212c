// The engine's records as the page reads them: the one place they become JSON. Key order is
// observable; every key is always present (but "pass", only when set), and absent optionals and
// non-finite numbers become null.
#pragma once

#include "engine/records.hpp"

#include <nlohmann/json.hpp>

namespace clipsqueeze::app {

nlohmann::ordered_json to_json(const engine::VideoInfo& info);
nlohmann::ordered_json to_json(const engine::CompressProgress& progress);

} // namespace clipsqueeze::app
