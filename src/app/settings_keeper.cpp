/*
 * Holds the newest step for the settings file, a save or a removal, until it is due, and carries
 * it out on one writer thread. Callers replace the waiting step under the lock and wake the
 * writer, which takes the step out and does the disk work with the lock released. One condition
 * variable serves both sides: it also tells a flush that a write has ended.
 */
#include "app/settings_keeper.hpp"

#include "app/settings_file.hpp"
#include "diagnostics/debug_log.hpp"

#include <utility>

namespace clipsqueeze::app {

SettingsKeeper::SettingsKeeper(AppContext app, std::chrono::milliseconds quiet)
    : m_app(std::move(app)), m_quiet(quiet) {}

SettingsKeeper::~SettingsKeeper() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joined without the lock, which the writer needs to finish its last step.
    if (m_writer.joinable())
        m_writer.join();
}

StoredSettings SettingsKeeper::load() {
    {
        const std::lock_guard lock(m_mutex);
        // An empty inner step is a reset: the defaults are given without reading a file that may
        // not be gone yet.
        if (m_last)
            return m_last->value_or(StoredSettings{});
    }
    return load_settings(m_app);
}

void SettingsKeeper::offer(StoredSettings from_page) {
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = Step(std::move(from_page));
        m_last = m_waiting;
        // With a quiet time of 500 ms, offers at 0, 200 and 400 ms make one write, due at 900 ms.
        m_due = std::chrono::steady_clock::now() + m_quiet;
        if (!m_writer.joinable())
            m_writer = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void SettingsKeeper::reset() {
    {
        const std::lock_guard lock(m_mutex);
        // A set optional holding an empty step; a bare nullopt would mean that nothing waits, and
        // the file would stay.
        m_waiting = Step(std::nullopt);
        m_last = m_waiting;
        m_due = std::chrono::steady_clock::now();
        if (!m_writer.joinable())
            m_writer = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void SettingsKeeper::flush() {
    std::unique_lock lock(m_mutex);
    if (!m_writer.joinable())
        return;
    m_due = std::chrono::steady_clock::now();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_waiting && !m_writing; });
}

void SettingsKeeper::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_waiting || m_stopping; });
        // Each newer offer moves the time on; the program's end writes at once.
        while (m_waiting && !m_stopping && std::chrono::steady_clock::now() < m_due)
            m_changed.wait_until(lock, m_due);
        if (m_waiting) {
            const Step step = std::move(*m_waiting);
            m_waiting.reset();
            // Keeps a flush waiting while a step is taken out but not yet finished.
            m_writing = true;
            lock.unlock();
            write(step);
            lock.lock();
            m_writing = false;
            m_changed.notify_all();
        }
        // A newer step may have come while the lock was released; the thread ends only when none
        // waits.
        if (m_stopping && !m_waiting)
            return;
    }
}

void SettingsKeeper::write(const Step& step) {
    const auto done = step ? save_settings(m_app, *step) : remove_settings(m_app);
    if (!done)
        (void)diagnostics::write_log(m_app, "[settings] not kept: " + done.error());
}

} // namespace clipsqueeze::app
