// The commands that sample a clip, rows of the command table: the size estimate, the look check
// of a finished file, and the comparison's two pictures and their close.
#pragma once

#include "app/command_table.hpp"

#include <vector>

namespace clipsqueeze::app {

std::vector<CommandRow> sample_command_rows();

} // namespace clipsqueeze::app
