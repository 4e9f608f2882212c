// One operation's stop and the child process it is running. Whoever starts the operation (a job,
// an estimate, a comparison) makes it and keeps a copy where a stop can come from (a cancel, a
// newer estimate, a close); the operation hands it each child it starts, one at a time. A stop
// kills the child held at that moment, and a child handed over after it as it is handed over, so
// a stop that races a child's start still ends that child.
// Threading: any thread; copies share one stop. A kill happens under the stop's lock, so a child
// being handed over or let go waits for a kill under way, and nothing let go is killed after.
#pragma once

#include "engine/process/tool_runner.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace clipsqueeze::engine {

// The kill side of a started child: a ChildHandle's kill, or a test's stand-in for one.
using ChildKill = std::move_only_function<std::expected<void, std::string>()>;

class ChildStop {
public:
    ChildStop();
    // Copies share the one stop. So does a stop that was moved from: it never dangles.
    ChildStop(const ChildStop&) = default;
    ChildStop& operator=(const ChildStop&) = default;
    ~ChildStop() = default;

    // Stops the operation, once: the child held now is killed. Success when nothing was held or
    // the operation had stopped before; the kill's failure otherwise.
    std::expected<void, std::string> stop() const;
    bool stopped() const;

    // The operation's next child has started: held in place of the one before (which is let go,
    // not killed). False when the operation was stopped first: the child is then killed here.
    bool hold(ChildHandle child) const;
    bool hold(ChildKill child) const;
    // Ends the held child without stopping the operation: its time is up, or it stopped working.
    void kill_child() const;
    // The held child is over (its end has been read): it is let go, and no stop reaches it.
    void release() const;

private:
    // The tests' window on what is held: tests/engine/job_registry_test_helper.hpp.
    friend struct ChildStopTestAccess;
    struct State {
        std::mutex mutex;
        bool stopped = false;
        ChildKill child; // empty when none is held
    };
    std::shared_ptr<State> m_state;
};

} // namespace clipsqueeze::engine
