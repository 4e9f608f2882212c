// A page that may be compromised cannot point ffmpeg anywhere but at local files: each hostile
// path is refused by the command itself, and no process starts.
#include "app/dispatcher.hpp"
#include "engine_test_support.hpp"
#include "support/command_services.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipsqueeze::app {
namespace {

using namespace std::string_literals;
using nlohmann::json;
using ::testing::StartsWith;

// The fake tool works, so a refused path cannot be mistaken for a tool that failed to start: an
// error with the expected prefix has to come from the path check.
TEST(HostilePaths, AreRefusedByEveryCommandWithoutStartingAProcess) {
    // The fake ffmpeg would answer every run; it records each one in fake_args.txt.
    const testing::FakeFfmpeg fake("err   Duration: 00:00:05.00, start: 0\\n\n"
                                   "out progress=end\\n\nexit 0\n");
    std::vector<nlohmann::ordered_json> sent;
    Dispatcher dispatcher(
        testing::services_over(fake.app()),
        [&](std::uint64_t) -> MessageSink {
            return [&](nlohmann::ordered_json message) {
                sent.push_back(std::move(message));
                return true;
            };
        },
        [](std::function<void()> task) { task(); });
    // Tasks run inline, so the local replies vector is complete when dispatch returns. A call with
    // no reply, several replies or a success is recorded as a failure and yields an empty string,
    // which matches none of the prefixes.
    const auto error_of = [&](const char* command, const json& args) -> std::string {
        std::vector<Reply> replies;
        EXPECT_TRUE(dispatcher.dispatch(
            CommandCall{command, args, [&](Reply reply) { replies.push_back(std::move(reply)); }}));
        if (replies.size() != 1 || replies[0].has_value()) {
            ADD_FAILURE() << "expected exactly one error reply";
            return {};
        }
        return replies[0].error();
    };
    const std::string good = (fake.dir() / "clip.mp4").string();
    // Covers network addresses, standard streams, protocol prefixes (even "file:" before a good
    // path), relative paths, the empty path and a Windows drive path. The `s` suffix keeps the
    // text after the NUL byte; as a plain literal it would append nothing and leave the good path.
    const std::string hostile[] = {"http://127.0.0.1:9/clip.mp4",
                                   "tcp://127.0.0.1:9/out.ts",
                                   "udp://127.0.0.1:9",
                                   "-",
                                   "pipe:1",
                                   "file:" + good,
                                   "concat:/a.mp4|/b.mp4",
                                   "clip.mp4",
                                   "./clip.mp4",
                                   "../clip.mp4",
                                   "",
                                   good + "\0.txt"s,
                                   "C:\\videos\\clip.mp4"};
    for (const std::string& path : hostile) {
        SCOPED_TRACE("path \"" + path + "\"");
        EXPECT_THAT(error_of("probe_video", json{{"filePath", path}}),
                    StartsWith("Invalid file path: "));
        for (const char* command : {"compress_video", "compress_to_size"}) {
            SCOPED_TRACE(command);
            json job = {{"resolution", "original"},
                        {"preset", "veryfast"},
                        {"durationSecs", 5},
                        {"channel", {{"channel", 1}}}};
            // The cast to std::string makes this compare text rather than pointers. The number
            // goes under the key that the command requires, so no missing key error can hide the
            // path error.
            job[command == std::string("compress_video") ? "quality" : "targetBytes"] = 65;
            // Only one side is hostile at a time, and the prefix tells which one was refused.
            json as_input = job;
            as_input["inputPath"] = path;
            as_input["outputPath"] = good;
            EXPECT_THAT(error_of(command, as_input), StartsWith("Invalid input path: "));
            json as_output = job;
            as_output["inputPath"] = good;
            as_output["outputPath"] = path;
            EXPECT_THAT(error_of(command, as_output), StartsWith("Invalid output path: "));
        }
    }
    // No record file means that no run took place, whichever command was tried.
    EXPECT_FALSE(fake.has_file("fake_args.txt"));
    // Refusals travel in the reply only; the job's channel stays silent.
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace clipsqueeze::app
