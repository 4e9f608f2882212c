// Desktop notifications through the freedesktop notification service on the session bus, with
// a callback when the user clicks one. (Linux only, like the shell that uses it.)
// Threading: create, use and destroy on one thread; its thread-default main context (the main
// loop's, in the program) must run for the clicks to arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>

namespace clipsqueeze::desktop {

class Notifications {
public:
    // Takes its own reference to `bus`; a null bus shows nothing.
    explicit Notifications(GDBusConnection* bus);
    // On the session bus, if there is one.
    static Notifications on_session_bus();
    ~Notifications();
    Notifications(Notifications&& other) noexcept;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;
    Notifications& operator=(Notifications&&) = delete;

    // Shown in place of the previous one; `on_click` runs when the user clicks its body. Plain
    // text: anything the service could read as markup is escaped.
    void show(const std::string& summary, const std::string& body, std::function<void()> on_click);

private:
    // The tests' window on the service's answers: tests/desktop/notifications_test_helper.hpp.
    friend struct NotificationsTestAccess;
    // The id the service gave the last notification it took; 0 before its first answer.
    std::uint32_t last_id() const;

    struct State;
    struct Pending;
    static void on_shown(GObject* source, GAsyncResult* result, gpointer data);
    static void on_signal(GDBusConnection*, const char*, const char*, const char*,
                          const char* signal, GVariant* params, gpointer data);

    std::unique_ptr<State> m_state; // none once moved from
};

} // namespace clipsqueeze::desktop
