// The queue's run loop against a scripted stand-in for its work: when files start (two small
// pictures at once, a large one alone), what Skip, Cancel and quitting reach, what a file that
// fails reads, and the counts. Each case is a short script of what the page does and what the
// stand-in's probes and jobs answer, and what the page must then read. The real files are
// empty stand-ins too, of the sizes the summary adds up.
#include "engine/job/job_registry.hpp"
#include "engine/queue/job_queue.hpp"
#include "engine_test_support.hpp"
#include "queue_page.hpp"
#include "script_words.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace clipsqueeze::engine {
namespace {

namespace fs = std::filesystem;
using clipsqueeze::testing::settles;
using clipsqueeze::testing::spaced;
using clipsqueeze::testing::words;

constexpr std::uint64_t written_bytes = 700; // what every finished job writes
constexpr std::string_view start_failure = "The encoder could not start";
constexpr std::string_view encoder_failure = "ffmpeg exited with code 1";

// 0.5 as "0.5".
std::string number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The words joined by one space.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// "a" for ".../in/a.mp4".
std::string short_name(const std::string& path) {
    return fs::path(path).stem().string();
}

// One file of a case: "NAME WxH [SECS s] [bytes=N] [held] [fails]", or "NAME !ERROR [held]"
// for a file whose probe fails (the error's words joined by _). A held probe answers when the
// script says "probe NAME"; a failing job cannot start.
struct FileSpec {
    std::string name;
    std::expected<VideoInfo, std::string> facts;
    bool held = false;
    bool fails = false;
};

FileSpec file_spec(const std::string& line) {
    const auto w = words(line);
    FileSpec spec{w.at(0), VideoInfo{2.0, "h264", 0, 0, 1000, w.at(0) + ".mp4"}};
    for (std::size_t at = 1; at < w.size(); ++at) {
        const std::string& word = w[at];
        if (word.front() == '!') {
            spec.facts = std::unexpected(spaced(word.substr(1)));
        } else if (word == "held") {
            spec.held = true;
        } else if (word == "fails") {
            spec.fails = true;
        } else if (word.starts_with("bytes=")) {
            spec.facts->file_size_bytes = std::stoull(word.substr(6));
        } else if (word.ends_with("s")) {
            spec.facts->duration_secs = std::stod(word);
        } else {
            const auto x = word.find('x');
            spec.facts->width = static_cast<std::uint32_t>(std::stoul(word.substr(0, x)));
            spec.facts->height = static_cast<std::uint32_t>(std::stoul(word.substr(x + 1)));
        }
    }
    return spec;
}

// Stands in for the probe and the job. A probe answers with the file's facts, at once or when
// the script releases it; a job waits for what the script tells it (progress, done, an
// encoder's error) or for its ticket to be cancelled, as ffmpeg killed would end it.
class ScriptedWork {
public:
    explicit ScriptedWork(std::vector<FileSpec> files) {
        for (FileSpec& file : files) {
            m_place[file.name] = m_place.size();
            m_files.emplace(file.name, std::move(file));
        }
    }

    QueueWork work() {
        return QueueWork([this](const std::string& path) { return probe(path); },
                         [this](JobTicket job, const ProgressSink& sink, const JobRequest& request,
                                const fs::path&) { return compress(job, sink, request); });
    }

    void answer(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_answered.insert(name);
        m_changed.notify_all();
    }
    void tell(const std::string& name, std::string order) {
        std::lock_guard lock(m_mutex);
        m_orders[name].push_back(std::move(order));
        m_changed.notify_all();
    }
    // Every held probe answers with an error and every job ends, so that the queue's threads
    // can.
    void release_all() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    // The files whose jobs run, in the case's order (the order a run starts them in; two that
    // start together reach the stand-in in either order).
    std::vector<std::string> running() const {
        std::lock_guard lock(m_mutex);
        return in_place(m_running);
    }
    // The jobs that ran at some time beside this file's: "alone" or their names, in order.
    std::string beside(const std::string& name) const {
        std::lock_guard lock(m_mutex);
        if (!m_requests.contains(name))
            return "never started";
        const auto found = m_beside.find(name);
        if (found == m_beside.end() || found->second.empty())
            return "alone";
        std::string text;
        for (const std::string& other : in_place({found->second.begin(), found->second.end()}))
            text += (text.empty() ? "" : " ") + other;
        return text;
    }
    std::optional<JobRequest> request(const std::string& name) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_requests.find(name);
        return found == m_requests.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<bool> abandoned(const std::string& name) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_abandoned.find(name);
        return found == m_abandoned.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::expected<VideoInfo, std::string> probe(const std::string& path) {
        const std::string name = short_name(path);
        std::unique_lock lock(m_mutex);
        const FileSpec& file = m_files.at(name);
        if (file.held) {
            m_changed.wait(lock, [&] { return m_released || m_answered.contains(name); });
            if (!m_answered.contains(name))
                return std::unexpected(std::string("released"));
        }
        return file.facts;
    }

    std::expected<void, std::string> compress(JobTicket& job, const ProgressSink& sink,
                                              const JobRequest& request) {
        const std::string name = short_name(request.input_path);
        std::unique_lock lock(m_mutex);
        for (const std::string& other : m_running) {
            m_beside[name].insert(other);
            m_beside[other].insert(name);
        }
        m_requests[name] = request;
        if (m_files.at(name).fails)
            return std::unexpected(std::string(start_failure));
        m_running.push_back(name);
        std::optional<CompressProgress> last;
        while (!last) {
            // The ticket tells no one of its cancel: looked at again and again, as a job's
            // ffmpeg would be killed at once.
            m_changed.wait_for(lock, std::chrono::milliseconds(2), [&] {
                return m_released || job.cancelled() || !m_orders[name].empty();
            });
            if (m_orders[name].empty()) {
                if (!m_released && !job.cancelled())
                    continue;
                m_abandoned[name] = job.abandoned();
                CompressProgress cancelled;
                cancelled.status = JobStatus::error;
                cancelled.error = "Compression cancelled";
                last = cancelled;
                break;
            }
            const std::string order = m_orders[name].front();
            m_orders[name].pop_front();
            lock.unlock();
            CompressProgress message;
            if (order.starts_with("progress ")) {
                message.progress = std::stod(order.substr(9));
                message.speed = "2.0x";
                sink(message);
            } else if (order == "done" || order == "done-beside") {
                fs::path written = request.output_path;
                if (order == "done-beside") {
                    std::ofstream(written, std::ios::binary) << "another program's file";
                    written.replace_filename(written.stem().string() + " (2).mp4");
                }
                std::ofstream(written, std::ios::binary) << std::string(written_bytes, 'v');
                message.status = JobStatus::done;
                message.progress = 1.0;
                message.output_path = written.string();
                last = message;
            } else {
                message.status = JobStatus::error;
                message.error = std::string(encoder_failure);
                last = message;
            }
            lock.lock();
        }
        std::erase(m_running, name);
        lock.unlock();
        sink(*last);
        return {};
    }

    std::vector<std::string> in_place(std::vector<std::string> names) const {
        std::sort(names.begin(), names.end(), [this](const std::string& a, const std::string& b) {
            return m_place.at(a) < m_place.at(b);
        });
        return names;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, FileSpec> m_files;
    std::map<std::string, std::size_t> m_place;
    std::set<std::string> m_answered;
    std::map<std::string, std::deque<std::string>> m_orders;
    bool m_released = false;
    std::vector<std::string> m_running;
    std::map<std::string, std::set<std::string>> m_beside;
    std::map<std::string, JobRequest> m_requests;
    std::map<std::string, bool> m_abandoned;
};

// A row as the page reads it: its state, then what it has of output name, output size, error,
// and how far a compressing one is.
std::string reading(const QueueRow& row) {
    std::string text(row_state_name(row.state));
    if (row.output_path)
        text += " out=" + fs::path(*row.output_path).filename().string();
    if (row.name_taken)
        text += " (name taken)";
    if (row.output_size_bytes)
        text += " bytes=" + std::to_string(*row.output_size_bytes);
    if (row.error)
        text += " error=" + *row.error;
    if (row.state == RowState::compressing && row.progress > 0.0)
        text += " at=" + number(row.progress) + " " + row.speed;
    return text;
}

// One line of a script:
//   add NAME...            the page adds the files
//   start [size=B] [res=R] the page starts a run (quality 50, or a target of B bytes; a height)
//   probe NAME             a held probe answers
//   progress NAME F        the file's job is at fraction F (the page must then read it)
//   done NAME / error NAME the file's job finishes / its encoder fails
//   done-beside NAME       the file's job finishes under "NAME_compressed (2).mp4": another
//                          program took its name meanwhile
//   skip / cancel [!ERR]   the page's buttons (!ERR: the refusal, words joined by _)
//   quit                   Stop and quit, then the queue's end
//   close                  every probe and job is released, and the queue ends
// and what must then hold (the ones about the page waited for, to a limit):
//   running NAME...        the jobs running now, in the case's order
//   rows NAME:STATE...     every row's state, in order
//   reads NAME TEXT        the row reads TEXT (see `reading`)
//   status STATE I/C       the run's state, "File I of C"
//   beside NAME [OTHER...] every job that ran beside NAME's at some time (none: it ran alone)
//   asked NAME TEXT        what NAME's job was asked: "res=R goal=quality:Q" or "goal=size:B"
//   abandoned NAME yes|no  whether its job was told to leave nothing unfinished
//   summary D F S C IN OUT the run's end: its counts and sizes
struct RunCase {
    std::string label;
    std::vector<std::string> files;
    std::vector<std::string> script;
    // The hooks' calls, in order: "start FILES", "file NAME STATE", and at the end
    // "end D F S C" and what done_outputs() said from inside the hook.
    std::vector<std::string> log;
    std::vector<std::string> existing_outputs = {};
    // The files in flight end together (a cancel): their "file" lines may come in any order.
    bool ends_at_once = false;
};

// The "file" lines sorted in the places they hold.
std::vector<std::string> files_sorted(std::vector<std::string> log) {
    std::vector<std::string> files;
    std::copy_if(log.begin(), log.end(), std::back_inserter(files),
                 [](const std::string& line) { return line.starts_with("file "); });
    std::sort(files.begin(), files.end());
    auto next = files.begin();
    for (std::string& line : log)
        if (line.starts_with("file "))
            line = *next++;
    return log;
}

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.label;
}

class QueueRun : public ::testing::TestWithParam<RunCase> {
protected:
    fs::path in(const std::string& name) const { return m_dir.path() / "in" / (name + ".mp4"); }
    fs::path out() const { return m_dir.path() / "out"; }

    std::string row_states() const {
        std::string seen;
        for (const QueueRow& row : m_page.rows())
            seen += (seen.empty() ? "" : " ") + short_name(row.path) + ":" +
                    std::string(row_state_name(row.state));
        return seen;
    }
    std::optional<QueueRow> row_of(const std::string& name) const {
        for (const QueueRow& row : m_page.rows())
            if (short_name(row.path) == name)
                return row;
        return std::nullopt;
    }
    std::string status_text() const {
        const QueueStatus status = m_page.status();
        return std::string(run_state_name(status.state)) + " " + std::to_string(status.file_index) +
               "/" + std::to_string(status.file_count);
    }
    std::string running_text() const {
        std::string text;
        for (const std::string& name : m_work->running())
            text += (text.empty() ? "" : " ") + name;
        return text;
    }
    std::string request_text(const std::string& name) const {
        const auto request = m_work->request(name);
        if (!request)
            return "never asked";
        if (const auto* size = std::get_if<TargetSizeGoal>(&request->goal))
            return "res=" + request->resolution +
                   " goal=size:" + std::to_string(size->target_bytes);
        return "res=" + request->resolution +
               " goal=quality:" + std::to_string(std::get<QualityGoal>(request->goal).quality);
    }
    std::string summary_text() const {
        const QueueStatus status = m_page.status();
        if (!status.summary)
            return "no summary";
        const QueueSummary& s = *status.summary;
        return joined({std::to_string(s.done), std::to_string(s.failed), std::to_string(s.skipped),
                       std::to_string(s.cancelled), std::to_string(s.input_bytes),
                       std::to_string(s.output_bytes)});
    }

    // Waits for `seen` to read `wanted`; a failure names both.
    void expect_settles(const std::function<std::string()>& seen, const std::string& wanted,
                        const std::string& line) {
        if (!settles([&] { return seen() == wanted; }))
            ADD_FAILURE() << line << ": still reads \"" << seen() << "\"";
    }

    QueueHooks hooks() {
        return QueueHooks{
            .started = [this](const QueueSettings&,
                              std::uint32_t files) { note("start " + std::to_string(files)); },
            .file_ended =
                [this](const QueueRow& row) {
                    note("file " + short_name(row.path) + " " +
                         std::string(row_state_name(row.state)));
                },
            // From inside the hook: the queue must not be holding its lock.
            .ended =
                [this](const QueueSummary& summary) {
                    std::string line = "end " + joined({std::to_string(summary.done),
                                                        std::to_string(summary.failed),
                                                        std::to_string(summary.skipped),
                                                        std::to_string(summary.cancelled)});
                    for (const std::string& output : m_live->done_outputs())
                        line += " " + fs::path(output).filename().string();
                    note(line);
                },
        };
    }
    void note(std::string line) {
        std::lock_guard lock(m_log_mutex);
        m_log.push_back(std::move(line));
    }

    void run_line(const RunCase& c, const std::string& line);

    clipsqueeze::testing::TempDir m_dir;
    CompressProcess m_jobs;
    clipsqueeze::testing::QueuePage m_page;
    std::unique_ptr<ScriptedWork> m_work;
    std::unique_ptr<JobQueue> m_queue;
    JobQueue* m_live = nullptr; // the queue, also while its destructor ends its run
    std::mutex m_log_mutex;
    std::vector<std::string> m_log;
};

void QueueRun::run_line(const RunCase& c, const std::string& line) {
    const auto w = words(line);
    const std::string& op = w.at(0);
    const auto rest = [&](std::size_t from) {
        std::string text;
        for (std::size_t at = from; at < w.size(); ++at)
            text += (text.empty() ? "" : " ") + w[at];
        return text;
    };
    const auto refusal = [&](const std::expected<void, std::string>& result) {
        if (w.size() > 1) {
            ASSERT_FALSE(result.has_value()) << line;
            EXPECT_EQ(result.error(), spaced(w[1].substr(1))) << line;
        } else {
            ASSERT_TRUE(result.has_value()) << line << ": " << result.error();
        }
    };
    if (op == "add") {
        std::vector<std::string> paths;
        for (std::size_t at = 1; at < w.size(); ++at)
            paths.push_back(in(w[at]).string());
        const auto added = m_queue->add(paths);
        ASSERT_TRUE(added.has_value()) << line << ": " << added.error();
        EXPECT_EQ(*added, paths.size()) << line;
    } else if (op == "start") {
        QueueSettings settings{out().string(), QueueMode::quality, 50, 0, "original", "veryfast"};
        for (std::size_t at = 1; at < w.size(); ++at) {
            if (w[at].starts_with("size=")) {
                settings.mode = QueueMode::size;
                settings.target_bytes = std::stoull(w[at].substr(5));
            } else if (w[at].starts_with("res=")) {
                settings.resolution = w[at].substr(4);
            }
        }
        const auto started = m_queue->start(settings, m_dir.path());
        ASSERT_TRUE(started.has_value()) << line << ": " << started.error();
    } else if (op == "probe") {
        m_work->answer(w.at(1));
    } else if (op == "progress") {
        m_work->tell(w.at(1), "progress " + w.at(2));
        expect_settles(
            [&] {
                const auto row = row_of(w[1]);
                return row ? number(row->progress) : "no row";
            },
            w[2], line);
    } else if (op == "done" || op == "done-beside" || op == "error") {
        m_work->tell(w.at(1), op);
    } else if (op == "skip") {
        refusal(m_queue->skip());
    } else if (op == "cancel") {
        refusal(m_queue->cancel());
    } else if (op == "quit") {
        // What Stop and quit does, then the window's end.
        m_queue->stop_starting();
        m_jobs.stop_all();
        m_queue.reset();
    } else if (op == "close") {
        m_work->release_all();
        m_queue.reset();
    } else if (op == "running") {
        expect_settles([&] { return running_text(); }, rest(1), line);
        // The page hears of each start too.
        for (std::size_t at = 1; at < w.size(); ++at)
            expect_settles(
                [&] {
                    const auto row = row_of(w[at]);
                    return row ? std::string(row_state_name(row->state)) : "no row";
                },
                "compressing", line);
    } else if (op == "rows") {
        expect_settles([&] { return row_states(); }, rest(1), line);
    } else if (op == "reads") {
        expect_settles(
            [&] {
                const auto row = row_of(w.at(1));
                return row ? reading(*row) : "no row";
            },
            rest(2), line);
    } else if (op == "status") {
        expect_settles([&] { return status_text(); }, rest(1), line);
    } else if (op == "beside") {
        EXPECT_EQ(m_work->beside(w.at(1)), w.size() > 2 ? rest(2) : "alone") << line;
    } else if (op == "asked") {
        EXPECT_EQ(request_text(w.at(1)), rest(2)) << line;
    } else if (op == "abandoned") {
        EXPECT_EQ(m_work->abandoned(w.at(1)), std::optional(w.at(2) == "yes")) << line;
    } else if (op == "summary") {
        expect_settles([&] { return status_text().substr(0, 8); }, "finished", line);
        EXPECT_EQ(summary_text(), rest(1)) << line;
    } else {
        FAIL() << "unknown script line " << line << " in " << c.label;
    }
}

TEST_P(QueueRun, FilesStartStopAndEndAsTheRunDecides) {
    const RunCase& c = GetParam();
    std::vector<FileSpec> files;
    fs::create_directories(in("x").parent_path());
    fs::create_directories(out());
    for (const std::string& line : c.files) {
        files.push_back(file_spec(line));
        const std::uint64_t bytes = files.back().facts ? files.back().facts->file_size_bytes : 1;
        std::ofstream(in(files.back().name), std::ios::binary)
            << std::string(static_cast<std::size_t>(bytes), 'i');
    }
    for (const std::string& name : c.existing_outputs)
        std::ofstream(out() / name) << "there before";
    m_work = std::make_unique<ScriptedWork>(std::move(files));
    m_queue = std::make_unique<JobQueue>(QueueParts{
        .app = clipsqueeze::testing::app_in(m_dir.path()),
        .jobs = m_jobs,
        .outputs = {},
        .hooks = hooks(),
        .work = m_work->work(),
    });
    m_live = m_queue.get();
    m_queue->watch(m_page.sink());
    for (const std::string& line : c.script) {
        run_line(c, line);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    m_work->release_all();
    m_queue.reset();
    EXPECT_EQ(m_page.faults(), std::vector<std::string>{});
    EXPECT_FALSE(m_jobs.any_open());
    std::lock_guard lock(m_log_mutex);
    if (c.ends_at_once)
        EXPECT_EQ(files_sorted(m_log), files_sorted(c.log));
    else
        EXPECT_EQ(m_log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Scheduling, QueueRun,
    ::testing::Values(
        RunCase{"two_small_pictures_run_at_once_and_a_third_waits_for_a_place",
                {"a 640x360 4s", "b 640x360 6s", "c 640x360"},
                {"add a b c",
                 "rows a:waiting b:waiting c:waiting",
                 "start",
                 "running a b",
                 "rows a:compressing b:compressing c:waiting",
                 "status running 1/3",
                 "progress b 0.5",
                 "reads b compressing out=b_compressed.mp4 at=0.5 2.0x",
                 "done b",
                 "running a c",
                 "status running 1/3",
                 "done a",
                 "running c",
                 "status running 3/3",
                 "done c",
                 "summary 3 0 0 0 3000 2100",
                 "reads a done out=a_compressed.mp4 bytes=700",
                 "beside a b c",
                 "beside b a",
                 "beside c a"},
                {"start 3", "file b done", "file a done", "file c done",
                 "end 3 0 0 0 a_compressed.mp4 b_compressed.mp4 c_compressed.mp4"}},
        RunCase{
            "a_large_picture_runs_alone_and_the_short_side_says_which_is_large",
            {"a 640x360", "c 360x640", "b 1920x1080", "d 1080x1920", "e 640x360"},
            {"add a c b d e", "start", "running a c", "done a",
             "rows a:done c:compressing b:waiting d:waiting e:waiting", "done c", "running b",
             "done b", "running d", "done d", "running e", "done e", "summary 5 0 0 0 5000 3500",
             "beside a c", "beside c a", "beside b", "beside d", "beside e"},
            {"start 5", "file a done", "file c done", "file b done", "file d done", "file e done",
             "end 5 0 0 0 a_compressed.mp4 c_compressed.mp4 b_compressed.mp4 "
             "d_compressed.mp4 e_compressed.mp4"}},
        RunCase{"skip_while_the_next_file_is_probed_skips_that_file",
                {"a 640x360 held", "b 640x360"},
                {"add a b", "rows a:probing b:waiting", "start", "status running 0/2", "skip",
                 "rows a:skipped b:compressing", "reads a skipped", "running b", "probe a",
                 "done b", "summary 1 0 1 0 1000 700", "close", "rows a:skipped b:done",
                 "beside a never started", "beside b"},
                {"start 2", "file a skipped", "file b done", "end 1 0 1 0 b_compressed.mp4"}},
        RunCase{"skip_during_a_file_stops_only_that_file",
                {"a 1920x1080", "b 1920x1080"},
                {"add a b", "start", "running a", "skip", "running b",
                 "rows a:skipped b:compressing", "reads a skipped out=a_compressed.mp4",
                 "abandoned a no", "done b", "summary 1 0 1 0 1000 700",
                 "skip !The_queue_is_not_running"},
                {"start 2", "file a skipped", "file b done", "end 1 0 1 0 b_compressed.mp4"}},
        RunCase{"skip_with_two_in_flight_stops_the_first_started",
                {"a 640x360", "b 640x360", "c 640x360"},
                {"add a b c", "start", "running a b", "skip", "running b c",
                 "rows a:skipped b:compressing c:compressing", "status running 2/3", "done b",
                 "rows a:skipped b:done c:compressing", "status running 3/3", "done c",
                 "summary 2 0 1 0 2000 1400", "beside a b", "beside b a c", "beside c b"},
                {"start 3", "file a skipped", "file b done", "file c done",
                 "end 2 0 1 0 b_compressed.mp4 c_compressed.mp4"}},
        RunCase{"cancel_ends_the_files_in_flight_and_every_one_to_come",
                {"a 640x360", "b 640x360", "c 1920x1080", "d 640x360 held"},
                {"add a b c d", "start", "running a b", "cancel",
                 "rows a:cancelled b:cancelled c:cancelled d:cancelled", "abandoned a no",
                 "abandoned b no", "beside a b", "beside c never started", "summary 0 0 0 4 0 0",
                 "cancel !The_queue_is_not_running", "close",
                 "rows a:cancelled b:cancelled c:cancelled d:cancelled"},
                {"start 4", "file a cancelled", "file b cancelled", "end 0 0 0 4"},
                {},
                true},
        RunCase{"a_file_saved_under_another_name_is_done_under_it_counted_and_shown",
                {"a 1920x1080", "b 1920x1080"},
                {"add a b", "start", "running a", "done-beside a", "running b", "done b",
                 "reads a done out=a_compressed (2).mp4 (name taken) bytes=700",
                 "reads b done out=b_compressed.mp4 bytes=700", "summary 2 0 0 0 2000 1400"},
                {"start 2", "file a done", "file b done",
                 "end 2 0 0 0 a_compressed (2).mp4 b_compressed.mp4"}},
        RunCase{"a_file_that_cannot_start_and_one_whose_encoder_fails_leave_the_rest_running",
                {"a 1920x1080 fails", "b 1920x1080", "c 1920x1080"},
                {"add a b c", "start", "running b",
                 "reads a failed out=a_compressed.mp4 error=The encoder could not start",
                 "rows a:failed b:compressing c:waiting", "error b", "running c",
                 "reads b failed out=b_compressed.mp4 error=ffmpeg exited with code 1", "done c",
                 "summary 1 2 0 0 1000 700"},
                {"start 3", "file a failed", "file b failed", "file c done",
                 "end 1 2 0 0 c_compressed.mp4"}},
        RunCase{"probes_that_fail_fail_their_rows_before_and_during_the_run",
                {"n !Invalid_data_found_when_processing_input", "a 640x360", "z 0x0 held",
                 "h !Invalid_data_found_when_processing_input held"},
                {"add n a z h", "rows n:failed a:waiting z:probing h:probing",
                 "reads n failed error=Invalid data found when processing input", "probe z",
                 "reads z failed error=No video stream in this file", "start", "status running 1/2",
                 "running a", "probe h", "rows n:failed a:compressing z:failed h:failed",
                 "status running 1/1", "done a", "summary 1 3 0 0 1000 700"},
                {"file n failed", "file z failed", "start 2", "file h failed", "file a done",
                 "end 1 3 0 0 a_compressed.mp4"}},
        RunCase{"a_size_goal_skips_a_file_already_smaller_and_asks_the_rest_for_the_size",
                {"a 640x360 bytes=4000", "b 640x360 bytes=9000"},
                {"add a b", "start size=5000", "running b",
                 "reads a skipped error=Already smaller than the target size",
                 "asked a never asked", "asked b res=original goal=size:5000", "done b",
                 "summary 1 0 1 0 9000 700"},
                {"start 2", "file a skipped", "file b done", "end 1 0 1 0 b_compressed.mp4"}},
        RunCase{"a_picture_is_never_made_larger_than_it_is",
                {"a 1920x1080", "b 640x360", "c 1080x1920", "d 720x1280"},
                {"add a b c d", "start res=720", "running a", "asked a res=720 goal=quality:50",
                 "done a", "running b", "asked b res=original goal=quality:50", "done b",
                 "running c", "asked c res=720 goal=quality:50", "done c", "running d",
                 "asked d res=original goal=quality:50", "done d", "summary 4 0 0 0 4000 2800"},
                {"start 4", "file a done", "file b done", "file c done", "file d done",
                 "end 4 0 0 0 a_compressed.mp4 b_compressed.mp4 c_compressed.mp4 "
                 "d_compressed.mp4"}},
        RunCase{"quitting_mid_file_abandons_it_and_starts_no_other",
                {"a 1920x1080", "b 640x360"},
                {"add a b", "start", "running a", "quit", "rows a:cancelled b:cancelled",
                 "abandoned a yes", "summary 0 0 0 2 0 0"},
                {"start 2", "file a cancelled", "end 0 0 0 2"}},
        RunCase{"an_output_name_taken_on_disk_gives_the_next_number",
                {"a 640x360"},
                {"add a", "start", "running a", "reads a compressing out=a_compressed (2).mp4",
                 "done a", "reads a done out=a_compressed (2).mp4 bytes=700",
                 "summary 1 0 0 0 1000 700"},
                {"start 1", "file a done", "end 1 0 0 0 a_compressed (2).mp4"},
                {"a_compressed.mp4"}}),
    [](const auto& info) { return info.param.label; });

} // namespace
} // namespace clipsqueeze::engine
