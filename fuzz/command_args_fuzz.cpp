// A command's arguments as the page sends them: any JSON, each key taken as each type.
#include "app/command_args.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using clipsqueeze::app::CommandArgs;
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    const CommandArgs args("compress_video", json);
    for (const std::string_view key : {"filePath", "inputPath", "outputPath", "quality",
                                       "resolution", "durationSecs", "channel", "message"}) {
        const auto text = args.text(key);
        const auto whole = args.u32(key);
        const auto number = args.number(key);
        const auto channel = args.channel(key);
        // A key that is there and a string is taken as text; then it is no number.
        if (text && (whole || number || channel))
            std::abort();
        if (whole && !number)
            std::abort();
    }
    return 0;
}
