/*
 * Turns file paths into URIs and asks the file manager on the session bus to select them; if that
 * fails, it opens the first file's folder instead. The path-only functions at the end fetch the
 * bus and pass it on, with launch_default_handler as the fallback, to the overload that takes
 * both. Nothing is kept between calls, and each step blocks its caller.
 */
#include "desktop/file_manager_dbus.hpp"

#include "common/glib_ptr.hpp"
#include "desktop/file_manager.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace clipsqueeze::desktop {

namespace {

// What a GError says, and the error freed.
std::string take_message(GError* error) {
    // The message is copied before the error is freed. Only the local pointer is reset, so the
    // caller's own copy dangles afterwards and must not be used again.
    std::string text = error != nullptr ? error->message : "unknown failure";
    g_clear_error(&error);
    return text;
}

std::expected<void, std::string> launch_default_handler(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return std::unexpected(take_message(error));
    return {};
}

} // namespace

std::expected<std::string, std::string> file_uri(const std::string& path) {
    GError* error = nullptr;
    const GlibPtr<char, g_free> uri(g_filename_to_uri(path.c_str(), nullptr, &error));
    if (uri == nullptr)
        return std::unexpected(take_message(error));
    return std::string(uri.get());
}

std::expected<void, std::string> show_items(GDBusConnection* bus,
                                            const std::vector<std::string>& uris) {
    std::vector<const char*> list;
    for (const std::string& uri : uris)
        list.push_back(uri.c_str());
    // "^as" reads the array up to a null pointer. The entries borrow from `uris`, and
    // g_variant_new copies the strings.
    list.push_back(nullptr);
    GError* error = nullptr;
    // The call consumes the floating parameters, so only the reply needs an owner here.
    const GlibPtr<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", list.data(), ""),
        nullptr, G_DBUS_CALL_FLAGS_NONE, file_manager_timeout_ms, nullptr, &error));
    if (reply == nullptr)
        return std::unexpected(take_message(error));
    return {};
}

std::expected<void, std::string> show_in_file_manager(GDBusConnection* bus,
                                                      const std::vector<std::string>& paths,
                                                      const FolderOpener& open_folder) {
    if (paths.empty())
        return std::unexpected(std::string("no file to show"));
    // All paths are converted before anything is sent: one that has no URI fails the whole
    // request, without trying the folder.
    std::vector<std::string> uris;
    for (const std::string& path : paths) {
        auto uri = file_uri(path);
        if (!uri)
            return std::unexpected(uri.error());
        uris.push_back(std::move(*uri));
    }
    const std::string& path = paths.front();
    // Kept for the final error text: this stands when `bus` is null, and a failed ShowItems
    // replaces it.
    std::string why = "no session bus";
    if (bus != nullptr) {
        const auto shown = show_items(bus, uris);
        if (shown)
            return {};
        why = shown.error();
    }
    // Without a file manager on the bus, the folder itself is the next best thing.
    const auto folder = file_uri(std::filesystem::path(path).parent_path().string());
    if (!folder)
        return std::unexpected(folder.error());
    const auto opened = open_folder(*folder);
    if (!opened)
        return std::unexpected("no file manager (" + why +
                               ") and the folder could not be opened (" + opened.error() + ")");
    return {};
}

std::expected<void, std::string> show_files_in_file_manager(const std::vector<std::string>& paths) {
    GError* error = nullptr;
    const GlibPtr<GDBusConnection, g_object_unref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    g_clear_error(&error);
    return show_in_file_manager(bus.get(), paths, launch_default_handler);
}

std::expected<void, std::string> show_in_file_manager(const std::string& path) {
    return show_files_in_file_manager({path});
}

} // namespace clipsqueeze::desktop
