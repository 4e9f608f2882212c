// The bridge's messages from the page: parsed, their id peeked, and an answer written for each.
#include "shell/protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Whatever the backend writes, the page can read back as JSON.
void check_readable(const std::string& message) {
    if (!nlohmann::json::accept(message))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace clipsqueeze::shell;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)peek_id(text);
    const auto parsed = parse_message(text);
    if (parsed) {
        if (!parsed->args.is_object())
            std::abort();
        check_readable(reply_ok(parsed->id, nlohmann::ordered_json(parsed->args)));
        check_readable(channel_message(parsed->id, 0, nlohmann::ordered_json(parsed->cmd)));
    } else {
        check_readable(reply_error(parsed.error().id.value_or(0), parsed.error().error));
    }
    (void)page_script(text);
    return 0;
}
