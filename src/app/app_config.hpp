// The application configuration fixed at build time: identity, the main window, the content
// security policy, the page's origin and the permission grant of the page that runs in it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace clipsqueeze::app {

struct ProductIdentity {
    std::string name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::string website;
};

// Sizes are logical pixels of the window's inner (client) area.
struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool maximized = false;
    bool focused = false;
    bool resizable = true;
    // Both are development aids; release builds switch them off.
    bool context_menu = false;
    bool dev_tools = false;
};

// The shell's own commands (the dialogs and the event subscriptions), which the page's window is
// granted and the bridge serves.
inline constexpr std::array<std::string_view, 5> shell_commands = {
    "dialog.open", "dialog.save", "dialog.folder", "event.listen", "event.unlisten",
};

// What one window may ask of the shell, and only while it shows a page of `origin`.
struct PermissionGrant {
    std::string window_label;
    std::string origin;
    std::vector<std::string> operations;
};

struct AppConfig {
    ProductIdentity identity;
    WindowConfig window;
    // The origin the page is served from; navigation anywhere else is refused.
    std::string app_origin;
    // The first document the window loads.
    std::string start_url;
    std::string content_security_policy;
    PermissionGrant grant;
};

// The shipped program's page origin, on the app's own scheme.
inline constexpr std::string_view app_scheme_origin = "app://clipsqueeze";
// Where the app's scheme serves the pictures of a comparison: this, a pair's token, "/" and one
// of the pair's two names. Nothing else under it is ever answered.
inline constexpr std::string_view compare_path = "/compare/";

// The shipped program: the page comes from the executable, on the app's own scheme.
AppConfig release_config();
// Development: the page comes from the Vite dev server on this machine, with the same bridge.
AppConfig dev_server_config();

// True when `uri` is on `origin` exactly (scheme, host and port), not merely starting with it.
bool is_same_origin(std::string_view uri, std::string_view origin);

// Whether the web view may go to `uri`: only the app's own origin, and the blank page the view
// starts on while the app's page has not been shown yet.
bool navigation_allowed(const AppConfig& config, std::string_view uri, bool page_shown);

// Whether the window labelled `window_label`, showing `page_uri`, may use `operation`.
bool grant_allows(const PermissionGrant& grant, std::string_view window_label,
                  std::string_view page_uri, std::string_view operation);

} // namespace clipsqueeze::app
