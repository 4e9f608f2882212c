// Shows files in the system's file manager, selected in their folder.
// Threading: waits (bounded) for the desktop to take the request; call it from a task thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace clipsqueeze::desktop {

// `path` is absolute, UTF-8. Fails with the platform's own description when nothing could be
// opened.
std::expected<void, std::string> show_in_file_manager(const std::string& path);

// Several files of one folder, the folder shown with all of them selected where the file manager
// can select several; none is an error of its own.
std::expected<void, std::string> show_files_in_file_manager(const std::vector<std::string>& paths);

} // namespace clipsqueeze::desktop
