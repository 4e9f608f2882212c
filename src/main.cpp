// The process entry: the application configuration, then the desktop shell until it ends.
#include "app/app_config.hpp"
#include "engine/output/scratch_folder.hpp"
#include "shell/embedded_files.hpp"
#include "shell/shell.hpp"

#include <cstdio>
#include <cstdlib>

int main() {
#ifdef CLIPSQUEEZE_DEV_SERVER
    const auto config = clipsqueeze::app::dev_server_config();
#else
    const auto config = clipsqueeze::app::release_config();
#endif
    const int code = clipsqueeze::shell::run_shell(config, clipsqueeze::shell::embedded_page());
    // A compression task may still be running on its own thread; ending here, without static
    // destructors, keeps it from racing the tear-down. Nothing of ours needs flushing but stdio,
    // and nothing needs removing but the scratch folders (a job's pass logs and samples, a
    // comparison's pictures).
    clipsqueeze::engine::remove_scratch_folders();
    std::fflush(nullptr);
    std::_Exit(code);
}
