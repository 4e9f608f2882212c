// A stand-in for a started child, for the tests of whatever holds one in a ChildStop: it counts
// its kills and starts no process.
// Threading: its kill side may be called from any thread.
#pragma once

#include "engine/process/child_stop.hpp"

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace clipsqueeze::testing {

struct FakeChild {
    std::atomic<int> kills{0};
    std::atomic<std::thread::id> killed_by{};
    std::optional<std::string> fails_with; // what its kill answers, if it fails
    std::atomic<bool> dropped{false};      // its kill side is gone (the stop let it go)
};

// The kill side a stop holds. Its own heap object, so that a kill through one already dropped is
// a use after free that the address sanitizer reports.
inline engine::ChildKill kill_of(FakeChild& child) {
    struct Dropped {
        FakeChild* child;
        ~Dropped() { child->dropped = true; }
    };
    return [marker = std::unique_ptr<Dropped>(
                new Dropped{&child})]() -> std::expected<void, std::string> {
        FakeChild& killed = *marker->child;
        ++killed.kills;
        killed.killed_by = std::this_thread::get_id();
        if (killed.fails_with)
            return std::unexpected(*killed.fails_with);
        return {};
    };
}

} // namespace clipsqueeze::testing
