/*
 * Pins the values of the release and development configurations, and checks the rules for origins,
 * permissions and navigation against tables of cases. Each test builds what it needs, so none
 * depends on another or on their order. The checks are EXPECT ones, so a failing row does not keep
 * the later rows from running, and SCOPED_TRACE names the row that failed.
 */
#include "app/app_config.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::app {
namespace {

TEST(AppConfig, ReleaseWindowAndIdentity) {
    const AppConfig config = release_config();
    EXPECT_EQ(config.identity.name, "ClipSqueeze");
    EXPECT_EQ(config.identity.version, "1.0.0");
    EXPECT_EQ(config.identity.identifier, "com.clipsqueeze.desktop");
    EXPECT_EQ(config.identity.package_name, "clipsqueeze-desktop");
    // Only the scheme is pinned, so the rest of the address may change without touching this test.
    EXPECT_TRUE(config.identity.website.starts_with("https://"));
    EXPECT_EQ(config.window.label, "main");
    EXPECT_EQ(config.window.title, "ClipSqueeze - Desktop");
    EXPECT_EQ(config.window.width, 900);
    EXPECT_EQ(config.window.height, 700);
    EXPECT_EQ(config.window.min_width, 480);
    EXPECT_EQ(config.window.min_height, 600);
    EXPECT_TRUE(config.window.maximized);
    EXPECT_TRUE(config.window.focused);
    EXPECT_FALSE(config.window.context_menu);
    EXPECT_FALSE(config.window.dev_tools);
    EXPECT_EQ(config.app_origin, "app://clipsqueeze");
    EXPECT_EQ(config.start_url, "app://clipsqueeze/index.html");
    // The grant names its window by label, so this has to stay equal to window.label above, or the
    // main window would lose its permissions.
    EXPECT_EQ(config.grant.window_label, "main");
    EXPECT_EQ(config.grant.origin, config.app_origin);
}

TEST(AppConfig, PolicyAllowsOnlyTheOwnOriginAndInlineStyles) {
    // Compared as exact text, so even a reordered directive fails. The pieces are joined into one
    // string, which makes the space after "asset:" part of the policy. Scripts have no directive
    // of their own and fall under default-src.
    EXPECT_EQ(release_config().content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; media-src 'self' asset: "
              "http://asset.localhost https://asset.localhost");
}

TEST(AppConfig, DevServerKeepsTheBridgeButChangesTheOrigin) {
    const AppConfig config = dev_server_config();
    EXPECT_EQ(config.app_origin, "http://localhost:1420");
    EXPECT_EQ(config.start_url, "http://localhost:1420/");
    // The grant has to move along with the origin, as permissions are checked against the page's
    // URI.
    EXPECT_EQ(config.grant.origin, "http://localhost:1420");
    EXPECT_EQ(config.grant.operations, release_config().grant.operations);
    EXPECT_EQ(config.window.title, release_config().window.title);
}

struct OriginCase {
    const char* uri;
    bool same;
};

TEST(AppConfig, SameOriginIsExact) {
    // What follows the origin decides: nothing, "/", "?" or "#" is the same origin, while
    // ".example", ":8080" or a further letter makes another one. Letter case counts as well.
    const OriginCase cases[] = {
        {"app://clipsqueeze", true},
        {"app://clipsqueeze/", true},
        {"app://clipsqueeze/index.html", true},
        {"app://clipsqueeze/assets/x.js?v=1", true},
        {"app://clipsqueeze?x", true},
        {"app://clipsqueeze#top", true},
        {"app://clipsqueeze.example/", false},
        {"app://clipsqueeze:8080/", false},
        {"app://clipsqueezed/", false},
        {"app://other/", false},
        {"https://clipsqueeze.app/", false},
        {"about:blank", false},
        {"", false},
        {"APP://CLIPSQUEEZE/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_same_origin(c.uri, "app://clipsqueeze"), c.same);
    }
    // Stands apart because the loop uses one fixed origin. A bare prefix test would accept any URI
    // here.
    EXPECT_FALSE(is_same_origin("anything", ""));
}

struct GrantCase {
    const char* label;
    const char* uri;
    const char* operation;
    bool allowed;
};

TEST(AppConfig, GrantHoldsOnlyForTheMainWindowOnTheOwnOrigin) {
    const PermissionGrant grant = release_config().grant;
    // Label, origin and operation must all fit. Each refused row breaks just one of the three, so
    // a failure points to the check that went wrong.
    const GrantCase cases[] = {
        {"main", "app://clipsqueeze/index.html", "dialog.open", true},
        {"main", "app://clipsqueeze/index.html", "dialog.save", true},
        {"main", "app://clipsqueeze/index.html", "dialog.folder", true},
        {"second", "app://clipsqueeze/", "dialog.folder", false},
        {"main", "app://clipsqueeze/", "event.listen", true},
        {"main", "app://clipsqueeze/", "event.unlisten", true},
        {"main", "app://clipsqueeze/", "window.close", false},
        {"main", "app://clipsqueeze/", "event.emit", false},
        {"second", "app://clipsqueeze/", "dialog.open", false},
        {"Main", "app://clipsqueeze/", "dialog.open", false},
        {"main", "https://example.com/", "dialog.open", false},
        {"main", "app://clipsqueeze.evil/", "dialog.save", false},
        {"main", "about:blank", "event.listen", false},
    };
    for (const auto& c : cases) {
        // The first operand must be a std::string, as two plain character pointers cannot be
        // added.
        SCOPED_TRACE(std::string(c.label) + " " + c.uri + " " + c.operation);
        EXPECT_EQ(grant_allows(grant, c.label, c.uri, c.operation), c.allowed);
    }
}

struct NavigationCase {
    const char* uri;
    bool page_shown;
    bool allowed;
};

TEST(AppConfig, NavigationStaysOnTheOwnOrigin) {
    const AppConfig config = release_config();
    // Only the blank page's answer depends on page_shown: the web view starts on it, but may not
    // return to it once the page is shown. Any path on the own origin passes, whether or not a
    // file has that name.
    const NavigationCase cases[] = {
        {"app://clipsqueeze/index.html", false, true},
        {"app://clipsqueeze/index.html", true, true},
        {"app://clipsqueeze/other", true, true},
        {"about:blank", false, true},
        {"about:blank", true, false},
        {"https://example.com/", false, false},
        {"https://example.com/", true, false},
        {"file:///etc/passwd", true, false},
        {"data:text/html,hi", true, false},
        {"app://elsewhere/", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + (c.page_shown ? " shown" : " starting"));
        EXPECT_EQ(navigation_allowed(config, c.uri, c.page_shown), c.allowed);
    }
}

} // namespace
} // namespace clipsqueeze::app
