// A job's messages from the engine to the page: typed in the job, watched with the call's input,
// and written as JSON only on the page's channel.
#include "app/dispatcher.hpp"
#include "engine_test_support.hpp"
#include "support/command_services.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;

// Follows one job through the whole chain with tasks run inline: the job's typed message goes to
// the observer, then to the sink the observer was given, and from there to the page as JSON.
TEST(JobChannel, TheWatchSeesTheCallsInputAndThePageGetsEachMessageAsJson) {
    const testing::FakeFfmpeg fake(
        testing::finishing("out out_time_us=2500000\\nspeed=2x\\nprogress=continue\\n\n"
                           "out progress=end\\n\nexit 0\n"));
    fake.create_file("in.mov");
    std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> page;
    std::vector<std::string> watched_inputs;
    std::vector<engine::JobStatus> watched;
    Dispatcher dispatcher(
        CommandServices{
            .app = fake.app(),
            .state = {},
            .outputs = {},
            .running = {},
            .observe_job = [&](std::string input,
                               engine::ProgressSink sink) -> engine::ProgressSink {
                // The observer receives the input path and the page's sink, and returns the sink
                // the job will use. The returned lambda owns the inner sink, since the parameter
                // is gone once this function returns.
                watched_inputs.push_back(std::move(input));
                return [&, sink = std::move(sink)](const engine::CompressProgress& message) {
                    watched.push_back(message.status);
                    // Passing the inner sink's result back keeps the observer transparent to the
                    // job.
                    return sink(message);
                };
            },
            .estimates = {},
        },
        [&](std::uint64_t channel) -> MessageSink {
            return [&, channel](nlohmann::ordered_json message) {
                page.emplace_back(channel, std::move(message));
                return true;
            };
        },
        [](std::function<void()> task) { task(); });

    const std::string input = (fake.dir() / "in.mov").string();
    const std::string output = (fake.dir() / "in_compressed.mp4").string();
    std::vector<Reply> replies;
    ASSERT_TRUE(dispatcher.dispatch(CommandCall{"compress_video",
                                                json{{"inputPath", input},
                                                     {"outputPath", output},
                                                     {"quality", 65},
                                                     {"resolution", "original"},
                                                     {"preset", "veryfast"},
                                                     {"durationSecs", 10},
                                                     {"channel", {{"channel", 7}}}},
                                                [&](Reply reply) { replies.push_back(reply); }}));

    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0].has_value()) << replies[0].error();
    EXPECT_EQ(watched_inputs, std::vector<std::string>{input});
    // The observer sees the typed statuses in the order in which they were sent, the final one
    // included.
    EXPECT_EQ(watched, (std::vector<engine::JobStatus>{engine::JobStatus::compressing,
                                                       engine::JobStatus::done}));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].first, 7u);
    // out_time_us=2500000 is 2.5 seconds, and 2.5 of the 10 given as durationSecs is 0.25.
    // Comparing the dumped text also pins the key order and the fields that are present as null.
    EXPECT_EQ(page[0].second.dump(),
              R"({"status":"compressing","progress":0.25,"speed":"2x","out_time_secs":2.5,)"
              R"("error":null,"output_path":null,"error_detail":null})");
    EXPECT_EQ(page[1].second["status"], "done");
    EXPECT_EQ(page[1].second["output_path"], output);
}

// A page loaded while the job runs (the window reloads it after its content process ended)
// follows the job: it is told what runs, gets the job's last message at once and every later one,
// and the page that started the job gets nothing more.
TEST(JobChannel, APageLoadedDuringAJobFollowsItToItsEnd) {
    // The script reports progress once and then blocks until a file named "go" appears. This holds
    // the job in mid-run for as long as the test needs to attach a second page.
    const testing::FakeFfmpeg fake(
        testing::finishing("out out_time_us=2500000\\nspeed=2x\\nprogress=continue\\n\n"
                           "wait-file go\n"
                           "out progress=end\\n\nexit 0\n"));
    fake.create_file("in.mov");
    // Tasks run on their own threads here, so page and replies are touched only under this mutex.
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, nlohmann::ordered_json>> page;
    std::vector<std::pair<std::string, Reply>> replies;
    std::vector<std::thread> tasks;
    Dispatcher dispatcher(
        testing::services_over(fake.app()),
        [&](std::uint64_t channel) -> MessageSink {
            return [&, channel](nlohmann::ordered_json message) {
                std::lock_guard lock(mutex);
                page.emplace_back(channel, std::move(message));
                return true;
            };
        },
        [&](std::function<void()> task) { tasks.emplace_back(std::move(task)); });
    const auto call = [&](std::string name, json args) {
        // The name is copied into the responder, so each reply can be matched to its command even
        // when replies arrive in a different order from the calls.
        ASSERT_TRUE(dispatcher.dispatch(CommandCall{name, std::move(args), [&, name](Reply reply) {
                                                        std::lock_guard lock(mutex);
                                                        replies.emplace_back(name, reply);
                                                    }}));
    };
    const auto count = [&](auto&& pred) {
        std::lock_guard lock(mutex);
        return std::count_if(page.begin(), page.end(), pred);
    };
    // Returns a copy made under the lock, so the caller can inspect it while other threads go on
    // adding replies.
    const auto reply_of = [&](std::size_t index) {
        std::lock_guard lock(mutex);
        return replies.at(index);
    };
    const auto replied = [&] {
        std::lock_guard lock(mutex);
        return replies.size();
    };

    call("follow_job", json{{"channel", {{"channel", 3}}}});
    // Waiting for each expected reply before the next step is what makes the fixed indexes passed
    // to reply_of valid.
    testing::wait_until([&] { return replied() == 1; });
    ASSERT_TRUE(reply_of(0).second.has_value());
    EXPECT_EQ(reply_of(0).second->dump(), "null") << "no job runs yet";

    const std::string input = (fake.dir() / "in.mov").string();
    const std::string output = (fake.dir() / "in_compressed.mp4").string();
    call("compress_video", json{{"inputPath", input},
                                {"outputPath", output},
                                {"quality", 65},
                                {"resolution", "720"},
                                {"preset", "veryfast"},
                                {"durationSecs", 10},
                                {"channel", {{"channel", 7}}}});
    // Channel 7 must have its first message before anyone follows; only then is the job known to
    // be running with a last message to repeat.
    testing::wait_until([&] { return count([](auto& m) { return m.first == 7; }) == 1; });

    call("follow_job", json{{"channel", {{"channel", 9}}}});
    testing::wait_until([&] { return replied() == 2; });
    const auto [name, followed] = reply_of(1);
    EXPECT_EQ(name, "follow_job");
    ASSERT_TRUE(followed.has_value()) << followed.error();
    // The reply describes the running job from the values its call was started with. target_bytes
    // is null because this job was started by quality, and file_name is the last part of the input
    // path.
    EXPECT_EQ((*followed)["input_path"], input);
    EXPECT_EQ((*followed)["output_path"], output);
    EXPECT_EQ((*followed)["quality"], 65);
    EXPECT_TRUE((*followed)["target_bytes"].is_null());
    EXPECT_EQ((*followed)["resolution"], "720");
    EXPECT_EQ((*followed)["duration_secs"], 10.0);
    EXPECT_EQ((*followed)["info"]["file_name"], "in.mov");
    EXPECT_EQ((*followed)["info"]["duration_secs"], 10.0);

    // Creating this file releases the fake tool, which then reports the end and exits.
    std::ofstream(fake.dir() / "go").put('\n');
    testing::wait_until([&] { return replied() == 3; });
    // compress_video was called before the second follow_job but answers only when its job ends,
    // so its reply is the third.
    EXPECT_EQ(reply_of(2).first, "compress_video");
    EXPECT_TRUE(reply_of(2).second.has_value());
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> seen;
        for (const auto& [channel, message] : page)
            seen.push_back(std::to_string(channel) + " " + message["status"].get<std::string>());
        // There is no "7 done": once channel 9 follows, the later messages go there alone. "9
        // compressing" is the repeat of what channel 7 had already received.
        EXPECT_EQ(seen, (std::vector<std::string>{"7 compressing", "9 compressing", "9 done"}));
        EXPECT_EQ(page[1].second, page[0].second) << "the followed job's last message, repeated";
    }

    // An ended job is not offered to a page that loads later; the answer is null again, as before
    // the job.
    call("follow_job", json{{"channel", {{"channel", 11}}}});
    testing::wait_until([&] { return replied() == 4; });
    EXPECT_EQ(reply_of(3).second->dump(), "null") << "the job has ended";
    // The threads use this test's locals by reference, and destroying a std::thread that is still
    // joinable terminates the program, so they are joined before the scope ends.
    for (auto& task : tasks)
        task.join();
}

} // namespace
} // namespace clipsqueeze::app
