// The one slot that holds the running compression's ffmpeg, so that a cancel can reach it.
// Threading: every operation takes the slot's lock; take-and-kill holds it across the kill.
#pragma once

#include "engine/tool_runner.hpp"

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace clipsqueeze::engine {

class CompressProcess {
public:
    CompressProcess();
    // Copies share the one slot. So does a registry that was moved from: it never dangles.
    CompressProcess(const CompressProcess&) = default;
    CompressProcess& operator=(const CompressProcess&) = default;
    CompressProcess(CompressProcess&& other) noexcept : m_slot(other.m_slot) {}
    CompressProcess& operator=(CompressProcess&& other) noexcept {
        m_slot = other.m_slot;
        return *this;
    }
    ~CompressProcess() = default;

    // A handle already in the slot is dropped, not killed.
    void register_child(ChildHandle handle);
    // Empties the slot without stopping anything.
    void clear();
    // Takes the handle out and kills it under the lock; nothing when the slot was empty.
    std::optional<std::expected<void, std::string>> take_and_kill();
    bool holds_child() const;

private:
    struct Slot {
        mutable std::mutex mutex;
        std::optional<ChildHandle> child;
    };
    std::shared_ptr<Slot> m_slot;
};

// null on success; "No compression process running" or "Failed to kill process: " + cause.
std::expected<void, std::string> cancel_compress(CompressProcess& state);

} // namespace clipsqueeze::engine
