// ffmpeg's "-progress" output and standard error as a job reads them, in pieces of any size,
// with exits among them, then the job's final message.
#include "app/record_json.hpp"
#include "engine/job/job_report.hpp"
#include "shell/protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

void check(const clipsqueeze::engine::CompressProgress& message, bool final) {
    using namespace clipsqueeze::engine;
    // Progress goes out while the job runs; only the end says "done" or "error".
    const bool allowed = final == (message.status != JobStatus::compressing);
    if (!allowed)
        std::abort();
    // Written as the bridge writes it, so bytes ffmpeg printed that are not UTF-8 cannot throw.
    (void)clipsqueeze::shell::to_json_text(clipsqueeze::app::to_json(message));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace clipsqueeze::engine;
    FuzzedDataProvider input(data, size);
    JobReport report(input.ConsumeFloatingPoint<double>(), "/out/clip.mp4");
    const bool cancelled = input.ConsumeBool();
    std::vector<CompressProgress> messages;
    while (input.remaining_bytes() > 0) {
        ToolEvent event;
        switch (input.ConsumeIntegralInRange(0, 15)) {
        case 0:
            event = Exited{input.ConsumeIntegral<int>(), std::nullopt};
            break;
        case 1:
            event = StderrLine{input.ConsumeRandomLengthString(4096)};
            break;
        default:
            event = StdoutLine{input.ConsumeRandomLengthString(4096)};
            break;
        }
        messages.clear();
        report.on_event(event, messages);
        for (const CompressProgress& message : messages)
            check(message, false);
    }
    check(report.final_message(cancelled), true);
    return 0;
}
