/*
 * Exercises Notifications against a stub notification service on a private session bus. Calls are
 * answered later, so the tests iterate the main loop until an id has come back or enough calls
 * have arrived, and only then look at what was sent or emit signals. The stub numbers its answers
 * from 41, and those ids tie together replacements, clicks and closings.
 */
#include "desktop/notifications_dbus.hpp"
#include "notifications_test_helper.hpp"
#include "private_bus.hpp"
#include "support/shared_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace clipsqueeze::desktop {
namespace {

std::string notifications_xml() {
    return clipsqueeze::testing::shared_fixture_text("notifications.xml");
}

// Notify's arguments as the service got them.
struct Shown {
    std::string app_name;
    std::uint32_t replaces_id;
    std::string summary;
    std::string body;
    std::string actions;
};

Shown shown(const clipsqueeze::testing::ReceivedCall& call) {
    Shown s;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = 0;
    // The `&s` strings are borrowed from the call's parameters and are not freed, only copied
    // below. The `@` values come with a reference of their own, which is why actions and hints are
    // released at the end.
    g_variant_get(call.params, "(&su&s&s&s@as@a{sv}i)", &app, &s.replaces_id, &icon, &summary,
                  &body, &actions, &hints, &timeout);
    s.app_name = app;
    s.summary = summary;
    s.body = body;
    char* text = g_variant_print(actions, FALSE);
    s.actions = text;
    g_free(text);
    g_variant_unref(actions);
    g_variant_unref(hints);
    return s;
}

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_bus.error(), "") << "these tests need a private session bus";
        ASSERT_EQ(m_service.error(), "");
        m_client = m_bus.connect();
        ASSERT_NE(m_client, nullptr);
    }
    void TearDown() override {
        if (m_client != nullptr)
            g_object_unref(m_client);
    }

    // Waits until the newest id received is exactly this one, so pass the id expected for the
    // latest show().
    static bool answered(const Notifications& notifications, std::uint32_t id) {
        return clipsqueeze::testing::iterate_until(
            [&] { return NotificationsTestAccess::last_id(notifications) == id; });
    }

    // Tells only that the service has received the calls; their answers may still be on the way.
    bool calls_reach(std::size_t count) {
        return clipsqueeze::testing::iterate_until(
            [&] { return m_service.calls().size() >= count; });
    }

    // The temporary folder has to exist before the bus that takes its path, and the bus before the
    // stub service that connects to it.
    clipsqueeze::testing::TempDir m_temp;
    clipsqueeze::testing::PrivateBus m_bus{m_temp.path()};
    // Counted up before use: the first notification gets 41, the second 42.
    std::uint32_t m_next_id = 40;
    clipsqueeze::testing::StubService m_service{
        m_bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        notifications_xml(),
        [this](const std::string&, GVariant*) { return g_variant_new("(u)", ++m_next_id); }};
    GDBusConnection* m_client = nullptr;
};

TEST_F(NotificationsTest, ShowsTheTextsWithAClickActionEachReplacingTheLast) {
    Notifications notifications(m_client);
    notifications.show("Compression complete", "holiday_compressed.mp4 — 60% smaller", {});
    // The second show can name 41 as the one to replace only after this answer has been handled.
    ASSERT_TRUE(answered(notifications, 41));
    notifications.show("Compression failed", "ffmpeg exited with code 1 <b>&</b>", {});
    ASSERT_TRUE(calls_reach(2));

    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "Notify");
    const Shown first = shown(calls[0]);
    EXPECT_EQ(first.app_name, "ClipSqueeze");
    // Zero means that nothing is replaced.
    EXPECT_EQ(first.replaces_id, 0u);
    EXPECT_EQ(first.summary, "Compression complete");
    EXPECT_EQ(first.body, "holiday_compressed.mp4 — 60% smaller");
    EXPECT_EQ(first.actions, "['default', 'Show']");
    const Shown second = shown(calls[1]);
    EXPECT_EQ(second.replaces_id, 41u); // the id the service gave the first
    EXPECT_EQ(second.summary, "Compression failed");
    // The body may carry markup, so `<`, `>` and `&` have to arrive escaped to be shown as typed.
    EXPECT_EQ(second.body, "ffmpeg exited with code 1 &lt;b&gt;&amp;&lt;/b&gt;");
}

TEST_F(NotificationsTest, AClickOnTheBodyRunsThatNotificationsCallback) {
    Notifications notifications(m_client);
    std::vector<std::string> clicked;
    notifications.show("Compression complete", "a.mp4", [&] { clicked.push_back("a"); }); // 41
    notifications.show("Compression complete", "b.mp4", [&] { clicked.push_back("b"); }); // 42
    // Both ids must be known before the signals go out, since a click is matched to its callback
    // by id.
    ASSERT_TRUE(answered(notifications, 42));

    // The id is right, but the action key is "Show", the label, where a click on the body sends
    // "default".
    m_service.emit("ActionInvoked", g_variant_new("(us)", 41u, "Show"));    // a button, no click
    m_service.emit("ActionInvoked", g_variant_new("(us)", 99u, "default")); // someone else's
    m_service.emit("ActionInvoked", g_variant_new("(us)", 41u, "default"));
    m_service.emit("NotificationClosed", g_variant_new("(uu)", 41u, 2u));
    m_service.emit("ActionInvoked", g_variant_new("(us)", 41u, "default")); // closed: forgotten
    m_service.emit("ActionInvoked", g_variant_new("(us)", 42u, "default")); // comes last
    // Signals arrive in the order sent, so "b" comes after all that should be ignored. Had the
    // closed notification still answered, the list would be "a", "a" and the comparison would
    // fail.
    ASSERT_TRUE(clipsqueeze::testing::iterate_until([&] { return clicked.size() >= 2; }));
    EXPECT_EQ(clicked, (std::vector<std::string>{"a", "b"}));
}

TEST_F(NotificationsTest, WithoutABusOrOnceGoneNothingHappens) {
    Notifications no_bus(nullptr);
    no_bus.show("Compression complete", "a.mp4", [] { FAIL() << "clicked without a bus"; });
    // Zero is the id before any answer, so nothing was shown.
    EXPECT_EQ(NotificationsTestAccess::last_id(no_bus), 0u);
    {
        Notifications gone(m_client);
        gone.show("Compression complete", "a.mp4", {});
    } // gone before the service answers: the answer must find nothing of it (ASan would tell)
    Notifications later(m_client);
    later.show("Compression complete", "b.mp4", {});
    // Answers come in order: once the later one is in, the gone one's has been dealt with.
    ASSERT_TRUE(answered(later, 42));
    // Destroying the object did not take back its call: the service received both.
    EXPECT_EQ(m_service.calls().size(), 2u);
}

} // namespace
} // namespace clipsqueeze::desktop
