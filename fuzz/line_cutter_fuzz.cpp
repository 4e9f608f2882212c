// The line cutter of the tools' pipes: any split of the same bytes gives the same lines, each
// without terminator and within the cap.
#include "engine/process/output_lines.hpp"
#include "engine/report/report_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> cut(const std::vector<std::string>& chunks) {
    clipsqueeze::engine::OutputLines cutter;
    std::vector<std::string> lines;
    const auto emit = [&](std::string line) { lines.push_back(std::move(line)); };
    for (const std::string& chunk : chunks)
        cutter.take(chunk, emit);
    cutter.finish(emit);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<std::string> chunks;
    std::string whole;
    while (input.remaining_bytes() > 0) {
        chunks.push_back(input.ConsumeRandomLengthString(1 << 16));
        whole += chunks.back();
    }
    const std::vector<std::string> lines = cut(chunks);
    if (lines != cut({whole}))
        std::abort();
    for (const std::string& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos ||
            line.size() > clipsqueeze::engine::OutputLines::max_line_bytes)
            std::abort();
    }
    // The report reader's own cutting never yields a line feed either.
    clipsqueeze::engine::for_each_report_line(whole, [](std::string_view line) {
        if (line.find('\n') != std::string_view::npos)
            std::abort();
    });
    return 0;
}
