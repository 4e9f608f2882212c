// The backend as the shell builds it, built here without a window: its commands served over one
// set of parts (the watch records into the outputs that show_in_folder reads, the queue and the
// comparison's room are there, a reloaded page finds the running job), and its stop at quitting.
// The fake ffmpeg stands in for the tool; tasks run on threads of their own, as in the program.
#include "app/backend.hpp"
#include "app/job_commands.hpp"
#include "engine_test_support.hpp"
#include "platform/paths.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;

class BackendTest : public ::testing::Test {
protected:
    BackendTest() {
        AppContext app = m_fake.app();
        app.show_in_folder = [this](const std::string& path) -> std::expected<void, std::string> {
            std::lock_guard lock(m_mutex);
            m_shown.push_back(path);
            return {};
        };
        m_backend = std::make_unique<Backend>(
            std::move(app),
            BackendHooks{
                .channels = [this](std::uint64_t channel) -> MessageSink {
                    return [this, channel](nlohmann::ordered_json message) {
                        std::lock_guard lock(m_mutex);
                        m_channels.emplace_back(channel, std::move(message));
                        return true;
                    };
                },
                // Each call's task is kept after it has run, as a task's closure may be held a
                // while after its answer: what it holds must not keep a job followable.
                .spawn =
                    [this](std::function<void()> task) {
                        auto kept = std::make_shared<std::function<void()>>(std::move(task));
                        m_kept.push_back(kept);
                        if (m_hold)
                            m_held.push_back(kept);
                        else
                            m_threads.emplace_back([kept] { (*kept)(); });
                    },
                .job_ended =
                    [this](JobEnd end) {
                        std::lock_guard lock(m_mutex);
                        m_ends.push_back(std::move(end));
                    },
                .queue_ended = [](const engine::QueueSummary&) {},
            });
    }

    ~BackendTest() override {
        release();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Sends a call whose task waits for release(): the call has arrived (a job is registered and
    // followable), its task has not run.
    std::size_t start_held(const std::string& name, json args) {
        m_hold = true;
        const std::size_t index = start(name, std::move(args));
        m_hold = false;
        return index;
    }

    void release() {
        for (const auto& kept : m_held)
            m_threads.emplace_back([kept] { (*kept)(); });
        m_held.clear();
    }

    // Sends a call; its answer is collected under the returned number.
    std::size_t start(const std::string& name, json args = json::object()) {
        const std::size_t index = m_answers.size();
        m_answers.push_back(std::make_shared<std::optional<Reply>>());
        EXPECT_TRUE(m_backend->dispatch(
            CommandCall{name, std::move(args), [this, answer = m_answers.back()](Reply reply) {
                            std::lock_guard lock(m_mutex);
                            *answer = std::move(reply);
                        }}));
        return index;
    }

    Reply answer(std::size_t index) {
        testing::wait_until([&] {
            std::lock_guard lock(m_mutex);
            return m_answers[index]->has_value();
        });
        std::lock_guard lock(m_mutex);
        return **m_answers[index];
    }

    Reply call(const std::string& name, json args = json::object()) {
        return answer(start(name, std::move(args)));
    }

    std::size_t messages_on(std::uint64_t channel) {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (const auto& [on, message] : m_channels)
            count += on == channel ? 1 : 0;
        return count;
    }

    json job_args(const std::string& input, const std::string& output) const {
        return json{{"inputPath", input},         {"outputPath", output}, {"quality", 65},
                    {"resolution", "original"},   {"preset", "veryfast"}, {"durationSecs", 10},
                    {"channel", {{"channel", 7}}}};
    }

    std::string path_of(std::string_view name) const {
        return platform::path_to_utf8_lossy(m_fake.dir() / platform::path_from_utf8(name));
    }

    testing::FakeFfmpeg m_fake;
    std::mutex m_mutex; // guards what the tasks and hooks write below
    std::vector<std::shared_ptr<std::optional<Reply>>> m_answers;
    std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> m_channels;
    std::vector<JobEnd> m_ends;
    std::vector<std::string> m_shown;
    std::vector<std::shared_ptr<std::function<void()>>> m_kept;
    bool m_hold = false; // the test's thread alone reads and writes it and m_held
    std::vector<std::shared_ptr<std::function<void()>>> m_held;
    std::vector<std::thread> m_threads;
    std::unique_ptr<Backend> m_backend;
};

// One command of each part answers as that part does: each part is in place, none is a stand-in
// that refuses ("The queue is not available", "Comparing is not available").
TEST_F(BackendTest, ServesEveryPartsCommandsWithoutAWindow) {
    struct Case {
        const char* command;
        json args;
        std::string reply; // a reply's JSON, or the error's text after "error: "
    };
    const Case cases[] = {
        {"get_log_path", json::object(), json(path_of("debug.log")).dump()},
        {"probe_video", json{{"filePath", path_of("missing.mov")}},
         "error: Could not determine video duration"},
        {"cancel_compress", json::object(), "error: No compression process running"},
        {"compress_same_look",
         json{{"inputPath", path_of("in.mov")},
              {"outputPath", path_of("out.mp4")},
              {"look", "best"},
              {"channel", {{"channel", 1}}}},
         "error: Unknown look: best"},
        {"show_in_folder", json{{"path", path_of("in.mov")}},
         "error: " + not_written_here(path_of("in.mov"))},
        {"compare_close", json::object(), "null"},
        {"queue_add", json{{"paths", json::array()}}, "0"},
        {"queue_clear", json::object(), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Reply reply = call(c.command, c.args);
        EXPECT_EQ(reply ? reply->dump() : "error: " + reply.error(), c.reply);
    }
}

// The watch that sees a job's "done" records into the very outputs show_in_folder checks, and
// tells the job's end to the hook.
TEST_F(BackendTest, AFinishedJobsOutputMayBeShownAndItsEndIsTold) {
    m_fake.set_script(testing::finishing("out progress=end\\n\nexit 0\n"));
    m_fake.create_file("in.mov");
    const std::string input = path_of("in.mov");
    const std::string output = path_of("in_compressed.mp4");
    const Reply done = call("compress_video", job_args(input, output));
    ASSERT_TRUE(done.has_value()) << done.error();
    {
        std::lock_guard lock(m_mutex);
        ASSERT_EQ(m_ends.size(), 1u);
        EXPECT_TRUE(m_ends[0].done) << m_ends[0].error;
        EXPECT_EQ(m_ends[0].input_path, input);
        EXPECT_EQ(m_ends[0].output_path, output);
    }
    const Reply shown = call("show_in_folder", json{{"path", output}});
    ASSERT_TRUE(shown.has_value()) << shown.error();
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_shown, std::vector<std::string>{output});
}

// At quitting: a job whose ffmpeg never ends is stopped, answers its call, and leaves no output.
TEST_F(BackendTest, StopJobsEndsAJobUnderWay) {
    m_fake.set_script(testing::finishing("touch started\nhang\n"));
    m_fake.create_file("in.mov");
    const std::string output = path_of("in_compressed.mp4");
    const std::size_t job = start("compress_video", job_args(path_of("in.mov"), output));
    testing::wait_until([&] { return m_fake.has_file("started"); });
    EXPECT_TRUE(m_backend->jobs_running());
    EXPECT_TRUE(m_backend->stop_jobs(std::chrono::seconds(60)));
    EXPECT_FALSE(m_backend->jobs_running());
    (void)answer(job);
    EXPECT_FALSE(std::filesystem::exists(platform::path_from_utf8(output)));
}

// Once a job's call has answered, a page loaded since finds no job to follow, whichever kind of
// job it was, though the call's task still holds its arguments.
TEST_F(BackendTest, NoPageFollowsAJobThatHasAnswered) {
    struct Case {
        const char* command;
        const char* key; // the goal's key and value
        json value;
    };
    const Case cases[] = {
        {"compress_video", "quality", 65},
        {"compress_to_size", "targetBytes", 1000000},
        {"compress_same_look", "look", "very_close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        json args = job_args(path_of("missing.mov"), path_of("out.mp4"));
        args.erase("quality");
        args[c.key] = c.value;
        (void)call(c.command, args); // no such input: the job fails at once
        const Reply followed = call("follow_job", json{{"channel", {{"channel", 9}}}});
        ASSERT_TRUE(followed.has_value()) << followed.error();
        EXPECT_EQ(followed->dump(), "null");
    }
}

// A page that follows a job whose input can no longer be read (the fake gives no report of it)
// is shown the file's size as the disk has it, also for a name beyond ASCII, which must reach
// the file system as the name it is, not as bytes in the system's code page.
TEST_F(BackendTest, AFollowedJobsUnreadableInputIsShownWithItsSize) {
    const std::string name = "clip é 日本.mov";
    const std::string input = path_of(name);
    std::ofstream(platform::path_from_utf8(input), std::ios::binary) << std::string(1234, 'x');
    const std::size_t job = start_held("compress_video", job_args(input, path_of("out.mp4")));

    const Reply followed = call("follow_job", json{{"channel", {{"channel", 9}}}});
    ASSERT_TRUE(followed.has_value()) << followed.error();
    EXPECT_EQ((*followed)["input_path"], input);
    EXPECT_EQ((*followed)["info"]["codec"], "unknown");
    EXPECT_EQ((*followed)["info"]["file_name"], name);
    EXPECT_EQ((*followed)["info"]["file_size_bytes"], 1234);
    EXPECT_EQ((*followed)["info"]["duration_secs"], 10.0);
    release();
    (void)answer(job);
}

// A followed job aimed at a look names it, each of the three.
TEST_F(BackendTest, AFollowedSameLookJobNamesItsLook) {
    m_fake.create_file("in.mov");
    for (const char* look : {"indistinguishable", "very_close", "good"}) {
        SCOPED_TRACE(look);
        json args = job_args(path_of("in.mov"), path_of("out.mp4"));
        args.erase("quality");
        args["look"] = look;
        const std::size_t job = start_held("compress_same_look", args);
        const Reply followed = call("follow_job", json{{"channel", {{"channel", 9}}}});
        ASSERT_TRUE(followed.has_value()) << followed.error();
        EXPECT_EQ((*followed)["look"], look);
        release();
        (void)answer(job);
    }
}

} // namespace
} // namespace clipsqueeze::app
