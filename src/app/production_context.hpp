// The application context of the running program: the real executable, log, cache and
// temporary folders.
#pragma once

#include "common/app_context.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace clipsqueeze::app {

// The system's folder for temporary files, as the commands get it: looked up once, here.
// The error reads "No folder for temporary files: " and the system's description.
std::expected<std::filesystem::path, std::string> system_scratch_dir();

AppContext production_context();

} // namespace clipsqueeze::app
