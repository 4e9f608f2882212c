// Shows one file in the system's file manager, selected in its folder.
// Threading: waits (bounded) for the desktop to take the request; call it from a task thread.
#pragma once

#include <expected>
#include <string>

namespace clipsqueeze::desktop {

// `path` is absolute, UTF-8. Fails with the platform's own description when nothing could be
// opened.
std::expected<void, std::string> show_in_file_manager(const std::string& path);

} // namespace clipsqueeze::desktop
