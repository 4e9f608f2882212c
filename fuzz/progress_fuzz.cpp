// ffmpeg's "-progress" output as the job reads it, in pieces of any size, then the exit.
#include "engine/compress_job.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace clipsqueeze::engine;
    FuzzedDataProvider input(data, size);
    ProgressReader reader(input.ConsumeFloatingPoint<double>(), "/out/clip.mp4");
    std::vector<CompressProgress> messages;
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeIntegralInRange(0, 15) == 0) {
            const ToolEvent exit = Exited{input.ConsumeIntegral<int>(), std::nullopt};
            messages_for_event(exit, reader, messages);
            continue;
        }
        const ToolEvent line = StdoutLine{input.ConsumeRandomLengthString(4096)};
        messages_for_event(line, reader, messages);
    }
    for (const CompressProgress& message : messages) {
        if (message.status != "compressing" && message.status != "done" &&
            message.status != "error")
            std::abort();
        (void)to_json(message).dump(-1, ' ', false,
                                    nlohmann::ordered_json::error_handler_t::replace);
    }
    return 0;
}
