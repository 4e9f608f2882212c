// What a backend command may ask of the running application: where the executable lives, where
// the log, the cache, the settings and the temporary files go. Tests build one over a temp folder;
// production builds one over the platform.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace clipsqueeze {

using PathResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

struct AppContext {
    // The folder that holds the running executable; ffmpeg lives beside it.
    PathResolver executable_dir;
    // The application's log folder (not created by the resolver).
    PathResolver log_dir;
    // The application's cache folder (not created by the resolver): files this program can
    // make again, such as the tone-map tables. Left empty, jobs do without them.
    PathResolver cache_dir = {};
    // The application's settings folder (not created by the resolver), where the settings that
    // stay between runs are kept. Left empty, nothing is kept.
    PathResolver config_dir = {};
    // The folder for temporary files (a size job's first-pass log, an estimate's samples, the
    // comparison's pictures), found once when the context is built. The error is the refusal of
    // every command that needs one.
    std::expected<std::filesystem::path, std::string> scratch_dir =
        std::unexpected(std::string("No folder for temporary files: none was given"));
    // Opens the system's file manager on a file, selected; blocks (bounded) until asked.
    // Left empty where no command needs it (tests).
    std::function<std::expected<void, std::string>(const std::string& path)> show_in_folder = {};
    // The same for several files of one folder, all selected where the file manager can.
    std::function<std::expected<void, std::string>(const std::vector<std::string>& paths)>
        show_files_in_folder = {};
    // How long a job's ffmpeg may say nothing at all (no progress, no line on standard error)
    // before it is taken for stuck (a pipe that never opens, a disk that stopped answering).
    std::chrono::milliseconds job_stall_limit = std::chrono::seconds(60);
};

} // namespace clipsqueeze
