// The single job's commands, rows of the command table: the three compressions (to a quality,
// to a size, to a look), their cancel, and a reloaded page's follow_job.
#pragma once

#include "app/command_table.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::app {

// compress_same_look's refusal of a look other than "indistinguishable", "very_close", "good".
std::string unknown_look(std::string_view look);

std::vector<CommandRow> job_command_rows();

} // namespace clipsqueeze::app
