#include "app/app_config.hpp"

#include "common/product.hpp"

#include <algorithm>

namespace clipsqueeze::app {

namespace {

// The page only ever needs the dialogs and the menu-open subscription, which is all the shell
// serves; nothing that moves, resizes or closes the window is handed out.
const std::vector<std::string> granted_operations(shell_commands.begin(), shell_commands.end());

AppConfig common_config() {
    AppConfig config;
    config.identity = ProductIdentity{
        .name = std::string(product::display_name),
        .version = std::string(product::version),
        .identifier = std::string(product::app_id),
        .package_name = "clipsqueeze-desktop",
        .website = std::string(product::website),
    };
    config.window = WindowConfig{
        .label = "main",
        .title = "ClipSqueeze - Desktop",
        .width = 900,
        .height = 700,
        .min_width = 480,
        .min_height = 600,
        .maximized = true,
        .focused = true,
        .resizable = true,
        .context_menu = false,
        .dev_tools = false,
    };
    // Styles may be inline for the progress bar's width; media may also come from the
    // local-file scheme's two origins (plain, then secure), which the page does not use. Images
    // are the page's own origin's only: a comparison's pictures are served there.
    config.content_security_policy = "default-src 'self'; style-src 'self' 'unsafe-inline'; "
                                     "media-src 'self' asset: http://asset.localhost "
                                     "https://asset.localhost";
    return config;
}

} // namespace

AppConfig release_config() {
    AppConfig config = common_config();
    config.app_origin = std::string(app_scheme_origin);
    config.start_url = config.app_origin + "/index.html";
    config.grant = PermissionGrant{config.window.label, config.app_origin, granted_operations};
    return config;
}

AppConfig dev_server_config() {
    AppConfig config = common_config();
    config.app_origin = "http://localhost:1420";
    config.start_url = "http://localhost:1420/";
    config.window.context_menu = true;
    config.window.dev_tools = true;
    config.grant = PermissionGrant{config.window.label, config.app_origin, granted_operations};
    return config;
}

bool is_same_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty() || !uri.starts_with(origin))
        return false;
    if (uri.size() == origin.size())
        return true;
    // "app://clipsqueeze.example/" and "app://clipsqueeze:8080/" are other origins.
    const char next = uri[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

bool navigation_allowed(const AppConfig& config, std::string_view uri, bool page_shown) {
    if (is_same_origin(uri, config.app_origin))
        return true;
    return !page_shown && uri == "about:blank";
}

bool grant_allows(const PermissionGrant& grant, std::string_view window_label,
                  std::string_view page_uri, std::string_view operation) {
    if (window_label != grant.window_label || !is_same_origin(page_uri, grant.origin))
        return false;
    return std::find(grant.operations.begin(), grant.operations.end(), operation) !=
           grant.operations.end();
}

} // namespace clipsqueeze::app
