#include "private_bus.hpp"

#include <chrono>
#include <fstream>

namespace clipsqueeze::testing {

namespace {

// A session bus that starts nothing by itself: a name nobody owns stays unowned.
constexpr const char* bus_config = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Replaces the first match only. The text must contain `what`: otherwise find gives npos and
// replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    text.replace(text.find(what), what.size(), with);
    return text;
}

} // namespace

// Tests the condition before the clock, so one that already holds returns true without running any
// events, even with 0 seconds. Call it on the thread that owns the default main context.
bool iterate_until(const std::function<bool()>& condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Handles all that is pending; FALSE keeps an idle context from blocking, so the deadline
        // is still looked at.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

PrivateBus::PrivateBus(const std::filesystem::path& folder) {
    const std::string socket = (folder / "bus").string();
    const std::string config = (folder / "bus.conf").string();
    // The temporary stream closes at the end of this statement, so the config is fully on disk
    // before the daemon reads it.
    std::ofstream(config) << replaced(bus_config, "@SOCKET@", socket);
    m_address = "unix:path=" + socket;

    GError* error = nullptr;
    // With --nofork below, the daemon stays the very process started here, which is the one the
    // destructor ends.
    const std::string config_arg = "--config-file=" + config;
    // Quiet: as an unprivileged user it complains that it cannot raise its file limit.
    m_daemon = g_subprocess_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE, &error, "dbus-daemon",
                                "--nofork", config_arg.c_str(), nullptr);
    if (m_daemon == nullptr) {
        m_error = std::string("dbus-daemon could not be started (Debian package dbus-daemon): ") +
                  error->message;
        g_clear_error(&error);
        return;
    }
    GDBusConnection* probe = nullptr;
    // The daemon needs a moment to create its socket, so early attempts fail and are repeated. The
    // one that succeeds is only a probe and is released below.
    const bool up = iterate_until([&] { return (probe = connect()) != nullptr; });
    if (!up) {
        m_error = "the private bus did not take connections at " + m_address;
        return;
    }
    g_object_unref(probe);
}

PrivateBus::~PrivateBus() {
    if (m_daemon != nullptr) {
        g_subprocess_force_exit(m_daemon);
        // Waits until the process has really ended, so it no longer uses the folder when the
        // caller removes it.
        g_subprocess_wait(m_daemon, nullptr, nullptr);
        g_object_unref(m_daemon);
    }
}

// Opens a separate connection each time, unlike g_bus_get_sync, which shares one. The message bus
// flag makes GDBus register with the daemon and get a unique name. The error is dropped, as null
// tells enough, also while the constructor is still probing.
GDBusConnection* PrivateBus::connect() const {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return connection;
}

StubService::StubService(const PrivateBus& bus, std::string name, std::string object_path,
                         const std::string& interface_xml, Answer answer)
    : m_name(std::move(name)), m_object_path(std::move(object_path)), m_answer(std::move(answer)) {
    // The context and loop must exist before the thread starts, because run() uses both.
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    m_thread = std::thread([this, &bus, interface_xml] { run(bus, interface_xml); });
    // Blocks until run() reports success or failure, so a constructed service with an empty
    // error() already owns its name. The predicate also covers a thread that was ready before the
    // wait began.
    std::unique_lock lock(m_mutex);
    if (!m_ready_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_ready; }))
        m_error = "the stand-in for " + m_name + " did not come up";
}

void StubService::run(const PrivateBus& bus, const std::string& interface_xml) {
    // GDBus delivers an object's calls to the context that is the thread's default at
    // registration, so this must come first for on_call to run on this thread.
    g_main_context_push_thread_default(m_context);
    std::string error_text;
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml.c_str(), &error);
    m_connection = bus.connect();
    if (node == nullptr) {
        error_text = std::string("bad interface XML: ") + error->message;
    } else if (m_connection == nullptr) {
        error_text = "no connection to the private bus";
    } else {
        // Copied, as the node that holds the name is released below while emit() still needs it.
        m_interface = node->interfaces[0]->name;
        static const GDBusInterfaceVTable vtable = {&StubService::on_call, nullptr, nullptr, {}};
        if (g_dbus_connection_register_object(m_connection, m_object_path.c_str(),
                                              node->interfaces[0], &vtable, this, nullptr,
                                              &error) == 0) {
            error_text = std::string("cannot serve the object: ") + error->message;
        } else {
            // The name is requested after the object is registered, so a client that finds the
            // name also finds the object. Flag 4 means do not queue: if another owner exists, the
            // reply is 3 at once and not 1, primary owner.
            GVariant* owned = g_dbus_connection_call_sync(
                m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", m_name.c_str(), 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
            // Stays 0 when the call itself fails, so that case ends in the same error below.
            guint32 code = 0;
            if (owned != nullptr) {
                g_variant_get(owned, "(u)", &code);
                g_variant_unref(owned);
            }
            if (code != 1)
                error_text = "cannot own " + m_name;
        }
    }
    g_clear_error(&error);
    if (node != nullptr)
        g_dbus_node_info_unref(node);
    {
        // The error and the flag are set under one lock, so the waiting constructor sees both or
        // neither.
        const std::lock_guard lock(m_mutex);
        m_error = error_text;
        m_ready = true;
    }
    m_ready_changed.notify_all();
    // After a failure the loop is skipped and the thread goes straight to its cleanup.
    if (error_text.empty())
        g_main_loop_run(m_loop);
    if (m_connection != nullptr) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    g_main_context_pop_thread_default(m_context);
}

// Asks the loop to quit through its own context, then joins. Only after that are the recorded
// params released, when no on_call can add to the list any more. Copies from calls() hold the same
// pointers, so their params must not be used after this.
StubService::~StubService() {
    g_main_context_invoke(
        m_context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop);
    if (m_thread.joinable())
        m_thread.join();
    for (ReceivedCall& call : m_calls)
        g_variant_unref(call.params);
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

// Runs on the service's thread. The call is recorded before it is answered, so a client that has
// its answer can rely on finding the call in calls(). The extra reference keeps params alive after
// the invocation ends.
void StubService::on_call(GDBusConnection*, const char*, const char*, const char*,
                          const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                          gpointer data) {
    auto* self = static_cast<StubService*>(data);
    char* text = g_variant_print(params, FALSE);
    {
        const std::lock_guard lock(self->m_mutex);
        self->m_calls.push_back(ReceivedCall{method, text, g_variant_ref(params)});
    }
    g_free(text);
    // Called without the lock, so an answer function may itself use calls() without a deadlock.
    GVariant* result = self->m_answer(method, params);
    if (result == nullptr)
        g_dbus_method_invocation_return_dbus_error(invocation, "org.clipsqueeze.Test.Refused",
                                                   "refused by the test");
    else
        g_dbus_method_invocation_return_value(invocation, result);
}

// Returns a copy, so the caller can go through it while new calls come in.
std::vector<ReceivedCall> StubService::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

// May be called from the test's thread, as GDBus connections can be used from several threads. A
// floating `params` is consumed, and the null destination sends the signal to every subscriber.
void StubService::emit(const std::string& signal, GVariant* params) {
    g_dbus_connection_emit_signal(m_connection, nullptr, m_object_path.c_str(), m_interface.c_str(),
                                  signal.c_str(), params, nullptr);
    // Makes sure the signal has been written out before returning; a listener still has to run its
    // own main context to receive it.
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
}

} // namespace clipsqueeze::testing
