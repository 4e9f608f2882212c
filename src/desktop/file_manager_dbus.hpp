// The freedesktop side of show_in_file_manager, over a given bus, for tests on a private one.
// Threading: plain blocking calls, safe from any thread (GDBus has its own worker).
#pragma once

#include <expected>
#include <functional>
#include <gio/gio.h>
#include <string>
#include <vector>

namespace clipsqueeze::desktop {

// How long the file manager gets to answer (it may first have to be started by the bus).
inline constexpr int file_manager_timeout_ms = 10000;

// "/tmp/日本 a.mp4" → "file:///tmp/%E6%97%A5%E6%9C%AC%20a.mp4"; refuses a relative path.
std::expected<std::string, std::string> file_uri(const std::string& path);

// org.freedesktop.FileManager1.ShowItems([uri...], "") on `bus`.
std::expected<void, std::string> show_items(GDBusConnection* bus,
                                            const std::vector<std::string>& uris);

// Opens a folder some other way (production: the desktop's default handler for its URI).
using FolderOpener = std::function<std::expected<void, std::string>(const std::string& uri)>;

// The file manager on `bus` (which may be null: no session bus), else `open_folder` on the
// first file's folder. An error names both causes.
std::expected<void, std::string> show_in_file_manager(GDBusConnection* bus,
                                                      const std::vector<std::string>& paths,
                                                      const FolderOpener& open_folder);

} // namespace clipsqueeze::desktop
