// The commands of the settings that stay between runs, rows of the command table: what the page
// starts with, what it changed, and all of them back to their defaults.
#pragma once

#include "app/command_table.hpp"

#include <vector>

namespace clipsqueeze::app {

std::vector<CommandRow> settings_command_rows();

} // namespace clipsqueeze::app
