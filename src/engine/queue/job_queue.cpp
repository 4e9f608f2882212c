#include "engine/queue/job_queue.hpp"

#include "common/file_size.hpp"
#include "engine/job/job_report.hpp"
#include "engine/process/local_path.hpp"
#include "engine/queue/queue_inputs.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace clipsqueeze::engine {

namespace fs = std::filesystem;

namespace {

std::uint64_t size_on_disk(const std::string& path) {
    const auto size = file_size_of(platform::path_from_utf8(path));
    return size ? *size : 0;
}

bool exists_on_disk(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(platform::path_from_utf8(path), error).type() !=
           fs::file_type::not_found;
}

std::expected<void, std::string> check_output_folder(const std::string& folder) {
    if (auto checked = check_local_path(folder); !checked)
        return std::unexpected(std::string(folder_refused_prefix) + checked.error());
    std::error_code error;
    const fs::path path = platform::path_from_utf8(folder);
    if (!fs::is_directory(fs::status(path, error)))
        return std::unexpected(std::string(folder_refused_prefix) +
                               (error ? error.message() : std::string("not a folder")));
    if (auto writable = platform::check_folder_writable(path); !writable)
        return std::unexpected(std::string(folder_refused_prefix) + writable.error());
    return {};
}

// A picture is never made larger: a file whose short side is not above the chosen height keeps
// its size.
std::string resolution_for(const std::string& chosen, const VideoInfo& facts) {
    const auto height = output_height(chosen, 0);
    if (!height)
        return chosen;
    return short_side(facts) <= *height ? std::string("original") : chosen;
}

bool small_picture(const QueueRow& row) {
    return row.facts && short_side(*row.facts) <= small_picture_side;
}

} // namespace

JobQueue::JobQueue(QueueParts parts) : m_parts(std::move(parts)) {}

JobQueue::~JobQueue() {
    shut_down();
}

void JobQueue::wake() {
    ++m_wakes;
    m_changed.notify_all();
}

void JobQueue::tell(QueueMessages& messages) {
    if (m_sink) {
        for (QueueMessage& message : messages)
            m_delivery.push([sink = m_sink, message = std::move(message)] { (*sink)(message); });
    }
    messages.clear();
    wake();
}

void JobQueue::deliver(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    m_delivery.deliver();
    lock.lock();
}

void JobQueue::tell_file_ended(const QueueRow& row) {
    if (m_parts.hooks.file_ended)
        m_delivery.push([this, row] { m_parts.hooks.file_ended(row); });
}

void JobQueue::stop_flight(const Flight& flight, bool abandon) {
    flight.canceller.cancel(abandon);
}

std::size_t JobQueue::flights_running() const {
    return static_cast<std::size_t>(std::count_if(
        m_flights.begin(), m_flights.end(), [](const Flight& flight) { return !flight.ended; }));
}

void JobQueue::watch(QueueSink sink) {
    {
        std::lock_guard lock(m_mutex);
        m_sink = sink ? std::make_shared<const QueueSink>(std::move(sink)) : nullptr;
        QueueMessages whole{m_book.snapshot()};
        tell(whole);
    }
    m_delivery.deliver();
}

void JobQueue::ensure_probes() {
    const std::size_t wanted = std::max<std::size_t>(1, m_parts.probes_at_once);
    while (m_probe_threads.size() < wanted)
        m_probe_threads.emplace_back([this] { probe_loop(); });
}

std::expected<std::uint32_t, std::string> JobQueue::add(const std::vector<std::string>& paths) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_book.running())
            return std::unexpected(std::string(queue_running_text));
    }
    // Looked at outside the lock: a large folder must not hold up the queue's messages.
    const std::vector<Candidate> files = look_at_paths(paths);
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        return std::unexpected(std::string(queue_running_text));
    QueueMessages out;
    const std::size_t before = m_book.snapshot().rows.size();
    auto to_probe = m_book.add(files, out);
    if (!to_probe)
        return std::unexpected(to_probe.error());
    const std::size_t after = m_book.snapshot().rows.size();
    const bool cleared = !out.empty() && std::holds_alternative<QueueSnapshot>(out.front());
    for (const std::uint64_t id : *to_probe)
        m_probes.push_back(Probe{id, m_book.row(id)->path});
    // A path refused at once has its result already.
    for (const QueueMessage& message : out) {
        const auto* changed = std::get_if<RowChanged>(&message);
        if (changed && changed->row.state == RowState::failed)
            tell_file_ended(changed->row);
    }
    // A folder's worth of new rows reaches the page as one snapshot: a message each would have
    // it draw the whole list once per row.
    const auto told = std::count_if(out.begin(), out.end(), [](const QueueMessage& message) {
        return std::holds_alternative<RowChanged>(message);
    });
    if (told > rows_told_one_by_one) {
        out.clear();
        out.emplace_back(m_book.snapshot());
    }
    if (!to_probe->empty())
        ensure_probes();
    tell(out);
    deliver(lock);
    return static_cast<std::uint32_t>(cleared ? after : after - before);
}

std::expected<void, std::string> JobQueue::remove(std::uint64_t id) {
    std::unique_lock lock(m_mutex);
    QueueMessages out;
    auto removed = m_book.remove(id, out);
    if (removed)
        std::erase_if(m_probes, [id](const Probe& probe) { return probe.id == id; });
    tell(out);
    deliver(lock);
    return removed;
}

void JobQueue::probe_loop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || !m_probes.empty(); });
        if (m_stopping)
            return;
        const Probe probe = m_probes.front();
        m_probes.pop_front();
        lock.unlock();
        auto facts = m_parts.work.probe(probe.path);
        if (facts && (facts->width == 0 || facts->height == 0))
            facts = std::unexpected(std::string(no_video_stream_text));
        lock.lock();
        QueueMessages out;
        m_book.probed(probe.id, facts, out);
        const QueueRow* row = m_book.row(probe.id);
        if (!facts && row != nullptr && row->state == RowState::failed)
            tell_file_ended(*row);
        tell(out);
        deliver(lock);
    }
}

std::expected<void, std::string> JobQueue::start(QueueSettings settings, fs::path scratch) {
    if (!is_plain_resolution(settings.resolution) ||
        (settings.resolution != "original" && !output_height(settings.resolution, 0)))
        return std::unexpected("Invalid resolution: " + settings.resolution);
    if (auto folder = check_output_folder(settings.output_folder); !folder)
        return std::unexpected(folder.error());
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        return std::unexpected(std::string(queue_running_text));
    QueueMessages out;
    if (auto started = m_book.start(std::move(settings), out); !started)
        return started;
    m_scratch = std::move(scratch);
    m_cancel = false;
    m_skip = false;
    if (m_parts.hooks.started)
        m_delivery.push([this, settings = m_book.settings(), files = m_book.status().file_count] {
            m_parts.hooks.started(settings, files);
        });
    if (!m_run_thread.joinable())
        m_run_thread = std::thread([this] { run_loop(); });
    tell(out);
    deliver(lock);
    return {};
}

std::expected<void, std::string> JobQueue::cancel() {
    std::lock_guard lock(m_mutex);
    if (!m_book.running())
        return std::unexpected(std::string(queue_not_running_text));
    m_cancel = true;
    for (const Flight& flight : m_flights)
        stop_flight(flight, false);
    wake();
    return {};
}

std::expected<void, std::string> JobQueue::skip() {
    std::lock_guard lock(m_mutex);
    if (!m_book.running())
        return std::unexpected(std::string(queue_not_running_text));
    // The first started of the files in flight, as the status's "file_index" names it; with
    // none, the file whose probe the run waits for.
    const auto first = std::find_if(m_flights.begin(), m_flights.end(),
                                    [](const Flight& flight) { return !flight.ended; });
    if (first != m_flights.end()) {
        first->skip = true;
        stop_flight(*first, false);
    } else {
        m_skip = true;
    }
    wake();
    return {};
}

std::expected<void, std::string> JobQueue::clear() {
    std::unique_lock lock(m_mutex);
    QueueMessages out;
    auto cleared = m_book.clear(out);
    if (cleared)
        m_probes.clear();
    tell(out);
    deliver(lock);
    return cleared;
}

std::vector<std::string> JobQueue::done_outputs() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> paths;
    for (const QueueRow& row : m_book.done_rows())
        if (row.output_path)
            paths.push_back(*row.output_path);
    return paths;
}

bool JobQueue::running() const {
    std::lock_guard lock(m_mutex);
    return m_book.running();
}

void JobQueue::stop_starting() {
    std::lock_guard lock(m_mutex);
    if (m_book.running())
        m_cancel = true;
    for (const Flight& flight : m_flights)
        stop_flight(flight, true);
    wake();
}

void JobQueue::shut_down() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_cancel = true;
        // As at quitting: the files in flight leave nothing unfinished behind.
        for (const Flight& flight : m_flights)
            stop_flight(flight, true);
        wake();
    }
    if (m_run_thread.joinable())
        m_run_thread.join();
    for (std::thread& probe : m_probe_threads) {
        if (probe.joinable())
            probe.join();
    }
}

void JobQueue::end_file(std::uint64_t id, RowState state, std::optional<std::string> error,
                        std::optional<std::uint64_t> output_size, QueueMessages& out) {
    m_book.end(id, state, std::move(error), output_size, out);
    if (const QueueRow* row = m_book.row(id))
        tell_file_ended(*row);
}

void JobQueue::finish_run(QueueMessages& out) {
    std::uint64_t input_bytes = 0;
    std::uint64_t output_bytes = 0;
    for (const QueueRow& row : m_book.done_rows()) {
        input_bytes += size_on_disk(row.path);
        if (row.output_path)
            output_bytes += size_on_disk(*row.output_path);
    }
    m_book.finish(input_bytes, output_bytes, out);
    m_cancel = false;
    m_skip = false;
    if (m_parts.hooks.ended && m_book.status().summary)
        m_delivery.push(
            [this, summary = *m_book.status().summary] { m_parts.hooks.ended(summary); });
}

void JobQueue::wait_for_change(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t seen = m_wakes;
    m_changed.wait(lock, [&] { return m_wakes != seen; });
}

void JobQueue::reap() {
    for (auto flight = m_flights.begin(); flight != m_flights.end();) {
        if (!flight->gone) {
            ++flight;
            continue;
        }
        // Its thread has told its end and only returns now.
        flight->thread.join();
        flight = m_flights.erase(flight);
    }
}

bool JobQueue::may_start(std::uint64_t id) const {
    const std::size_t running = flights_running();
    if (running == 0)
        return true;
    const std::size_t at_once = std::max<std::size_t>(1, m_parts.files_at_once);
    if (running >= at_once)
        return false;
    const QueueRow* next = m_book.row(id);
    if (next == nullptr || !small_picture(*next))
        return false;
    return std::all_of(m_flights.begin(), m_flights.end(), [this](const Flight& flight) {
        const QueueRow* row = m_book.row(flight.id);
        return flight.ended || (row != nullptr && small_picture(*row));
    });
}

void JobQueue::run_loop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        reap();
        QueueMessages out;
        if (!m_book.running()) {
            if (m_stopping && m_flights.empty())
                return;
            wait_for_change(lock);
            continue;
        }
        const Turn turn = m_book.next_turn();
        if (m_cancel || turn.kind == Turn::Kind::none) {
            m_book.cancel_rest(out);
            if (flights_running() == 0)
                finish_run(out);
            if (!out.empty()) {
                tell(out);
                deliver(lock);
                continue;
            }
            wait_for_change(lock); // for the files in flight to end
            continue;
        }
        if (turn.kind == Turn::Kind::probing) {
            if (m_skip && flights_running() == 0) {
                m_skip = false;
                end_file(turn.id, RowState::skipped, std::nullopt, std::nullopt, out);
                tell(out);
                deliver(lock);
                continue;
            }
            // Its probe lands or fails, bounded by the probe's own time limit.
            wait_for_change(lock);
            continue;
        }
        if (!may_start(turn.id)) {
            wait_for_change(lock);
            continue;
        }
        m_skip = false; // a skip that found no file in flight and no probe to wait for
        start_file(turn.id);
        deliver(lock);
    }
}

JobRequest JobQueue::request_for(const QueueRow& row, const std::string& output_path) const {
    const QueueSettings& settings = m_book.settings();
    JobRequest request;
    request.input_path = row.path;
    request.output_path = output_path;
    if (settings.mode == QueueMode::size)
        request.goal = TargetSizeGoal{settings.target_bytes};
    else
        request.goal = QualityGoal{settings.quality};
    request.resolution =
        row.facts ? resolution_for(settings.resolution, *row.facts) : settings.resolution;
    request.preset = settings.preset;
    request.duration_secs = row.facts ? row.facts->duration_secs : 0.0;
    return request;
}

void JobQueue::start_file(std::uint64_t id) {
    QueueMessages out;
    const QueueRow* row = m_book.row(id);
    const QueueSettings& settings = m_book.settings();
    if (settings.mode == QueueMode::size && row->facts &&
        row->facts->file_size_bytes <= settings.target_bytes) {
        end_file(id, RowState::skipped, std::string(smaller_than_target_text), std::nullopt, out);
        tell(out);
        return;
    }
    const auto output = m_book.choose_output(id, exists_on_disk);
    if (!output) {
        end_file(id, RowState::failed, std::string(no_free_name_text), std::nullopt, out);
        tell(out);
        return;
    }
    JobRequest request = request_for(*row, *output);
    m_book.begin(id, *output, out);
    JobTicket ticket = m_parts.jobs.open_job();
    Flight& flight = m_flights.emplace_back();
    flight.id = id;
    flight.canceller = ticket.canceller();
    try {
        flight.thread = std::thread(&JobQueue::fly, this, std::ref(flight), std::move(ticket),
                                    std::move(request), m_scratch);
    } catch (const std::exception& error) {
        // No thread to run it (resources exhausted): the file fails, the run goes on.
        m_flights.pop_back();
        end_file(id, RowState::failed, std::string(error.what()), std::nullopt, out);
    }
    tell(out);
}

void JobQueue::fly(Flight& flight, JobTicket ticket, JobRequest request, fs::path scratch) {
    const std::uint64_t id = flight.id;
    std::optional<CompressProgress> last;
    ProgressSink sink = [this, id, &last](const CompressProgress& message) {
        if (message.status != JobStatus::compressing) {
            last = message;
            return true;
        }
        std::unique_lock held(m_mutex);
        QueueMessages progress;
        m_book.progress(id, message.progress, message.speed, progress);
        tell(progress);
        deliver(held);
        return true;
    };
    sink = recording_outputs(std::move(sink), m_parts.outputs);
    const auto ran = m_parts.work.compress(std::move(ticket), sink, request, scratch);
    // Read before taking the lock: the disk may be slow.
    const bool done = ran && last && last->status == JobStatus::done;
    const std::uint64_t written =
        done ? size_on_disk(last->output_path.value_or(request.output_path)) : 0;

    std::unique_lock lock(m_mutex);
    QueueMessages out;
    if (!ran) {
        end_file(id, RowState::failed, ran.error(), std::nullopt, out);
    } else if (done) {
        // Another program took the name meanwhile: the file is done under the one it got.
        if (last->output_path)
            m_book.saved_as(id, *last->output_path);
        end_file(id, RowState::done, std::nullopt, written, out);
    } else if (flight.skip) {
        end_file(id, RowState::skipped, std::nullopt, std::nullopt, out);
    } else if (m_cancel) {
        end_file(id, RowState::cancelled, std::nullopt, std::nullopt, out);
    } else {
        std::string error = last && last->error ? *last->error : std::string(no_exit_text);
        end_file(id, RowState::failed, std::move(error), std::nullopt, out);
    }
    flight.ended = true;
    tell(out);
    deliver(lock);
    // Told: the run may join this thread now.
    flight.gone = true;
    wake();
}

} // namespace clipsqueeze::engine
