// The sampling commands through the dispatcher: their arguments, their refusals, and a job's
// start stopping an estimate. No ffmpeg is beside the stand-in executable, so every start fails,
// which proves a call got through.
#include "app/dispatcher.hpp"
#include "engine/job/written_outputs.hpp"
#include "engine/sample/compare_room.hpp"
#include "engine/sample/estimate_slot.hpp"
#include "engine/sample/same_look_job.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace clipsqueeze::app {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drives the sampling commands through a real Dispatcher. The outputs, the estimate slot and the
// compare room belong to the fixture, so a test can set up or look at the state that a command
// works on.
class SampleCommandsTest : public ::testing::Test {
protected:
    // The folder "bin" is named but never created, which is why ffmpeg cannot be started. The two
    // folder lambdas copy the path and do not hold on to the fixture. The sink ignores the channel
    // number and puts every message into one list, and tasks run at once, so a command's messages
    // are there when call() returns.
    SampleCommandsTest()
        : m_dispatcher(
              CommandServices{
                  .app = AppContext{.executable_dir = [dir = m_temp.path()] { return dir / "bin"; },
                                    .log_dir = [dir = m_temp.path()] { return dir / "logs"; },
                                    .scratch_dir = m_temp.path()},
                  .state = {},
                  .outputs = m_outputs,
                  .running = {},
                  .estimates = m_estimates,
                  .compare = m_compare},
              [this](std::uint64_t) -> MessageSink {
                  return [this](nlohmann::ordered_json message) {
                      m_messages.push_back(std::move(message));
                      return true;
                  };
              },
              [](std::function<void()> task) { task(); }) {}

    // Replies are gathered in a list and not in a single slot, so a command that answers twice
    // fails the count just as one that never answers does.
    Reply call(const std::string& name, const json& args) {
        std::vector<Reply> replies;
        EXPECT_TRUE(m_dispatcher.dispatch(
            CommandCall{name, args, [&](Reply reply) { replies.push_back(std::move(reply)); }}));
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? Reply(std::unexpected(std::string("no reply"))) : replies[0];
    }

    // For calls that have to fail. The streamed dump() is evaluated only when the expectation
    // fails, which is when the reply does hold a value.
    std::string error_of(const std::string& name, const json& args) {
        const Reply reply = call(name, args);
        EXPECT_FALSE(reply.has_value()) << reply->dump();
        return reply ? std::string() : reply.error();
    }

    // The output path lies inside the temporary folder, so a job that got further would write
    // nothing elsewhere. The input has to be absolute to pass the path check.
    json job_args() const {
        return json{
            {"inputPath", "/in.mp4"},     {"outputPath", (m_temp.path() / "out.mp4").string()},
            {"look", "very_close"},       {"resolution", "original"},
            {"preset", "veryfast"},       {"durationSecs", 30.0},
            {"channel", {{"channel", 4}}}};
    }

    // The settings of a job without outputPath and channel, since an estimate gives its result in
    // the reply.
    static json estimate_args() {
        return json{{"inputPath", "/in.mp4"},
                    {"quality", 65},
                    {"resolution", "720"},
                    {"preset", "veryfast"},
                    {"durationSecs", 30.0}};
    }

    // One change to otherwise good arguments, and a part of the error it has to cause.
    struct Refusal {
        const char* key;
        json value; // null: the key is removed
        const char* error;
    };

    // Each case starts again from a fresh copy of the good arguments and changes one key, so the
    // error can only come from that key. A part of the text is enough to match, which lets the
    // table leave out the common beginning and long endings.
    void expect_refusals(const std::string& command, const json& good,
                         const std::vector<Refusal>& refusals) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.key);
            json args = good;
            if (r.value.is_null()) {
                args.erase(r.key);
            } else {
                args[r.key] = r.value;
            }
            EXPECT_THAT(error_of(command, args), HasSubstr(r.error));
        }
    }

    testing::TempDir m_temp;
    engine::WrittenOutputs m_outputs; // shared with the dispatcher's services, as are the next
    engine::EstimateSlot m_estimates;
    std::shared_ptr<engine::CompareRoom> m_compare =
        std::make_shared<engine::CompareRoom>(m_temp.path());
    // Declared after the outputs, the estimates and the room, because its constructor takes them
    // and members are initialised in the order they are declared.
    Dispatcher m_dispatcher;
    std::vector<nlohmann::ordered_json> m_messages;
};

TEST_F(SampleCommandsTest, SameLookTakesALookInPlaceOfQuality) {
    // Both kinds of refusal are covered: arguments of the wrong type or missing, and strings that
    // have the right type but name no known look or resolution.
    expect_refusals(
        "compress_same_look", job_args(),
        {{"channel", 4, "`channel` for command `compress_same_look`: expected a channel"},
         {"inputPath", nullptr, "`inputPath` for command `compress_same_look`: missing required"},
         {"look", nullptr, "`look` for command `compress_same_look`: missing required key"},
         {"look", 0.97, "`look` for command `compress_same_look`: expected a string"},
         {"look", "Very close", "Unknown look: Very close"},
         {"resolution", "720;drawtext", "Invalid resolution: 720;drawtext"},
         {"durationSecs", "30", "`durationSecs` for command `compress_same_look`: expected a"}});
    // A refused call sends nothing to the channel; the reply alone carries the error.
    EXPECT_TRUE(m_messages.empty());
    // Good arguments reach the job: its search says it began, then that ffmpeg would not start.
    const Reply reply = call("compress_same_look", job_args());
    // The reply is a success with null even though the job fails. Once the arguments are accepted,
    // a failure is told through the channel, as the second message shows.
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(reply->is_null());
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0]["status"], "compressing");
    EXPECT_EQ(m_messages[0]["stage"], "search");
    EXPECT_EQ(m_messages[1]["status"], "error");
    // Still "search" and not "encode": the job stops in its first stage, because looking for the
    // setting already needs ffmpeg.
    EXPECT_EQ(m_messages[1]["stage"], "search");
    EXPECT_THAT(m_messages[1]["error"].get<std::string>(),
                StartsWith("Could not find the look: Failed to spawn ffmpeg: "));
}

TEST_F(SampleCommandsTest, EstimateTakesTheJobsSettingsWithoutItsOutput) {
    // Resolution appears twice for two different checks: the number 720 is of the wrong type,
    // while "720,scale=1:1" is a string but not an accepted resolution.
    expect_refusals(
        "estimate_size", estimate_args(),
        {{"inputPath", nullptr, "`inputPath` for command `estimate_size`: missing required key"},
         {"quality", 65.5, "`quality` for command `estimate_size`: expected an integer from 0"},
         {"resolution", 720, "`resolution` for command `estimate_size`: expected a string"},
         {"preset", nullptr, "`preset` for command `estimate_size`: missing required key"},
         {"durationSecs", "30", "`durationSecs` for command `estimate_size`: expected a number"},
         {"resolution", "720,scale=1:1", "Invalid resolution: 720,scale=1:1"},
         {"inputPath", "in.mp4", "Invalid input path: "}});
    EXPECT_THAT(error_of("estimate_size", estimate_args()), StartsWith("Failed to spawn ffmpeg: "));
    // An estimate that failed must not stay in the slot, or the count of running ones would never
    // come back to zero.
    EXPECT_EQ(m_estimates.running(), 0u);
}

TEST_F(SampleCommandsTest, AnEstimateReplacesTheOlderAndAJobStopsThemAll) {
    // A ticket taken by hand stands for an estimate under way. The command that follows fails for
    // want of ffmpeg, but it has taken over the slot by then, so the older ticket reads as
    // replaced.
    engine::EstimateTicket older = m_estimates.begin();
    (void)error_of("estimate_size", estimate_args());
    EXPECT_EQ(older.stopped(), std::string(engine::estimate_replaced_text));

    engine::EstimateTicket running = m_estimates.begin();
    // compress_video takes a quality where compress_same_look takes a look, so one key is swapped
    // for the other. The reply is ignored, as only the effect on the ticket matters here.
    json compress = job_args();
    compress.erase("look");
    compress["quality"] = 65;
    (void)call("compress_video", compress);
    EXPECT_EQ(running.stopped(), std::string(engine::estimate_stopped_text));
    // A job that is refused still counts as started: the page has moved on from the estimate.
    engine::EstimateTicket again = m_estimates.begin();
    json refused = job_args();
    // "Very close" is not a known look, so this call is turned down before any job starts.
    refused["look"] = "Very close";
    (void)error_of("compress_same_look", refused);
    EXPECT_EQ(again.stopped(), std::string(engine::estimate_stopped_text));
}

TEST_F(SampleCommandsTest, LookCheckOnlyReadsAFileThisRunHasWritten) {
    const json good{{"inputPath", "/in.mp4"}, {"outputPath", "/out.mp4"}, {"resolution", "720"}};
    expect_refusals(
        "check_look", good,
        {{"inputPath", 3, "`inputPath` for command `check_look`: expected a string"},
         {"outputPath", nullptr, "`outputPath` for command `check_look`: missing required key"},
         {"resolution", nullptr, "`resolution` for command `check_look`: missing required key"}});
    // All the arguments are good here, and the refusal comes from the record of written files,
    // which is empty. The cases above got their own errors with the same empty record, so the
    // arguments are checked first.
    EXPECT_EQ(error_of("check_look", good), "Not a file this run has written: /out.mp4");
}

TEST_F(SampleCommandsTest, CompareOnlyReadsAFileThisRunHasWritten) {
    // This test never creates the file. What decides is whether the path is in m_outputs, not
    // whether something is on the disk.
    const std::string output = (m_temp.path() / "out.mp4").string();
    const json good{
        {"inputPath", "/in.mp4"}, {"outputPath", output}, {"resolution", "720"}, {"atSecs", 12.5}};
    expect_refusals(
        "compare_frames", good,
        {{"inputPath", nullptr, "`inputPath` for command `compare_frames`: missing required key"},
         {"outputPath", 3, "`outputPath` for command `compare_frames`: expected a string"},
         {"resolution", nullptr, "`resolution` for command `compare_frames`: missing required"},
         {"atSecs", nullptr, "`atSecs` for command `compare_frames`: missing required key"},
         {"atSecs", "12", "`atSecs` for command `compare_frames`: expected a number"}});
    // The path is not recorded yet, so even good arguments are refused. The same call is made
    // again below once it is.
    EXPECT_EQ(error_of("compare_frames", good), "Not a file this run has written: " + output);

    // Once a job wrote it, the call gets as far as the input's checks and then ffmpeg, which is
    // not there; no picture folder is left behind.
    m_outputs.record(output);
    // Each bad value is set on a fresh copy of the good arguments. These errors can be seen only
    // now, because an unrecorded output was refused before the resolution and the input path were
    // looked at.
    json bad = good;
    bad["resolution"] = "720,drawtext=text=x";
    EXPECT_EQ(error_of("compare_frames", bad), "Invalid resolution: 720,drawtext=text=x");
    bad = good;
    bad["inputPath"] = "in.mp4";
    EXPECT_THAT(error_of("compare_frames", bad), StartsWith("Invalid input path: "));
    EXPECT_THAT(error_of("compare_frames", good), StartsWith("Failed to "));
    // The compare room was given this folder to work in, so a picture folder left over from the
    // failed call would be found at its top level.
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("clipsqueeze-compare-"))
            << entry.path();
}

TEST_F(SampleCommandsTest, CompareCloseAnswersNullAndEndsTheCallsBegunBeforeIt) {
    // begin() hands out a number for a call, and that number is later used to ask whether the call
    // still counts.
    const std::uint64_t earlier = m_compare->begin();
    const Reply reply = call("compare_close", json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(reply->is_null());
    EXPECT_TRUE(m_compare->moot(earlier));
    // A call begun after the close is not moot, so closing ends what came before it and leaves the
    // room usable.
    EXPECT_FALSE(m_compare->moot(m_compare->begin()));
    // The earlier call is also refused when it tries to open, so one that was overtaken by the
    // close cannot go on to make pictures.
    EXPECT_EQ(m_compare->open(earlier).error(), engine::compare_moot_text);
}

} // namespace
} // namespace clipsqueeze::app
