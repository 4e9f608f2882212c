/*
 * Describes a drop to the page as JSON, giving a path only when exactly one local file came.
 */
#include "shell/file_drop.hpp"

#include "common/glib_ptr.hpp"

#include <glib.h>

namespace clipsqueeze::shell {

nlohmann::ordered_json file_drop_payload(const std::vector<std::string>& uris,
                                         const std::function<bool(const std::string&)>& is_folder) {
    nlohmann::ordered_json payload;
    payload["count"] = uris.size();
    payload["path"] = nullptr;
    payload["folder"] = false;
    if (uris.size() != 1)
        return payload;
    // Only a local file has a path; a dropped web link has none and is never fetched.
    char* host_text = nullptr;
    const GlibPtr<char, g_free> path(g_filename_from_uri(uris[0].c_str(), &host_text, nullptr));
    const GlibPtr<char, g_free> host(host_text);
    if (!path || (host && std::string_view(host.get()) != "localhost"))
        return payload;
    const std::string text(path.get());
    payload["path"] = text;
    payload["folder"] = is_folder(text);
    return payload;
}

bool is_folder(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE;
}

} // namespace clipsqueeze::shell
