/*
 * Adapts a page channel into a progress sink that serialises each record; an empty channel yields
 * false.
 */
#include "app/page_channel.hpp"

#include "app/record_json.hpp"

#include <utility>

namespace clipsqueeze::app {

engine::ProgressSink progress_to_page(MessageSink channel) {
    return [channel = std::move(channel)](const engine::CompressProgress& message) {
        return channel ? channel(to_json(message)) : false;
    };
}

} // namespace clipsqueeze::app
