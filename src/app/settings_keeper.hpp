// The page's settings on their way to the settings file: the newest is written once the page has
// been quiet for a moment (a slider dragged is one write, not fifty), on a thread of its own so
// that no disk holds up the page; whatever still waits is written when the keeper goes, as the
// program quits.
// Threading: any thread; the writes run in the order they were asked for, one at a time.
#pragma once

#include "app/settings_record.hpp"
#include "common/app_context.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace clipsqueeze::app {

class SettingsKeeper {
public:
    SettingsKeeper(AppContext app, std::chrono::milliseconds quiet);
    SettingsKeeper(const SettingsKeeper&) = delete;
    SettingsKeeper& operator=(const SettingsKeeper&) = delete;
    // Writes what still waits, then ends the thread.
    ~SettingsKeeper();

    // What the page starts with: what still waits to be written, else the file's.
    StoredSettings load();
    // Replaces whatever waits; written once nothing newer has come for the quiet time.
    void offer(StoredSettings from_page);
    // Every setting its default: the file is removed, and nothing that waited is written.
    void reset();
    // Whatever waits is written now; returns once it is.
    void flush();

private:
    // One step for the file: settings to write, or none to remove it.
    using Step = std::optional<StoredSettings>;
    void run();
    void write(const Step& step);

    AppContext m_app;
    std::chrono::milliseconds m_quiet;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Step> m_waiting;
    std::optional<Step> m_last; // the newest step asked for, written or not
    std::chrono::steady_clock::time_point m_due;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_writer; // started by the first offer or reset
};

} // namespace clipsqueeze::app
