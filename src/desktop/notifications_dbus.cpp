#include "desktop/notifications_dbus.hpp"

#include "common/glib_ptr.hpp"
#include "common/product.hpp"

#include <map>
#include <memory>
#include <utility>

namespace clipsqueeze::desktop {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
// Literals, so each view ends in a null character.
constexpr const char* app_name = product::display_name.data();

} // namespace

// What the subscription and the calls on their way point at; it stays where it is while the
// object that owns it moves.
struct Notifications::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // A reply still on its way finds its call cancelled and touches nothing of ours; no signal
    // arrives once the subscription has gone.
    ~State() {
        if (!bus)
            return;
        g_cancellable_cancel(cancellable.get());
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    }

    GlibPtr<GDBusConnection, g_object_unref> bus;
    GlibPtr<GCancellable, g_object_unref> cancellable;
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

Notifications::Notifications(GDBusConnection* bus) : m_state(std::make_unique<State>()) {
    if (bus == nullptr)
        return;
    m_state->bus.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    m_state->cancellable.reset(g_cancellable_new());
    // Both of the service's signals: a click ("default" action) and the notification's end.
    m_state->subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, service, nullptr, object_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Notifications::on_signal, m_state.get(), nullptr);
}

Notifications Notifications::on_session_bus() {
    const GlibPtr<GDBusConnection, g_object_unref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    return Notifications(bus.get());
}

Notifications::Notifications(Notifications&& other) noexcept = default;

Notifications::~Notifications() = default;

void Notifications::show(const std::string& summary, const std::string& body,
                         std::function<void()> on_click) {
    if (!m_state || !m_state->bus)
        return;
    const GlibPtr<char, g_free> escaped(g_markup_escape_text(body.c_str(), -1));
    const char* actions[] = {"default", "Show", nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(product::app_id.data()));
    GVariant* params = g_variant_new("(susss^asa{sv}i)", app_name, m_state->last_id, "",
                                     summary.c_str(), escaped.get(), actions, &hints, -1);
    g_dbus_connection_call(m_state->bus.get(), service, object_path, service, "Notify", params,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           m_state->cancellable.get(), &Notifications::on_shown,
                           // GLib holds the call's own part until on_shown takes it back.
                           std::make_unique<Pending>(m_state.get(), std::move(on_click)).release());
}

std::uint32_t Notifications::last_id() const {
    return m_state ? m_state->last_id : 0;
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
