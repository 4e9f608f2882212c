// A job's messages from the engine to the page: typed in the job, watched with the call's input,
// and written as JSON only on the page's channel.
#include "app/dispatcher.hpp"
#include "engine_test_support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;

TEST(JobChannel, TheWatchSeesTheCallsInputAndThePageGetsEachMessageAsJson) {
    // The fake reports one progress block, 2500000 microseconds at 2x, then the end of the run.
    // These become the two messages expected below.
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
            .observe_job = [&](std::string input,
                               engine::ProgressSink sink) -> engine::ProgressSink {
                // The observer receives the call's input and the sink that leads to the page, and
                // returns the sink the job will use. It is called once for this job.
                watched_inputs.push_back(std::move(input));
                // The page's sink is moved into the wrapper, because it is needed long after this
                // observer has returned. The lists are held by reference and outlive the run,
                // since tasks run inline.
                return [&, sink = std::move(sink)](const engine::CompressProgress& message) {
                    watched.push_back(message.status);
                    // The inner sink's result is passed back, so the wrapper does not change what
                    // the job learns about delivery.
                    return sink(message);
                };
            },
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
    // The path arrives exactly as it stood in the call's `inputPath`.
    EXPECT_EQ(watched_inputs, std::vector<std::string>{input});
    // The watch gets typed statuses, in the order in which the page gets its messages.
    EXPECT_EQ(watched, (std::vector<engine::JobStatus>{engine::JobStatus::compressing,
                                                       engine::JobStatus::done}));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].first, 7u);
    // 2500000 microseconds are 2.5 seconds; of the 10 seconds given in the call that is 2.5 / 10 =
    // 0.25. Comparing the dumped text also fixes the order of the keys and shows that unset fields
    // are written as null, not left out.
    EXPECT_EQ(page[0].second.dump(),
              R"({"status":"compressing","progress":0.25,"speed":"2x","out_time_secs":2.5,)"
              R"("error":null,"output_path":null,"error_detail":null})");
    EXPECT_EQ(page[1].second["status"], "done");
    EXPECT_EQ(page[1].second["output_path"], output);
}

} // namespace
} // namespace clipsqueeze::app
