#include "app/backend.hpp"

#include "app/backend_log.hpp"

#include <thread>
#include <utility>

namespace clipsqueeze::app {

namespace {

// Where the comparison's folders go; without a folder for temporary files, the room makes
// none and every comparison fails.
std::filesystem::path compare_parent(const AppContext& app) {
    return app.scratch_dir ? *app.scratch_dir : std::filesystem::path();
}

// How long the page must have left its settings alone before they are written.
constexpr std::chrono::milliseconds settings_quiet{500};

} // namespace

Backend::Backend(AppContext app, BackendHooks hooks)
    : m_app(std::move(app)),
      m_compare(std::make_shared<engine::CompareRoom>(compare_parent(m_app))),
      m_watch(m_outputs, std::move(hooks.job_ended)),
      m_queue(std::make_shared<engine::JobQueue>(engine::QueueParts{
          .app = m_app,
          .jobs = m_jobs,
          .outputs = m_outputs,
          .hooks = queue_log_hooks(m_app, std::move(hooks.queue_ended)),
          .work = engine::real_queue_work(m_app, format_note_to_log(m_app)),
      })),
      m_settings(std::make_shared<SettingsKeeper>(m_app, settings_quiet)),
      m_dispatcher(
          CommandServices{
              .app = m_app,
              .state = m_jobs,
              .outputs = m_outputs,
              .running = m_running,
              // Jobs are watched from outside the commands: what they finish may be shown in
              // its folder, and their end is told to a user who is looking elsewhere.
              .observe_job =
                  [watch = m_watch](std::string input, engine::ProgressSink sink) {
                      return watch.watch(std::move(input), std::move(sink));
                  },
              .queue = m_queue,
              .estimates = m_estimates,
              .compare = m_compare,
              .settings = m_settings,
          },
          std::move(hooks.channels), std::move(hooks.spawn)) {}

Backend::~Backend() {
    m_queue->shut_down();
    // A comparison still being made holds the room too: the folder goes now all the same.
    m_compare->shut_down();
}

bool Backend::dispatch(CommandCall call) {
    return m_dispatcher.dispatch(std::move(call));
}

ComparePictures Backend::compare_pictures() const {
    return [room = std::weak_ptr(m_compare)](std::string_view token,
                                             std::string_view name) -> std::optional<std::string> {
        if (const auto held = room.lock())
            return held->picture(token, name);
        return std::nullopt;
    };
}

bool Backend::jobs_running() const {
    return m_jobs.any_open() || m_queue->running();
}

bool Backend::stop_jobs(std::chrono::milliseconds limit) {
    m_queue->stop_starting();
    m_jobs.stop_all();
    // The jobs end on their own threads once their ffmpeg is gone; nothing they do waits for
    // this thread, which polls.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (jobs_running()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace clipsqueeze::app
