// Runs the desktop program: the event loop, the main window with its page, the menu, until the
// window is closed. Threading: call once, on the process's main thread.
#pragma once

#include "app/app_config.hpp"
#include "shell/embedded_files.hpp"

namespace clipsqueeze::shell {

// The process's exit code: 0 when the window was closed, non-zero (after one line on standard
// error) when the program could not start.
int run_shell(const app::AppConfig& config, EmbeddedFiles page);

} // namespace clipsqueeze::shell
