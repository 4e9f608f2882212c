/*
 * Sends notifications over the session bus asynchronously and matches later click signals to the
 * callbacks given with them. show hands a heap-allocated Pending to the call; on_shown takes it
 * back, records the id from the reply and files the callback under it, and on_signal looks ids up
 * there to run or drop callbacks. They share one heap-allocated State, whose address stays the
 * same when the Notifications object is moved. Destruction cancels outstanding calls before the
 * State is freed.
 */
#include "common/glib_ptr.hpp"
#include "common/product.hpp"
#include "desktop/notifications.hpp"

#include <memory>
#include <utility>

namespace clipsqueeze::desktop {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
// Literals, so each view ends in a null character.
constexpr const char* app_name = product::display_name.data();

} // namespace

struct Notifications::State {
    GDBusConnection* bus = nullptr;
    GCancellable* cancellable = nullptr;
    guint subscription = 0;
    // Sent as the id to replace, so the next notification takes this one's place; 0 asks for a new
    // one.
    std::uint32_t last_id = 0;
    std::map<std::uint32_t, std::function<void()>> clicks;
};

// A notification asked for, with its click, until the service names its id.
struct Notifications::Pending {
    // Borrowed; must not be touched once the call has been cancelled, since the destructor frees
    // it.
    State* state;
    std::function<void()> on_click;
};

Notifications::Notifications(GDBusConnection* bus) : m_state(new State) {
    if (bus == nullptr)
        return;
    m_state->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    m_state->cancellable = g_cancellable_new();
    // Both of the service's signals: a click ("default" action) and the notification's end.
    m_state->subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, service, nullptr, object_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Notifications::on_signal, m_state, nullptr);
}

Notifications Notifications::on_session_bus() {
    const GlibPtr<GDBusConnection, g_object_unref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    return Notifications(bus.get());
}

Notifications::Notifications(Notifications&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)) {}

Notifications::~Notifications() {
    if (m_state == nullptr)
        return;
    if (m_state->bus != nullptr) {
        // A reply still on its way finds the call cancelled and touches nothing of ours.
        g_cancellable_cancel(m_state->cancellable);
        g_object_unref(m_state->cancellable);
        // Must come before the delete, as on_signal receives m_state as its raw user data.
        g_dbus_connection_signal_unsubscribe(m_state->bus, m_state->subscription);
        g_object_unref(m_state->bus);
    }
    delete m_state;
}

void Notifications::show(const std::string& summary, const std::string& body,
                         std::function<void()> on_click) {
    if (m_state == nullptr || m_state->bus == nullptr)
        return;
    // The service may parse the body as markup, so characters such as & and < must be escaped; the
    // summary is plain text and goes as it is.
    const GlibPtr<char, g_free> escaped(g_markup_escape_text(body.c_str(), -1));
    // Pairs of action key and label; the key "default" is the one sent back for a click on the
    // body.
    const char* actions[] = {"default", "Show", nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(product::app_id.data()));
    // Building the tuple also uses up the hints builder, so it needs no separate clearing. The
    // final -1 leaves the display time to the service.
    GVariant* params = g_variant_new("(susss^asa{sv}i)", app_name, m_state->last_id, "",
                                     summary.c_str(), escaped.get(), actions, &hints, -1);
    // The call consumes the floating params and carries the Pending; on_shown runs even after
    // cancellation and frees it.
    g_dbus_connection_call(m_state->bus, service, object_path, service, "Notify", params,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, m_state->cancellable,
                           &Notifications::on_shown, new Pending{m_state, std::move(on_click)});
}

std::uint32_t Notifications::last_id() const {
    return m_state != nullptr ? m_state->last_id : 0;
}

void Notifications::on_shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> call(static_cast<Pending*>(data));
    GError* error = nullptr;
    const GlibPtr<GVariant, g_variant_unref> reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (reply == nullptr) {
        // Cancelled: the state is gone. Otherwise no service: nothing to show, nothing to say.
        g_clear_error(&error);
        return;
    }
    std::uint32_t id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    call->state->last_id = id;
    // If the service reuses the id for a replacement, this overwrites the earlier callback.
    call->state->clicks[id] = std::move(call->on_click);
}

void Notifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                              const char* signal, GVariant* params, gpointer data) {
    auto* state = static_cast<State*>(data);
    const std::string name = signal;
    if (name == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
        std::uint32_t id = 0;
        const char* action = nullptr;
        // The & borrows the string from params, so action must not outlive it.
        g_variant_get(params, "(u&s)", &id, &action);
        const auto found = state->clicks.find(id);
        if (found != state->clicks.end() && std::string(action) == "default" && found->second)
            found->second();
    } else if (name == "NotificationClosed" &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
        std::uint32_t id = 0;
        std::uint32_t reason = 0;
        g_variant_get(params, "(uu)", &id, &reason);
        state->clicks.erase(id);
    }
}

} // namespace clipsqueeze::desktop
