#include "engine/queue/queue_book.hpp"

#include "engine/queue/queue_names.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace clipsqueeze::engine {

namespace {

// One spelling per place in the folder, so that "a//b" and "a/./b" compare as one name.
std::string normal(const std::string& path) {
    return platform::path_to_utf8_lossy(platform::path_from_utf8(path).lexically_normal());
}

double duration_of(const QueueRow& row) {
    return row.facts && row.facts->duration_secs > 0.0 ? row.facts->duration_secs : 0.0;
}

} // namespace

const QueueSettings& QueueBook::settings() const {
    static const QueueSettings none;
    return m_status.settings ? *m_status.settings : none;
}

std::vector<std::uint64_t> QueueBook::in_flight() const {
    std::vector<std::uint64_t> flying;
    for (std::size_t at = 0; at < m_next && at < m_run.size(); ++at) {
        const QueueRow* row = this->row(m_run[at]);
        if (row != nullptr && row->state == RowState::compressing)
            flying.push_back(row->id);
    }
    return flying;
}

QueueSnapshot QueueBook::snapshot() const {
    return QueueSnapshot{m_rows, m_status};
}

const QueueRow* QueueBook::row(std::uint64_t id) const {
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const QueueRow& r) { return r.id == id; });
    return found == m_rows.end() ? nullptr : &*found;
}

QueueRow* QueueBook::find(std::uint64_t id) {
    return const_cast<QueueRow*>(std::as_const(*this).row(id));
}

void QueueBook::changed(const QueueRow& row, QueueMessages& out) const {
    out.emplace_back(RowChanged{row});
}

void QueueBook::status_changed(QueueMessages& out) const {
    out.emplace_back(StatusChanged{m_status});
}

std::expected<std::vector<std::uint64_t>, std::string>
QueueBook::add(const std::vector<Candidate>& files, QueueMessages& out) {
    if (running())
        return std::unexpected(std::string(queue_running_text));
    if (m_status.state == RunState::finished)
        empty(out);
    std::vector<std::uint64_t> to_probe;
    for (const Candidate& file : files) {
        if (m_paths.contains(file.path) || m_identities.contains(file.identity))
            continue;
        m_rows.push_back(QueueRow{
            .id = m_next_id++,
            .path = file.path,
            .file_name = file.file_name,
            .state = file.refusal ? RowState::failed : RowState::probing,
            .error = file.refusal,
        });
        const QueueRow& row = m_rows.back();
        if (!file.refusal)
            to_probe.push_back(row.id);
        m_paths.insert(file.path);
        m_identities.insert(file.identity);
        m_identity_of[row.id] = file.identity;
        changed(row, out);
    }
    return to_probe;
}

void QueueBook::forget(const QueueRow& row) {
    m_paths.erase(row.path);
    if (const auto identity = m_identity_of.find(row.id); identity != m_identity_of.end()) {
        m_identities.erase(identity->second);
        m_identity_of.erase(identity);
    }
}

void QueueBook::leave_run(std::uint64_t id) {
    const auto at = std::find(m_run.begin() + static_cast<std::ptrdiff_t>(m_next), m_run.end(), id);
    if (at == m_run.end())
        return;
    m_run.erase(at);
    m_status.file_count = static_cast<std::uint32_t>(m_run.size());
}

std::expected<void, std::string> QueueBook::remove(std::uint64_t id, QueueMessages& out) {
    const QueueRow* row = this->row(id);
    if (row == nullptr)
        return std::unexpected(std::string(no_such_row_text));
    const bool removable =
        row->state == RowState::waiting ||
        (!running() && (row->state == RowState::probing || row->state == RowState::failed));
    if (!removable)
        return std::unexpected(std::string(not_removable_text));
    if (running()) {
        leave_run(id);
        m_status.total_secs -= duration_of(*row);
    }
    forget(*row);
    std::erase_if(m_rows, [id](const QueueRow& r) { return r.id == id; });
    out.emplace_back(RowRemoved{id});
    if (running())
        status_changed(out);
    return {};
}

void QueueBook::probed(std::uint64_t id, const std::expected<VideoInfo, std::string>& facts,
                       QueueMessages& out) {
    QueueRow* row = find(id);
    if (row == nullptr || row->state != RowState::probing)
        return;
    const bool in_run = running() && std::find(m_run.begin() + static_cast<std::ptrdiff_t>(m_next),
                                               m_run.end(), id) != m_run.end();
    if (facts) {
        row->state = RowState::waiting;
        row->facts = *facts;
        if (in_run)
            m_status.total_secs += duration_of(*row);
    } else {
        row->state = RowState::failed;
        row->error = facts.error();
        if (in_run)
            leave_run(id);
    }
    changed(*row, out);
    if (in_run)
        status_changed(out);
}

std::expected<void, std::string> QueueBook::start(QueueSettings settings, QueueMessages& out) {
    if (running())
        return std::unexpected(std::string(queue_running_text));
    std::vector<std::uint64_t> run;
    double total = 0.0;
    for (const QueueRow& row : m_rows) {
        if (row.state == RowState::waiting || row.state == RowState::probing) {
            run.push_back(row.id);
            total += duration_of(row);
        }
    }
    if (run.empty())
        return std::unexpected(std::string(nothing_ready_text));
    m_run = std::move(run);
    m_next = 0;
    m_finished_secs = 0.0;
    m_status = QueueStatus{
        .state = RunState::running,
        .file_index = 0,
        .file_count = static_cast<std::uint32_t>(m_run.size()),
        .done_secs = 0.0,
        .total_secs = total,
        .speed = {},
        .summary = std::nullopt,
        .settings = std::move(settings),
    };
    status_changed(out);
    return {};
}

Turn QueueBook::next_turn() const {
    if (!running() || m_next >= m_run.size())
        return Turn{};
    const std::uint64_t id = m_run[m_next];
    const QueueRow* row = this->row(id);
    if (row != nullptr && row->state == RowState::probing)
        return Turn{Turn::Kind::probing, id};
    return Turn{Turn::Kind::file, id};
}

std::optional<std::string>
QueueBook::choose_output(std::uint64_t id,
                         const std::function<bool(const std::string&)>& exists) const {
    const QueueRow* row = this->row(id);
    if (row == nullptr)
        return std::nullopt;
    std::set<std::string> taken;
    for (const QueueRow& other : m_rows) {
        taken.insert(normal(other.path));
        if (other.output_path)
            taken.insert(normal(*other.output_path));
    }
    const std::filesystem::path folder = platform::path_from_utf8(settings().output_folder);
    std::optional<std::string> chosen;
    (void)first_free_name(default_output_name(row->file_name), [&](const std::string& name) {
        const std::string path =
            platform::path_to_utf8_lossy(folder / platform::path_from_utf8(name));
        if (taken.contains(normal(path)) || exists(path))
            return true;
        chosen = path;
        return false;
    });
    return chosen;
}

void QueueBook::follow_in_flight() {
    const std::vector<std::uint64_t> flying = in_flight();
    double position = 0.0;
    for (const std::uint64_t id : flying) {
        if (const QueueRow* row = this->row(id))
            position += row->progress * duration_of(*row);
    }
    m_status.done_secs = m_finished_secs + position;
    // Between two files the index stays on the last one, so the page does not flicker.
    if (!flying.empty()) {
        const auto at = std::find(m_run.begin(), m_run.end(), flying.front());
        m_status.file_index = static_cast<std::uint32_t>(at - m_run.begin() + 1);
    }
}

void QueueBook::begin(std::uint64_t id, std::string output_path, QueueMessages& out) {
    QueueRow* row = find(id);
    if (row == nullptr || !running() || m_next >= m_run.size() || m_run[m_next] != id)
        return;
    ++m_next;
    row->state = RowState::compressing;
    row->progress = 0.0;
    row->speed.clear();
    row->output_path = std::move(output_path);
    row->name_taken = false;
    follow_in_flight();
    changed(*row, out);
    status_changed(out);
}

void QueueBook::saved_as(std::uint64_t id, std::string output_path) {
    QueueRow* row = find(id);
    if (row == nullptr || row->output_path == output_path)
        return;
    row->output_path = std::move(output_path);
    row->name_taken = true;
}

void QueueBook::progress(std::uint64_t id, double fraction, std::string speed, QueueMessages& out) {
    QueueRow* row = find(id);
    if (row == nullptr || row->state != RowState::compressing)
        return;
    row->progress = std::clamp(fraction, 0.0, 1.0);
    row->speed = speed;
    m_status.speed = std::move(speed);
    follow_in_flight();
    changed(*row, out);
    status_changed(out);
}

void QueueBook::end(std::uint64_t id, RowState state, std::optional<std::string> error,
                    std::optional<std::uint64_t> output_size, QueueMessages& out) {
    QueueRow* row = find(id);
    if (row == nullptr)
        return;
    const std::vector<std::uint64_t> flying = in_flight();
    const bool was_flying = std::find(flying.begin(), flying.end(), id) != flying.end();
    row->state = state;
    row->error = std::move(error);
    row->speed.clear();
    row->output_size_bytes = state == RowState::done ? output_size : std::nullopt;
    if (state == RowState::done)
        row->progress = 1.0;
    else if (state != RowState::compressing)
        row->progress = 0.0;
    changed(*row, out);
    if (!running())
        return;
    const bool next = m_next < m_run.size() && m_run[m_next] == id;
    if (!was_flying && !next)
        return;
    if (!was_flying)
        ++m_next;
    m_finished_secs += duration_of(*row);
    if (in_flight().empty())
        m_status.speed.clear();
    follow_in_flight();
    status_changed(out);
}

void QueueBook::cancel_rest(QueueMessages& out) {
    for (std::size_t at = m_next; at < m_run.size(); ++at) {
        QueueRow* row = find(m_run[at]);
        if (row == nullptr)
            continue;
        if (row->state == RowState::waiting || row->state == RowState::probing) {
            row->state = RowState::cancelled;
            row->error.reset();
            changed(*row, out);
        }
    }
    m_next = m_run.size();
}

QueueSummary QueueBook::counts() const {
    QueueSummary summary;
    for (const QueueRow& row : m_rows) {
        switch (row.state) {
        case RowState::done:
            ++summary.done;
            break;
        case RowState::failed:
            ++summary.failed;
            break;
        case RowState::skipped:
            ++summary.skipped;
            break;
        case RowState::cancelled:
            ++summary.cancelled;
            break;
        default:
            break;
        }
    }
    return summary;
}

std::vector<QueueRow> QueueBook::done_rows() const {
    std::vector<QueueRow> done;
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(done),
                 [](const QueueRow& row) { return row.state == RowState::done; });
    return done;
}

void QueueBook::finish(std::uint64_t input_bytes, std::uint64_t output_bytes, QueueMessages& out) {
    if (!running())
        return;
    QueueSummary summary = counts();
    summary.input_bytes = input_bytes;
    summary.output_bytes = output_bytes;
    m_status.state = RunState::finished;
    m_status.file_index = 0;
    m_status.speed.clear();
    m_status.summary = summary;
    m_run.clear();
    m_next = 0;
    status_changed(out);
}

void QueueBook::empty(QueueMessages& out) {
    m_rows.clear();
    m_paths.clear();
    m_identities.clear();
    m_identity_of.clear();
    m_run.clear();
    m_next = 0;
    m_finished_secs = 0.0;
    m_status = QueueStatus{};
    out.emplace_back(snapshot());
}

std::expected<void, std::string> QueueBook::clear(QueueMessages& out) {
    if (running())
        return std::unexpected(std::string(queue_running_text));
    empty(out);
    return {};
}

} // namespace clipsqueeze::engine
