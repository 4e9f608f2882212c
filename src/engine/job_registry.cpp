/*
 * Keeps the running child's handle in one shared slot, so that a cancel from another thread can
 * take it out and kill it. Once the slot is emptied, by clear() or by a cancel, a further cancel
 * reports that nothing is running until another child registers.
 */
#include "engine/job_registry.hpp"

#include <utility>

namespace clipsqueeze::engine {

CompressProcess::CompressProcess() : m_slot(std::make_shared<Slot>()) {}

void CompressProcess::register_child(ChildHandle handle) {
    // Declared before the lock and so destroyed after it: the old handle's destructor runs with
    // the mutex already released.
    std::optional<ChildHandle> previous;
    std::lock_guard lock(m_slot->mutex);
    previous = std::exchange(m_slot->child, std::move(handle));
}

void CompressProcess::clear() {
    std::lock_guard lock(m_slot->mutex);
    m_slot->child.reset();
}

std::optional<std::expected<void, std::string>> CompressProcess::take_and_kill() {
    std::lock_guard lock(m_slot->mutex);
    if (!m_slot->child)
        return std::nullopt;
    ChildHandle handle = std::move(*m_slot->child);
    m_slot->child.reset();
    // Killed before the lock is released: a job about to register or clear waits for it.
    return handle.kill();
}

bool CompressProcess::holds_child() const {
    std::lock_guard lock(m_slot->mutex);
    return m_slot->child.has_value();
}

std::expected<void, std::string> cancel_compress(CompressProcess& state) {
    auto killed = state.take_and_kill();
    if (!killed)
        return std::unexpected(std::string("No compression process running"));
    if (!*killed)
        return std::unexpected("Failed to kill process: " + killed->error());
    return {};
}

} // namespace clipsqueeze::engine
