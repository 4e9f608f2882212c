// How many lines of ffmpeg's progress report the job's reader takes per second. The lines come
// one per event, as the runner delivers them.
#include "engine/report/progress_reader.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// One block as Debian's ffmpeg writes it with "-progress pipe:1".
const std::array<std::string, 12> block = {
    "frame=250",        "fps=101.37",           "stream_0_0_q=28.0",    "bitrate= 214.7kbits/s",
    "total_size=54219", "out_time_us=10000000", "out_time_ms=10000000", "out_time=00:00:10.000000",
    "dup_frames=0",     "drop_frames=0",        "speed=4.02x",          "progress=continue",
};

void progress_lines(benchmark::State& state) {
    clipsqueeze::engine::ProgressReader reader(60.0, "/videos/out_compressed.mp4");
    std::vector<clipsqueeze::engine::CompressProgress> messages;
    messages.reserve(1);
    for (auto _ : state) {
        for (const std::string& line : block)
            reader.feed(line, messages);
        benchmark::DoNotOptimize(messages.data());
        messages.clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(progress_lines);

// The same block arriving in one piece, each line ended by CR LF.
void progress_block(benchmark::State& state) {
    std::string joined;
    for (const std::string& line : block)
        joined += line + "\r\n";
    clipsqueeze::engine::ProgressReader reader(60.0, "/videos/out_compressed.mp4");
    std::vector<clipsqueeze::engine::CompressProgress> messages;
    for (auto _ : state) {
        reader.feed(joined, messages);
        benchmark::DoNotOptimize(messages.data());
        messages.clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(progress_block);

} // namespace

BENCHMARK_MAIN();
