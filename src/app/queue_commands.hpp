// The queue's commands, rows of the command table: watch, add, remove, start, cancel, skip,
// clear and show in folder. Each reaches the one queue in CommandServices.
#pragma once

#include "app/command_table.hpp"

#include <string_view>
#include <vector>

namespace clipsqueeze::app {

inline constexpr std::string_view no_queue_text = "The queue is not available";
inline constexpr std::string_view nothing_finished_text = "No file of this queue is finished";

std::vector<CommandRow> queue_command_rows();

} // namespace clipsqueeze::app
