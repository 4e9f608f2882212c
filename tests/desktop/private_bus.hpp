// A session bus of the test's own (dbus-daemon on a socket in a temp folder, no service
// activation), and stand-ins for desktop services on it that record what they were asked.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gio/gio.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clipsqueeze::testing {

class PrivateBus {
public:
    // Starts the daemon and waits (bounded) until it takes connections; `error()` says why not.
    explicit PrivateBus(const std::filesystem::path& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& error() const { return m_error; }
    const std::string& address() const { return m_address; }
    // A new connection of the caller's (unref it), or null.
    GDBusConnection* connect() const;

private:
    std::string m_address;
    std::string m_error;
    GSubprocess* m_daemon = nullptr;
};

// One method call the stand-in received: its name and its arguments as GVariant text.
struct ReceivedCall {
    std::string method;
    std::string args;
    GVariant* params = nullptr; // owned by the service
};

// Owns `name` on the bus and serves `interface_xml` at `object_path` on a thread of its own.
// `answer` gives a method's return value (floating GVariant), or null to answer with an error.
class StubService {
public:
    using Answer = std::function<GVariant*(const std::string& method, GVariant* params)>;

    StubService(const PrivateBus& bus, std::string name, std::string object_path,
                const std::string& interface_xml, Answer answer);
    ~StubService();
    StubService(const StubService&) = delete;
    StubService& operator=(const StubService&) = delete;

    const std::string& error() const { return m_error; }
    std::vector<ReceivedCall> calls() const;
    // Emits a signal of the served interface from the served object, to every listener.
    void emit(const std::string& signal, GVariant* params);

private:
    void run(const PrivateBus& bus, const std::string& interface_xml);
    static void on_call(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* method, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer data);

    std::string m_name;
    std::string m_object_path;
    std::string m_interface;
    Answer m_answer;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready_changed;
    bool m_ready = false;
    std::string m_error;
    std::vector<ReceivedCall> m_calls;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_connection = nullptr;
    std::thread m_thread;
};

// Polls `condition` on this thread's default main context until it holds or `seconds` pass.
bool iterate_until(const std::function<bool()>& condition, double seconds = 10.0);

} // namespace clipsqueeze::testing
