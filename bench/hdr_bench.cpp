// Times a job on an HLG clip with the conversion to SDR its probe decides against the same job
// without it (the plain argument list, same clip, same settings), in back-to-back pairs whose
// order alternates, and prints the median of the pairs' ratios. The conversion is the one a job
// makes: through the tone-map table, sampled into WORK_DIR before the pairs, and the exact chain
// only when the table cannot be made (said on standard error). Beside it, the same pairs'
// processor time (ffmpeg's, all its threads), which what else the machine runs moves less.
// Usage: hdr_bench TOOL_DIR CLIP WORK_DIR PAIRS [RESOLUTION]
#include "engine/job/compress_job.hpp"
#include "engine/job/output_format.hpp"
#include "engine/report/probe.hpp"
#include "pair_timing.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace clipsqueeze::bench;
namespace engine = clipsqueeze::engine;

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s TOOL_DIR CLIP WORK_DIR PAIRS [RESOLUTION]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path tool_dir = argv[1];
    const std::string clip = argv[2];
    const std::filesystem::path work_dir = argv[3];
    const int pairs = std::atoi(argv[4]);
    const std::string resolution = argc > 5 ? argv[5] : "original";

    keep_to_two_processors();
    clipsqueeze::AppContext app;
    app.executable_dir = [tool_dir]() -> std::expected<std::filesystem::path, std::string> {
        return tool_dir;
    };
    app.cache_dir = [work_dir]() -> std::expected<std::filesystem::path, std::string> {
        return work_dir;
    };
    const auto source = engine::probe_source(app, clip);
    if (!source) {
        std::fprintf(stderr, "probe failed: %s\n", source.error().c_str());
        return 1;
    }
    const engine::JobRequest request{.input_path = clip,
                                     .output_path = (work_dir / "hdr_bench.mp4").string(),
                                     .goal = engine::QualityGoal{65},
                                     .resolution = resolution,
                                     .preset = "veryfast",
                                     .duration_secs = source->info.duration_secs};
    const auto plain =
        engine::encode_arguments(engine::quality_plan(request, engine::QualityGoal{65}));
    const engine::OutputFormat format = engine::format_for_source(app, request);
    const auto converted =
        engine::encode_arguments(engine::quality_plan(request, engine::QualityGoal{65}, format));
    std::fprintf(stderr, "hdr: %s\n", engine::format_note(format).c_str());
    if (converted == plain) {
        std::fprintf(stderr, "the clip needs no conversion\n");
        return 1;
    }
    const std::string program = (tool_dir / "ffmpeg").string();
    std::vector<double> with_conversion;
    std::vector<double> without;
    ProcessorTimes used;
    time_pairs(
        pairs, [&] { run_direct(program, converted); }, [&] { run_direct(program, plain); },
        with_conversion, without, &used);
    std::fprintf(stderr,
                 "hdr: %d pairs at %s, median %.2f s converted, %.2f s plain; processor time "
                 "%.2f s and %.2f s\n",
                 pairs, resolution.c_str(), median(with_conversion), median(without),
                 median(used.ours), median(used.direct));
    std::printf("hdr_job_ratio: %.3f\n", median_ratio(with_conversion, without));
    std::printf("hdr_job_processor_ratio: %.3f\n", median_ratio(used.ours, used.direct));
    return 0;
}
