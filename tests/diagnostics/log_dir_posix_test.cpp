/*
 * Checks which folder platform::user_log_dir picks for different values of XDG_DATA_HOME while
 * HOME is fixed. ScopedEnv changes the real process environment and puts the former state back
 * when its scope ends.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace clipsqueeze::diagnostics {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        // The old value is copied before the change, because the pointer from getenv may not
        // survive setenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PlatformLogDir, FollowsTheXdgDataHome) {
    struct Case {
        std::optional<std::string> xdg;
        const char* expected;
    };
    // An unset, an empty and a relative value all fall back to the folder under HOME; the absolute
    // path alone is followed.
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/com.clipsqueeze.desktop/logs"},
        {std::nullopt, "/home/tester/.local/share/com.clipsqueeze.desktop/logs"},
        {"", "/home/tester/.local/share/com.clipsqueeze.desktop/logs"},
        {"relative/dir", "/home/tester/.local/share/com.clipsqueeze.desktop/logs"},
    };
    ScopedEnv home("HOME", "/home/tester");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const auto dir = platform::user_log_dir();
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(dir->string(), c.expected);
    }
}

} // namespace
} // namespace clipsqueeze::diagnostics
