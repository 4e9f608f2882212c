// Compresses corpus clips through the real job into a folder, for the suites that play the
// outputs in other players (the browser's <video>, GStreamer).
// Usage: corpus_encode OUT_DIR KIND@RESOLUTION=INPUT ...
// Prints one line per output: "KIND@RESOLUTION<TAB>OUTPUT"; exit 1 when a job did not finish.
#include "engine/job/compress_job.hpp"
#include "engine/job/job_registry.hpp"
#include "engine/report/probe.hpp"
#include "engine_test_support.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

// Exit status 2 means bad arguments, and a malformed clip argument stops the run at once, even
// after earlier clips were encoded. A failed probe or job sets status 1 and the loop goes on, so
// one bad clip does not cost the others.
int main(int argc, char** argv) {
    namespace engine = clipsqueeze::engine;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR KIND@RESOLUTION=INPUT ...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out_dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out_dir, error);
    // On a second run into the same folder the link already exists. The error_code overload
    // reports that without throwing, and the code goes on with the link in place.
    std::filesystem::create_symlink("/usr/bin/ffmpeg", out_dir / "ffmpeg", error);
    clipsqueeze::AppContext app = clipsqueeze::testing::app_in(out_dir);
    // The tone-map tables, made by the first HDR job, as the program keeps them.
    app.cache_dir = [out_dir]() -> std::expected<std::filesystem::path, std::string> {
        return out_dir / "cache";
    };
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string spec = argv[i];
        const std::size_t at = spec.find('@');
        const std::size_t equals = spec.find('=');
        // Both searches take the first match, so the input path may itself hold '@' or '='. For
        // "plain@720=/a=b.mp4", at is 5 and equals is 9.
        if (at == std::string::npos || equals == std::string::npos || equals < at) {
            std::fprintf(stderr, "not KIND@RESOLUTION=INPUT: %s\n", spec.c_str());
            return 2;
        }
        // The name keeps the resolution, so one kind at two resolutions gives two files.
        const std::string name = spec.substr(0, equals);
        const std::string input = spec.substr(equals + 1);
        const auto facts = engine::probe_video(app, input);
        if (!facts) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), facts.error().c_str());
            status = 1;
            continue;
        }
        const auto output = out_dir / (name + ".mp4");
        engine::CompressProcess state;
        clipsqueeze::testing::MessageLog log;
        // The resolution lies between the separators: with 5 and 9, three characters from 6,
        // "720".
        const auto result = clipsqueeze::testing::run_job(
            app, state, log.sink(),
            engine::JobRequest{.input_path = input,
                               .output_path = output.string(),
                               .goal = engine::QualityGoal{65},
                               .resolution = spec.substr(at + 1, equals - at - 1),
                               .preset = "veryfast",
                               .duration_secs = facts->duration_secs});
        const auto messages = log.messages();
        // A returned value alone is not success: the last message must also say done. The empty
        // check must come before back(), which is undefined on an empty container.
        if (!result || messages.empty() || messages.back().status != engine::JobStatus::done) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(),
                         !result ? result.error().c_str()
                         : messages.empty()
                             ? "no message"
                             : clipsqueeze::testing::describe(messages.back()).c_str());
            status = 1;
            continue;
        }
        // Only finished outputs reach stdout; complaints go to stderr, so the list stays
        // parseable.
        std::printf("%s\t%s\n", name.c_str(), output.c_str());
    }
    return status;
}
